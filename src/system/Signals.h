#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace corvane {

// Holds off the signals that ask a program to end (SIGINT, SIGTERM, SIGHUP)
// for as long as it lives, for work that must not be cut short: a container
// being written, a folder being erased. Such a signal no longer ends the
// program; it is noted, and for the first one onFirst runs once, on a thread
// of the guard's own, so that the user can be told. The program ends
// afterwards, when it has seen Caught(). The dispositions from before come
// back when the guard goes. One guard at a time.
class TerminationSignalGuard {
public:
    explicit TerminationSignalGuard(std::function<void(int signal)> onFirst);
    ~TerminationSignalGuard();
    TerminationSignalGuard(const TerminationSignalGuard&) = delete;
    TerminationSignalGuard& operator=(const TerminationSignalGuard&) = delete;

    // The first signal that came, 0 while none did.
    [[nodiscard]] int Caught() const { return caught_.load(); }

private:
    void Watch();

    std::function<void(int)> onFirst_;
    std::atomic<int> caught_{0};
    int stopFd_ = -1;
    std::thread watcher_;
    bool active_ = false;
};

// Ends the program as signal would have ended it without a guard, from any
// thread: for a guard's onFirst when what it holds off has not yet begun.
[[noreturn]] void EndAsSignalled(int signal);

} // namespace corvane
