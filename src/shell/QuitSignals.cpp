/*
 * Turns SIGTERM, SIGINT and SIGHUP into an event-loop exit through a socket pair. The handler
 * writes one byte, and a QSocketNotifier on the other end runs the rest on the GUI thread: it
 * drains the socket, sets the flag that TerminationRequested reports and exits every event loop.
 */
#include "shell/QuitSignals.h"

#include "storage/Worker.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

// The handler writes index 1 and the notifier reads index 0. A value other than -1 in index 0
// means setup is done, so a second call returns at once.
int signalPipe[2] = {-1, -1};
bool requested = false;

void OnSignal(int) {
    // Only what is safe in a signal handler: one byte into the pipe.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void QuitOnTerminationSignals() {
    if (signalPipe[0] != -1 || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        // The socket is non-blocking, so this ends once it is empty, and several signals fold into
        // one wake-up.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // The note is printed only for the first signal, and only while an engine runs.
        if (!requested && TWorker::RunningCount() > 0) {
            std::cerr << "corvane: finishing safely: what was begun runs to its end, then corvane ends" << std::endl;
        }
        requested = true;
        // Every event loop ends, the modal ones too; no window is asked.
        QCoreApplication::exit(0);
    });

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool TerminationRequested() {
    return requested;
}

} // namespace corvane
