#include "ChildProcessSupport.h"
#include "CliTestSupport.h"
#include "system/File.h"
#include "system/PartialItem.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::CliResult;
using test::Snapshot;

class CliSafety : public test::CliInstallation {};

// Two changes at once: the first is held at its first prompt, after it has
// loaded the settings, while the second runs to its end; then the first goes
// on. Neither may undo the other.
TEST_F(CliSafety, ChangesMadeAtTheSameTimeKeepEachOther) {
    struct Case {
        std::string name;
        std::vector<std::string> held;
        std::vector<std::string> heldAnswers; // the first one after the other command
        int heldStatus;
        std::string heldMessage;
        std::vector<std::string> other;
        std::string otherInput;
        std::map<std::string, std::string> settings;
        std::string managerPassword;
    };
    const std::vector<Case> cases = {
        {"a password change made meanwhile stays",
         {"settings", "set", "AfterProtectAction", "0"},
         {"admin-secret\n"},
         0,
         "AfterProtectAction = 0",
         {"passwd", "data-manager"},
         "admin-secret\nmanager-secret\nmanager-new\nmanager-new\n",
         {{"AfterProtectAction", "0"}},
         "manager-new"},
        {"a setting changed meanwhile stays",
         {"passwd", "data-manager"},
         {"admin-secret\n", "manager-new\n", "manager-newer\n", "manager-newer\n"},
         0,
         "Data Manager Password Successfully changed",
         {"settings", "set", "AfterProtectAction", "1"},
         "admin-secret\n",
         {{"AfterProtectAction", "1"}},
         "manager-newer"},
        {"the checks see the change made meanwhile",
         {"settings", "set", "AppHotKeyName", "K"},
         {"admin-secret\n"},
         1,
         "Application and Drop Box Key cannot be same",
         {"settings", "set", "DropHotKeyName", "K"},
         "admin-secret\n",
         {{"AppHotKeyName", "C"}, {"DropHotKeyName", "K"}},
         "manager-newer"},
        {"the current password is the one set meanwhile",
         {"passwd", "data-manager"},
         {"admin-secret\n", "manager-newer\n", "manager-last\n", "manager-last\n"},
         1,
         "Sorry! Specified Data Manager password is incorrect",
         {"passwd", "data-manager"},
         "admin-secret\nmanager-newer\nmanager-other\nmanager-other\n",
         {},
         "manager-other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TerminalChild held(WithInstallDir(c.held));
        ASSERT_TRUE(held.Started());
        ASSERT_TRUE(held.WaitFor("Administrator") && held.WaitFor("assword")) << held.Shown();

        const CliResult other = Run(c.other, c.otherInput);
        ASSERT_EQ(other.status, 0) << other.err;

        held.Type(c.heldAnswers[0]);
        for (std::size_t i = 1; i < c.heldAnswers.size(); ++i) {
            ASSERT_TRUE(held.WaitFor("assword")) << held.Shown();
            held.Type(c.heldAnswers[i]);
        }
        EXPECT_EQ(held.Finish(), c.heldStatus) << held.Shown();
        EXPECT_NE(held.Shown().find(c.heldMessage), std::string::npos) << held.Shown();

        for (const auto& [name, value] : c.settings) {
            EXPECT_EQ(Setting(name), value) << name;
        }
        EXPECT_EQ(Run({"list"}, c.managerPassword + "\n").status, 0) << "the Data Manager password is lost";
    }
}

TEST_F(CliSafety, OnATerminalTheUserIdIsShownAsTypedAndSecretsAreNot) {
    before_ = Snapshot(source_);
    {
        test::TerminalChild protect(WithInstallDir({"protect", source_}));
        ASSERT_TRUE(protect.Started());
        const bool answered = protect.Answer({{"User ID: ", "alice\n"},
                                              {"Password: ", "secret-1\n"},
                                              {"Confirm Password: ", "secret-1\n"},
                                              {"Recovery Key: ", "recovery-1\n"}});
        EXPECT_EQ(protect.Finish(), 0) << protect.Shown();
        ASSERT_TRUE(answered);
        EXPECT_NE(protect.Shown().find("User ID: alice"), std::string::npos) << protect.Shown();
        EXPECT_EQ(protect.Shown().find("secret-1"), std::string::npos) << protect.Shown();
        EXPECT_EQ(protect.Shown().find("recovery-1"), std::string::npos) << protect.Shown();
    }
    {
        test::TerminalChild recover(WithInstallDir({"recover", "1", "--show"}));
        ASSERT_TRUE(recover.Started());
        const bool answered =
            recover.Answer({{"Data Manager Password: ", "manager-secret\n"}, {"Recovery Key: ", "recovery-1\n"}});
        EXPECT_EQ(recover.Finish(), 0) << recover.Shown();
        ASSERT_TRUE(answered);
        EXPECT_EQ(recover.Shown().find("manager-secret"), std::string::npos) << recover.Shown();
        EXPECT_EQ(recover.Shown().find("recovery-1"), std::string::npos) << recover.Shown();
    }
    {
        test::TerminalChild unprotect(WithInstallDir({"unprotect", "1", "--to", target_}));
        ASSERT_TRUE(unprotect.Started());
        const bool answered = unprotect.Answer(
            {{"Data Manager Password: ", "manager-secret\n"}, {"User ID: ", "alice\n"}, {"Password: ", "secret-1\n"}});
        EXPECT_EQ(unprotect.Finish(), 0) << unprotect.Shown();
        ASSERT_TRUE(answered);
        EXPECT_NE(unprotect.Shown().find("User ID: alice"), std::string::npos) << unprotect.Shown();
        EXPECT_EQ(unprotect.Shown().find("manager-secret"), std::string::npos) << unprotect.Shown();
        EXPECT_EQ(unprotect.Shown().find("secret-1"), std::string::npos) << unprotect.Shown();
    }
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
}

// A pipe whose ends close with the object.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int TakeReadEnd() { return std::exchange(fds[0], -1); }
};

// Signals that ask the program to end, sent while the engine writes the
// container: it is held at its first write until the signals are in, so they
// come in the middle of the work every time.
TEST_F(CliSafety, SignalsDoNotCutAProtectShort) {
    const std::pair<int, int> cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(std::string(strsignal(first)) + ", then " + strsignal(second));
        test::WriteFile(source_ + "/a.txt", "alpha");
        test::WriteFile(source_ + "/Sub/b.bin", std::string(1500000, 'b'));
        before_ = Snapshot(source_);

        Pipe out, err, reached, go;
        std::cout.flush();
        std::cerr.flush();
        ASSERT_TRUE(test::WaitUntilSingleThreaded());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(out.fds[1], STDOUT_FILENO);
            ::dup2(err.fds[1], STDERR_FILENO);
            std::atomic<bool> held{false};
            SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
                if (op == FileOp::Write && IsPartialName(fs::path(path).filename().string()) && !held.exchange(true)) {
                    (void)!::write(reached.fds[1], "w", 1);
                    char byte = 0;
                    while (::read(go.fds[0], &byte, 1) < 0 && errno == EINTR) {
                    }
                }
                return false;
            });
            std::istringstream in("alice\nsecret-1\nsecret-1\nrecovery-1\n");
            cli::CliContext context{in, std::cout, std::cerr, false};
            const int status = cli::RunCli(context, WithInstallDir({"protect", source_}));
            std::cout.flush();
            std::cerr.flush();
            ::_exit(status);
        }
        ::close(std::exchange(out.fds[1], -1));
        ::close(std::exchange(err.fds[1], -1));
        test::ChildOutput errors(err.TakeReadEnd());
        test::ChildOutput output(out.TakeReadEnd());
        test::ChildOutput engine(reached.TakeReadEnd());
        ::close(std::exchange(reached.fds[1], -1));

        const bool writing = engine.WaitFor("w");
        EXPECT_TRUE(writing) << "the engine never wrote the container";
        if (writing) {
            ::kill(child, first);
            EXPECT_TRUE(errors.WaitFor("finishing safely")) << errors.Shown();
            ::kill(child, second);
        }
        EXPECT_EQ(::write(go.fds[1], "g", 1), 1);
        const bool closed = errors.ReadToEnd() && output.ReadToEnd();
        const int status = test::ReapChild(child, closed);

        ASSERT_EQ(status, 0) << "the protect was cut short\n" << output.Shown() << errors.Shown();
        const std::string notice = "finishing safely";
        const std::string& said = errors.Shown();
        EXPECT_EQ(said.find(notice), said.rfind(notice)) << "said more than once:\n" << said;
        EXPECT_NE(output.Shown().find("Container: "), std::string::npos) << output.Shown();
        EXPECT_FALSE(fs::exists(source_));
        ASSERT_EQ(Containers().size(), 1u);

        fs::remove_all(target_);
        fs::create_directories(target_);
        const CliResult unprotect = Run({"unprotect", "1", "--to", target_}, "manager-secret\nalice\nsecret-1\n");
        ASSERT_EQ(unprotect.status, 0) << unprotect.err;
        EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
        EXPECT_TRUE(Containers().empty());
    }
}

} // namespace
} // namespace corvane
