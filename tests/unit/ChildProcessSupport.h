#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane::test {

// The exit code of a child that could not set up what its test needs.
inline constexpr int kChildSkipped = 77;

struct ChildResult {
    bool Exited = false; // false when a signal ended it, the watchdog's included
    int ExitCode = -1;
    std::string Report; // what the body wrote into its report
};

#ifdef _WIN32

// Windows has no fork, mount namespaces, users to switch to or inode flags.
// These forms say so; the tests that need them are left out of the Windows
// run by name (tests/windows/WindowsTests.cmake) or skip themselves.
#define FS_IMMUTABLE_FL 0x00000010
#define FS_APPEND_FL 0x00000020
inline bool WaitUntilSingleThreaded() {
    return true;
}
inline ChildResult RunInChild(const std::function<int(std::string& report)>&, unsigned = 30) {
    return {false, -1, "no forked children on Windows"};
}
inline bool EnterPrivateMountNamespace() {
    return false;
}
inline bool BecomeNobody() {
    return false;
}
class ScopedInodeFlags {
public:
    ScopedInodeFlags(const std::string&, int) {}
    [[nodiscard]] bool Set() const { return false; }
};

#else

// A forked child must start from a process with no other thread: a detached
// worker thread may still be ending after its engine reported, and a child
// forked then inherits the locks it holds (OpenSSL's, at the thread's exit)
// and waits on them for ever.
inline bool WaitUntilSingleThreaded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::size_t threads = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            ++threads;
        }
        if (threads == 1) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs body in a forked child under a watchdog that kills it after seconds, so
// that a body that would hang fails the test instead of stopping the suite.
// The body returns the child's exit code and may write text into report for
// the parent; it must not use test assertions. The child leaves with _exit,
// so nothing the parent owns (temporary folders) is torn down by it.
inline ChildResult RunInChild(const std::function<int(std::string& report)>& body, unsigned seconds = 30) {
    ChildResult result;
    if (!WaitUntilSingleThreaded()) {
        result.Report = "other threads still running";
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.Report = "pipe failed";
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.Report = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        std::string report;
        int code = 1;
        try {
            code = body(report);
        } catch (...) {
            report += "exception thrown";
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.Report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.Exited = WIFEXITED(status);
    result.ExitCode = result.Exited ? WEXITSTATUS(status) : -1;
    return result;
}

// In a child: a mount namespace of its own, with nothing propagating back, so
// that its mounts vanish with it. False where the system does not allow it.
inline bool EnterPrivateMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a child: gives up root for the unprivileged user nobody, for good.
inline bool BecomeNobody() {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr && ::setgroups(0, nullptr) == 0 &&
           ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
           ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0;
}

// Sets inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL) on a file for the life of
// the object and clears them again, so that the test can remove the file.
class ScopedInodeFlags {
public:
    ScopedInodeFlags(const std::string& path, int flags) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &old_) == 0) {
            int now = old_ | flags;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &now) == 0;
        }
    }
    ~ScopedInodeFlags() {
        if (set_) {
            int old = old_;
            (void)::ioctl(fd_, FS_IOC_SETFLAGS, &old);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ScopedInodeFlags(const ScopedInodeFlags&) = delete;
    ScopedInodeFlags& operator=(const ScopedInodeFlags&) = delete;

    [[nodiscard]] bool Set() const { return set_; }

private:
    int fd_;
    int old_ = 0;
    bool set_ = false;
};

#endif

} // namespace corvane::test
