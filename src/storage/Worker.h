#pragma once

#include <functional>

namespace corvane {

// Runs a call on the thread that owns the user interface and returns when it
// has run. The command-line program and the tests run it in place; the desktop
// program runs it on the GUI thread and waits.
using Dispatcher = std::function<void(const std::function<void()>&)>;

// Installs the dispatcher every worker hands its events to. Set once at
// start-up, before any worker starts.
void SetDispatcher(Dispatcher dispatcher);

// A job on a thread of its own. A worker is created suspended with new; Start()
// runs Execute() once on a new thread, and the worker deletes itself when
// Execute returns. It cannot be cancelled.
class TWorker {
public:
    TWorker() = default;
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;
    virtual ~TWorker() = default;

    // Starts the thread; only the first call does anything. After it the
    // object belongs to its thread and may be gone at any moment.
    void Start();

    // Blocks until no worker of this process is running, so that the program
    // never ends under an engine that is writing a container or erasing a
    // folder.
    static void WaitForAll();
    [[nodiscard]] static int RunningCount();

protected:
    virtual void Execute() = 0;

    // Hands call to the dispatcher and waits until it has returned.
    void Synchronize(const std::function<void()>& call);

private:
    bool started_ = false;
};

} // namespace corvane
