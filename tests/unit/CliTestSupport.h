#pragma once

#include "ChildProcessSupport.h"
#include "EngineTestSupport.h"
#include "StoreTestSupport.h"
#include "cli/Command.h"
#include "store/AppSettings.h"
#include "system/Terminal.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs corvane-cli in this process the way a script drives it: the secrets one
// per line in input.
inline CliResult RunCliCommand(const std::vector<std::string>& args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::CliContext context{in, out, err, false};
    CliResult result;
    result.status = cli::RunCli(context, args);
    result.out = out.str();
    result.err = err.str();
    return result;
}

#ifdef _WIN32

// No pseudo-terminals to fork onto on Windows: the child never starts, and
// the tests that type at a terminal are left out of the Windows run by name.
class TerminalChild {
public:
    explicit TerminalChild(const std::vector<std::string>&) {}
    [[nodiscard]] bool Started() const { return false; }
    bool WaitFor(const std::string&) { return false; }
    void Type(const std::string&) {}
    bool Answer(const std::vector<std::pair<std::string, std::string>>&) { return false; }
    int Finish() { return -1; }
    [[nodiscard]] const std::string& Shown() const { return shown_; }

private:
    std::string shown_;
};

#else

// Reads what a child shows on fd until a text appears, the child closes its
// side, or nothing comes for ten seconds, so that no test hangs.
class ChildOutput {
public:
    explicit ChildOutput(int fd) : fd_(fd) {}
    ~ChildOutput() { ::close(fd_); }
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;

    // Waits for text after the end of the last match.
    bool WaitFor(const std::string& text) {
        for (;;) {
            const std::size_t found = shown_.find(text, from_);
            if (found != std::string::npos) {
                from_ = found + text.size();
                return true;
            }
            if (!ReadSome()) {
                return false;
            }
        }
    }
    // Reads until the child closes its side; false when it did not in time.
    bool ReadToEnd() {
        while (ReadSome()) {
        }
        return closed_;
    }
    [[nodiscard]] const std::string& Shown() const { return shown_; }
    [[nodiscard]] int Fd() const { return fd_; }

private:
    bool ReadSome() {
        if (closed_) {
            return false;
        }
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 10'000) != 1) {
            return false;
        }
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            closed_ = true; // a pseudo-terminal gives EIO once the child is gone
            return false;
        }
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    std::string shown_;
    std::size_t from_ = 0;
    bool closed_ = false;
};

// Waits for a child that has closed its output, or kills one that has not:
// the exit status, or -1 when it did not end normally.
inline int ReapChild(pid_t child, bool closed) {
    if (!closed) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// corvane-cli in a child process on a pseudo-terminal of its own, so that it
// asks as it asks a person at a terminal.
class TerminalChild {
public:
    explicit TerminalChild(const std::vector<std::string>& args) {
        std::cout.flush();
        std::cerr.flush();
        int master = -1;
        pid_ = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            cli::CliContext context{std::cin, std::cout, std::cerr, StandardInputIsTerminal()};
            const int status = context.interactive ? cli::RunCli(context, args) : 99;
            std::cout.flush();
            std::cerr.flush();
            ::_exit(status);
        }
        terminal_ = std::make_unique<ChildOutput>(master);
    }
    ~TerminalChild() {
        if (pid_ > 0) {
            (void)ReapChild(pid_, false);
        }
    }
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    [[nodiscard]] bool Started() const { return pid_ > 0; }
    bool WaitFor(const std::string& text) { return terminal_->WaitFor(text); }
    void Type(const std::string& line) {
        EXPECT_EQ(::write(terminal_->Fd(), line.data(), line.size()), ssize_t(line.size()));
    }
    // Answers each prompt in turn; false (with a failure) at the first that
    // does not come.
    bool Answer(const std::vector<std::pair<std::string, std::string>>& exchange) {
        for (const auto& [prompt, line] : exchange) {
            if (!WaitFor(prompt)) {
                ADD_FAILURE() << "no \"" << prompt << "\" in:\n" << Shown();
                return false;
            }
            Type(line);
        }
        return true;
    }
    // The exit status once the child has ended; -1 when it had to be killed.
    int Finish() {
        const bool closed = terminal_->ReadToEnd();
        const int status = ReapChild(pid_, closed);
        pid_ = -1;
        return status;
    }
    [[nodiscard]] const std::string& Shown() const { return terminal_->Shown(); }

private:
    pid_t pid_ = -1;
    std::unique_ptr<ChildOutput> terminal_;
};

#endif

// An installation made by "corvane-cli init" in a temporary folder (passwords
// admin-secret and manager-secret), and a sample folder to protect.
class CliInstallation : public ::testing::Test {
protected:
    void SetUp() override {
        env_.Set("HOME", dir_ / "home");
        env_.Set("XDG_DATA_HOME", dir_ / "home/.local/share");
        env_.Set("XDG_CONFIG_HOME", dir_ / "home/.config");
        std::filesystem::create_directories(dir_ / "home");
        install_ = dir_ / "install";
        std::filesystem::create_directories(install_);
        const CliResult init = Run({"init", "--data-location", dir_ / "vault"}, "admin-secret\nmanager-secret\n");
        ASSERT_EQ(init.status, 0) << init.err;
        source_ = dir_ / "Photos";
        WriteFile(source_ + "/a.txt", "alpha");
        WriteFile(source_ + "/Sub/b.bin", std::string(1500000, 'b'));
        std::filesystem::create_directories(source_ + "/Empty");
        target_ = dir_ / "target";
        std::filesystem::create_directories(target_);
    }

    void TearDown() override {
        SetFileFaultHook(nullptr);
        SetCurrentInstallation({});
        SetProgramFolder({});
        CurrentSettings() = TAppSettings{};
    }

    // The command with --install-dir of this installation.
    [[nodiscard]] std::vector<std::string> WithInstallDir(std::vector<std::string> args) const {
        args.insert(args.begin() + 1, {"--install-dir", install_});
        return args;
    }

    CliResult Run(const std::vector<std::string>& args, const std::string& input) {
        return RunCliCommand(WithInstallDir(args), input);
    }

    // Protects the sample folder with recovery key "recovery-1".
    void ProtectSample() {
        before_ = Snapshot(source_);
        const CliResult result = Run({"protect", source_}, "alice\nsecret-1\nsecret-1\nrecovery-1\n");
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_FALSE(std::filesystem::exists(source_));
    }

    [[nodiscard]] std::vector<std::string> Containers() const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(dir_ / "vault")) {
            // The record beside each container is no container of its own.
            if (item.path().extension() != ".meta") {
                names.push_back(item.path().filename().string());
            }
        }
        return names;
    }

    // One setting as "settings" shows it.
    std::string Setting(const std::string& name) {
        const CliResult shown = Run({"settings"}, "admin-secret\n");
        const std::size_t at = shown.out.find(name + " = ");
        if (shown.status != 0 || at == std::string::npos) {
            ADD_FAILURE() << shown.out << shown.err;
            return {};
        }
        const std::size_t begin = at + name.size() + 3;
        return shown.out.substr(begin, shown.out.find('\n', begin) - begin);
    }

    TempDir dir_;
    ScopedEnvironment env_;
    std::string install_, source_, target_;
    std::map<std::string, std::string> before_;
};

} // namespace corvane::test
