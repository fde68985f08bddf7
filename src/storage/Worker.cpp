/*
 * Keeps one process-wide registry, made on first use, that counts running workers and holds the
 * dispatcher under a single mutex. Start counts a worker in before its detached thread runs
 * Execute, deletes the worker and counts it out, waking WaitForAll at zero. Synchronize runs calls
 * through the dispatcher, or in place when none is set.
 */
#include "storage/Worker.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

struct WorkerRegistry {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    Dispatcher dispatcher;
};

WorkerRegistry& Registry() {
    static WorkerRegistry registry;
    return registry;
}

} // namespace

void SetDispatcher(Dispatcher dispatcher) {
    std::lock_guard lock(Registry().mutex);
    Registry().dispatcher = std::move(dispatcher);
}

void TWorker::Start() {
    if (started_) {
        return;
    }
    started_ = true;
    {
        std::lock_guard lock(Registry().mutex);
        // Counted before the thread exists, so a WaitForAll right after Start cannot return early.
        ++Registry().running;
    }
    std::thread([this] {
        Execute();
        delete this;
        // Counted down last, so that WaitForAll returning means every worker
        // object is gone too.
        std::lock_guard lock(Registry().mutex);
        if (--Registry().running == 0) {
            Registry().idle.notify_all();
        }
    }).detach();
}

void TWorker::WaitForAll() {
    std::unique_lock lock(Registry().mutex);
    Registry().idle.wait(lock, [] { return Registry().running == 0; });
}

int TWorker::RunningCount() {
    std::lock_guard lock(Registry().mutex);
    return Registry().running;
}

void TWorker::Synchronize(const std::function<void()>& call) {
    Dispatcher dispatcher;
    {
        std::lock_guard lock(Registry().mutex);
        // Copied so the call runs without the lock; a call that starts a worker or asks
        // RunningCount would otherwise block on this mutex.
        dispatcher = Registry().dispatcher;
    }
    if (dispatcher) {
        dispatcher(call);
    } else {
        call();
    }
}

} // namespace corvane
