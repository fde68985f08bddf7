#pragma once

#include "ChildProcessSupport.h"
#include "system/File.h"
#include "system/PartialItem.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane::test {

// True when path is a temporary item directly in folder.
inline bool IsPartialIn(const std::string& path, const std::string& folder) {
    const std::filesystem::path p(path);
    return p.parent_path() == std::filesystem::path(folder) && IsPartialName(p.filename().string());
}

// True when path lies inside a temporary folder directly in folder.
inline bool IsInsidePartialIn(const std::string& path, const std::string& folder) {
    for (std::filesystem::path p(path); p.has_parent_path() && p != p.parent_path(); p = p.parent_path()) {
        if (IsPartialIn(p.string(), folder)) {
            return true;
        }
    }
    return false;
}

// The names of the temporary items directly in folder.
inline std::vector<std::string> PartialItemsIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (IsPartialName(item.path().filename().string())) {
            names.push_back(item.path().filename().string());
        }
    }
    return names;
}

#ifdef _WIN32

// No fork on Windows: the child never starts, and a test that needs one is
// left out of the Windows run by name.
class StoppedChild {
public:
    using StopAt = std::function<bool(FileOp op, const std::string& path)>;
    StoppedChild(const StopAt&, const std::function<void()>&) {}
    [[nodiscard]] bool WaitStopped() { return false; }
    void Kill() {}
};

// Nothing: Windows has no mount namespaces, and the tests skip.
inline std::optional<std::string> RunWithPrivateMounts(const std::function<std::string()>&) {
    return std::nullopt;
}

#else

// Waits for one byte on fd; false at its end or after the time.
inline bool ReadSignal(int fd, std::chrono::milliseconds wait) {
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, static_cast<int>(wait.count())) != 1) {
        return false;
    }
    char byte = 0;
    return ::read(fd, &byte, 1) == 1;
}

// An operation run in a child process that stops at the first file operation
// stopAt picks, for as long as the test wants, and is then killed the way a
// crash or a power cut would end it.
class StoppedChild {
public:
    using StopAt = std::function<bool(FileOp op, const std::string& path)>;

    StoppedChild(const StopAt& stopAt, const std::function<void()>& operation) {
        int fds[2];
        if (!WaitUntilSingleThreaded() || ::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int signal = fds[1];
            SetFileFaultHook([=](FileOp op, const std::string& path, std::int64_t, std::size_t) {
                if (stopAt(op, path)) {
                    (void)!::write(signal, "s", 1);
                    for (;;) {
                        ::pause();
                    }
                }
                return false;
            });
            operation();
            ::_exit(0);
        }
        ::close(fds[1]);
        signal_ = fds[0];
    }
    ~StoppedChild() {
        Kill();
        if (signal_ >= 0) {
            ::close(signal_);
        }
    }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    // True once the child has stopped at its point; false when it ended
    // without reaching it or did not reach it in time.
    [[nodiscard]] bool WaitStopped() {
        return pid_ > 0 && signal_ >= 0 && ReadSignal(signal_, std::chrono::seconds(20));
    }

    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int signal_ = -1;
};

// Runs body in a child process with a mount namespace of its own, where it may
// mount what it likes; every mount goes with the child. Gives what body
// reported (empty: nothing wrong), or nothing when the namespace cannot be
// had.
inline std::optional<std::string> RunWithPrivateMounts(const std::function<std::string()>& body) {
    if (!WaitUntilSingleThreaded()) {
        return "cannot start a child";
    }
    const ChildResult child = RunInChild(
        [&](std::string& report) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!EnterPrivateMountNamespace()) {
                return kChildSkipped;
            }
            report = body();
            return 0;
        },
        60);
    if (child.Exited && child.ExitCode == kChildSkipped) {
        return std::nullopt;
    }
    if (!child.Exited || child.ExitCode != 0) {
        return child.Report + " (the child did not end normally)";
    }
    return child.Report;
}

#endif

} // namespace corvane::test
