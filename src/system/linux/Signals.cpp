/*
 * Catches SIGINT, SIGTERM and SIGHUP for the life of a TerminationSignalGuard. The handler only
 * writes the signal number as one byte into a non-blocking pipe. A watcher thread polls that pipe
 * and an eventfd. It records the first signal in caught_ and runs onFirst_ for it on the watcher
 * thread. The destructor puts back the previous handlers, wakes the watcher through the eventfd,
 * joins it and checks once more for a byte left in the pipe. The pipe and the saved handlers are
 * file-scope, so a guard built while another is active stays inactive and changes nothing.
 */
#include "system/Signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// The guard's pipe: the handler may do no more than write to it.
int signalPipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> previous{};

void OnSignal(int signal) {
    // The handler can interrupt any code, so errno is kept across the write.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignalGuard::TerminationSignalGuard(std::function<void(int)> onFirst) : onFirst_(std::move(onFirst)) {
    // An open pipe means another guard is active. The guard then returns with active_ false and
    // installs no handlers.
    if (signalPipe[0] != -1 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    active_ = true;
    watcher_ = std::thread([this] { Watch(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    // Restarted calls: the work goes on as if nothing had come.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previous[i]);
    }
}

TerminationSignalGuard::~TerminationSignalGuard() {
    if (!active_) {
        return;
    }
    // The handlers go back first, so no new byte is written after the watcher stops.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    watcher_.join();
    // A signal that came just before the handlers went back still counts.
    unsigned char number = 0;
    // Only one leftover byte is read. It is recorded only if no signal was caught before, and
    // onFirst_ is not called for it.
    if (::read(signalPipe[0], &number, 1) == 1 && caught_.load() == 0) {
        caught_ = number;
    }
    ::close(stopFd_);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignalGuard::Watch() {
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{signalPipe[0], POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
        // Waits with no timeout. An interrupted poll is retried, and any other error ends the
        // watcher.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            unsigned char number = 0;
            // The pipe is non-blocking, so the loop ends once the pipe is empty instead of
            // waiting.
            while (::read(signalPipe[0], &number, 1) == 1) {
                int expected = 0;
                // Only the change from 0 succeeds, so onFirst_ runs at most once, for the first
                // signal.
                if (caught_.compare_exchange_strong(expected, number) && onFirst_) {
                    onFirst_(number);
                }
            }
        }
        // The stop request is checked after the pipe, so signals already waiting are handled
        // before the watcher returns.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

// Restores the default action and unblocks the signal, then raises it, so the process ends with
// that signal as its status.
void EndAsSignalled(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // A signal whose default is not to end the program still ends it.
    std::_Exit(128 + signal);
}

} // namespace corvane
