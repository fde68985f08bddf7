#include "system/Terminal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace corvane {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;

void Catch(int signal) {
    caughtSignal = signal;
}

void WriteText(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Turns echo off for its lifetime and restores the terminal's mode after. A
// signal that would end or stop the program while echo is off is held until
// the mode is back, so the user's terminal never stays silent.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
            return;
        }
        caughtSignal = 0;
        struct sigaction action {};
        action.sa_handler = Catch;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no restart: the read returns so the mode can be restored
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &action, &previous_[i]);
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSANOW: what was typed ahead stays for the read.
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) {
            (void)::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
            // The line end the user typed was not shown.
            WriteText(STDERR_FILENO, "\n");
        }
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
        const int held = caughtSignal;
        caughtSignal = 0;
        if (held != 0) {
            ::raise(held);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    termios saved_{};
    std::array<struct sigaction, kSignals.size()> previous_{};
    bool active_ = false;
};

} // namespace

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool ReadSecretLine(const std::string& prompt, std::string& line, bool echo) {
    line.clear();
    // Room for any password up front: growing the text would leave copies of
    // it in freed memory.
    line.reserve(512);
    std::optional<EchoOff> quiet;
    if (!echo) {
        quiet.emplace();
    }
    // Only now that echo is off may the user start typing.
    WriteText(STDERR_FILENO, prompt);
    // One byte at a time, so nothing after the line end is taken from the
    // input that a later reader would miss.
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR && caughtSignal == 0) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return !line.empty();
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line.push_back(c);
    }
}

} // namespace corvane
