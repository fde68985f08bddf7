#include "system/Terminal.h"

#include <cerrno>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace corvane {
namespace {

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

// Turns echo off for its lifetime and restores the terminal's mode after.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
            return;
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) {
            (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
            // The typed line end was not shown.
            WriteText(STDERR_FILENO, "\n");
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

} // namespace

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool ReadSecretLine(const std::string& prompt, std::string& line, bool echo) {
    line.clear();
    WriteText(STDERR_FILENO, prompt);
    std::optional<EchoOff> quiet;
    if (!echo) {
        quiet.emplace();
    }
    // Room for any password up front: growing the text would leave copies of
    // it in freed memory.
    line.reserve(512);
    // One byte at a time, so nothing after the line end is taken from the
    // input that a later reader would miss.
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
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
