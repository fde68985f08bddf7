#include "system/Signals.h"

#include "system/windows/Handles.h"

#include <csignal>
#include <cstdlib>
#include <windows.h>

namespace corvane {
namespace {

// The console's control events, as the signals the guard knows: Ctrl+C and
// Ctrl+Break as SIGINT, closing the console, logging off and shutting down as
// SIGTERM.
std::atomic<int> pendingSignal{0};
HANDLE signalEvent = nullptr;

BOOL WINAPI OnControl(DWORD event) {
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    int expected = 0;
    (void)pendingSignal.compare_exchange_strong(expected, signal);
    ::SetEvent(signalEvent);
    // Handled: the work goes on. Windows still ends the process a few seconds
    // after a close, log-off or shutdown event, whatever the answer.
    return TRUE;
}

} // namespace

TerminationSignalGuard::TerminationSignalGuard(std::function<void(int)> onFirst) : onFirst_(std::move(onFirst)) {
    if (signalEvent != nullptr) {
        return;
    }
    signalEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (signalEvent == nullptr || stop == nullptr) {
        if (signalEvent != nullptr) {
            ::CloseHandle(signalEvent);
            signalEvent = nullptr;
        }
        if (stop != nullptr) {
            ::CloseHandle(stop);
        }
        return;
    }
    stopFd_ = FdOf(stop);
    pendingSignal = 0;
    active_ = true;
    watcher_ = std::thread([this] { Watch(); });
    (void)::SetConsoleCtrlHandler(OnControl, TRUE);
}

TerminationSignalGuard::~TerminationSignalGuard() {
    if (!active_) {
        return;
    }
    (void)::SetConsoleCtrlHandler(OnControl, FALSE);
    ::SetEvent(HandleOf(stopFd_));
    watcher_.join();
    // A signal that came just before the handler went still counts.
    const int late = pendingSignal.exchange(0);
    if (late != 0 && caught_.load() == 0) {
        caught_ = late;
    }
    ::CloseHandle(HandleOf(stopFd_));
    ::CloseHandle(signalEvent);
    signalEvent = nullptr;
}

void TerminationSignalGuard::Watch() {
    const HANDLE events[2] = {signalEvent, HandleOf(stopFd_)};
    for (;;) {
        const DWORD which = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) {
            const int number = pendingSignal.load();
            int expected = 0;
            if (number != 0 && caught_.compare_exchange_strong(expected, number) && onFirst_) {
                onFirst_(number);
            }
            continue;
        }
        return;
    }
}

void EndAsSignalled(int signal) {
    // The status a console program ends with when Ctrl+C ends it.
    constexpr UINT kControlCExit = 0xC000013A;
    ::ExitProcess(signal == SIGINT ? kControlCExit : 128 + static_cast<UINT>(signal));
}

} // namespace corvane
