#include "ChildProcessSupport.h"
#include "EngineTestSupport.h"
#include "StoreTestSupport.h"
#include "cli/Command.h"

#include <sstream>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::Snapshot;
using test::WriteFile;

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// An installation made by "corvane-cli init" in a temporary folder, driven the
// way a script drives it: secrets one per line on standard input.
class CliCommands : public ::testing::Test {
protected:
    void SetUp() override {
        env_.Set("HOME", dir_ / "home");
        env_.Set("XDG_DATA_HOME", dir_ / "home/.local/share");
        env_.Set("XDG_CONFIG_HOME", dir_ / "home/.config");
        fs::create_directories(dir_ / "home");
        install_ = dir_ / "install";
        fs::create_directories(install_);
        const CliResult init = Run({"init", "--data-location", dir_ / "vault"}, "admin-secret\nmanager-secret\n");
        ASSERT_EQ(init.status, 0) << init.err;
        source_ = dir_ / "Photos";
        WriteFile(source_ + "/a.txt", "alpha");
        WriteFile(source_ + "/Sub/b.bin", std::string(1500000, 'b'));
        fs::create_directories(source_ + "/Empty");
        target_ = dir_ / "target";
        fs::create_directories(target_);
    }

    void TearDown() override {
        SetCurrentInstallation({});
        SetProgramFolder({});
        CurrentSettings() = TAppSettings{};
    }

    CliResult Run(std::vector<std::string> args, const std::string& input) {
        args.insert(args.begin() + 1, {"--install-dir", install_});
        std::istringstream in(input);
        std::ostringstream out, err;
        cli::CliContext context{in, out, err, false};
        CliResult result;
        result.status = cli::RunCli(context, args);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // Protects the sample folder with recovery key "recovery-1".
    void ProtectSample() {
        before_ = Snapshot(source_);
        const CliResult result = Run({"protect", source_}, "alice\nsecret-1\nsecret-1\nrecovery-1\n");
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_FALSE(fs::exists(source_));
    }

    [[nodiscard]] std::vector<std::string> Containers() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(dir_ / "vault")) {
            names.push_back(item.path().filename().string());
        }
        return names;
    }

    test::TempDir dir_;
    test::ScopedEnvironment env_;
    std::string install_, source_, target_;
    std::map<std::string, std::string> before_;
};

TEST_F(CliCommands, ProtectListVerifyUnprotectRoundTrip) {
    ProtectSample();
    ASSERT_EQ(Containers().size(), 1u);

    const CliResult list = Run({"list"}, "manager-secret\n");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(list.out.starts_with("1\tPhotos\t")) << list.out;
    EXPECT_NE(list.out.find("\tpassword+recovery\t" + (dir_ / "vault/") + Containers()[0]), std::string::npos);

    const CliResult verify = Run({"verify", "1"}, "manager-secret\n");
    ASSERT_EQ(verify.status, 0) << verify.err;
    EXPECT_NE(verify.out.find("whole"), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find("2 folders, 2 files"), std::string::npos) << verify.out;

    const CliResult unprotect = Run({"unprotect", "1", "--to", target_ + "/"}, "manager-secret\nalice\nsecret-1\n");
    ASSERT_EQ(unprotect.status, 0) << unprotect.err;
    EXPECT_NE(unprotect.out.find("Unlocked Successfully"), std::string::npos);
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
    EXPECT_TRUE(Containers().empty());
    EXPECT_EQ(Run({"list"}, "manager-secret\n").out, "");
}

TEST_F(CliCommands, WrongSecretsAreRefusedAndChangeNothing) {
    ProtectSample();
    const std::vector<std::string> containers = Containers();
    const std::string container = dir_ / "vault/" + containers[0];
    const std::string bytes = test::ReadFile(container);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"list"}, "wrong-manager\n", "Invalid Data Manager Credentials Supplied"},
        {{"unprotect", "1", "--to", target_}, "admin-secret\n", "Invalid Data Manager Credentials Supplied"},
        {{"unprotect", "1", "--to", target_}, "manager-secret\nalice\nSecret-1\n", "Invalid Credentials Found"},
        {{"unprotect", "1", "--to", target_}, "manager-secret\nbob\nsecret-1\n", "Invalid Credentials Found"},
        {{"unprotect", "1", "--to", target_}, "manager-secret\n  \nsecret-1\n", "User-ID too small"},
        {{"unprotect", "2", "--to", target_}, "manager-secret\n", "cannot read details from index"},
        {{"export", "1", "--to", target_, "--remove"}, "manager-secret\nalice\nwrong\n", "Invalid Credentials Found"},
        {{"recover", "1", "--show"}, "manager-secret\nRecovery-1\n", "Invalid Recovery Key Found"},
        {{"recover", "1", "--show"}, "manager-secret\n   \n", "Recovery Key Too Small/Empty"},
        {{"recover", "1"}, "manager-secret\nrecovery-1\n", "--show"},
        {{"verify", "1"}, "nope\n", "Invalid Data Manager Credentials Supplied"},
        {{"unprotect", "1", "--to", dir_ / "missing"},
         "manager-secret\nalice\nsecret-1\n",
         "Write to this location denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.input);
        const CliResult result = Run(c.args, c.input);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("secret-1"), std::string::npos) << "a secret reached the output";
        EXPECT_EQ(Containers(), containers);
        EXPECT_EQ(test::ReadFile(container), bytes);
        EXPECT_TRUE(fs::is_empty(target_));
    }
    EXPECT_TRUE(Run({"list"}, "manager-secret\n").out.starts_with("1\tPhotos\t"));
}

TEST_F(CliCommands, ProtectRefusesBeforeTouchingTheFolder) {
    fs::create_directories(dir_ / "vault-holder");
    struct Case {
        std::string folder;
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {source_, "abc\nsecret-1\nsecret-1\nrecovery-1\n", "ID Length too small"},
        {source_, "alice\nabc\nabc\nrecovery-1\n", "Password Length too small"},
        {source_, "alice\nsecret-1\nsecret-2\nrecovery-1\n", "Password not matched"},
        {source_, "alice\nsecret-1\nsecret-1\nkey\n", "Recovery Key too small"},
        {dir_ / "vault", "", "Protected Data Location cannot be protected"},
        {dir_ / "VAULT", "", "Protected Data Location cannot be protected"},
        {dir_.Path().string(), "", "Protected Data Location cannot be protected"},
        {install_, "", "Protected Data Location cannot be protected"},
        {dir_ / "home", "", "System Folders cannot be protected"},
        {dir_ / "nowhere", "", "is not an existing folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " / " + c.expected);
        const auto before = Snapshot(dir_.Path());
        const CliResult result = Run({"protect", c.folder}, c.input);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_EQ(Snapshot(dir_.Path()), before);
    }
}

TEST_F(CliCommands, ExportThenImportAndRecover) {
    ProtectSample();
    const CliResult recover = Run({"recover", "1", "--show"}, "manager-secret\n recovery-1 \n");
    ASSERT_EQ(recover.status, 0) << recover.err;
    EXPECT_EQ(recover.out, "User ID: alice\nPassword: secret-1\n");

    const std::string original = test::ReadFile(dir_ / "vault/" + Containers()[0]);
    const CliResult exported = Run({"export", "1", "--to", target_, "--remove"}, "manager-secret\nalice\nsecret-1\n");
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(test::ReadFile(target_ + "/Photos"), original);
    EXPECT_TRUE(Containers().empty());

    EXPECT_NE(Run({"import", target_ + "/Photos"}, "manager-secret\nalice\nwrong\n").err.find("ID/Password mis-match"),
              std::string::npos);
    EXPECT_TRUE(Containers().empty());
    const CliResult imported = Run({"import", target_ + "/Photos"}, "manager-secret\nalice\nsecret-1\n");
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_EQ(Containers().size(), 1u);
    EXPECT_EQ(test::ReadFile(dir_ / "vault/" + Containers()[0]), original);

    fs::remove(target_ + "/Photos");
    ASSERT_EQ(Run({"unprotect", "1", "--to", target_}, "manager-secret\nalice\nsecret-1\n").status, 0);
    EXPECT_EQ(Snapshot(target_ + "/Photos"), before_);
}

TEST_F(CliCommands, SettingsChangeWithTheConsolesChecks) {
    const CliResult shown = Run({"settings"}, "admin-secret\n");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("DropZoneTimeout = 10\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("secret"), std::string::npos) << "no console password is shown";

    struct Case {
        std::string name, value, input;
        int status;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"DropZoneTimeout", "4", "admin-secret\n", 1, "Duration of Seconds ranges from 5 to 60"},
        {"DropZoneTimeout", "61", "admin-secret\n", 1, "Duration of Seconds ranges from 5 to 60"},
        {"AppHotKeyName", "D", "admin-secret\n", 1, "Application and Drop Box Key cannot be same"},
        {"AppHotKeyName", "F13", "admin-secret\n", 1, "Expected a key name"},
        {"DataLocation", dir_ / "nowhere", "admin-secret\n", 1, "Sorry! You cannot write to this location"},
        {"AdminPassword", "x", "admin-secret\n", 1, "Unknown setting"},
        {"DropZoneTimeout", "30", "manager-secret\n", 1, "Invalid Administrator Credentials Supplied"},
        {"DropZoneTimeout", "30", "admin-secret\n", 0, "DropZoneTimeout = 30"},
        {"SmartProtection", "on", "admin-secret\n", 0, "SmartProtection = on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "=" + c.value);
        const CliResult result = Run({"settings", "set", c.name, c.value}, c.input);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.expected), std::string::npos)
            << result.out << result.err;
    }
    const std::string now = Run({"settings"}, "admin-secret\n").out;
    EXPECT_NE(now.find("DropZoneTimeout = 30\n"), std::string::npos) << now;
    EXPECT_NE(now.find("PasswordRecovery = off\n"), std::string::npos) << "smart protection excludes recovery";
    EXPECT_NE(now.find("AppHotKeyName = C\n"), std::string::npos);

    // With smart protection on, a password protect is no longer offered.
    const CliResult protect = Run({"protect", source_}, "alice\nsecret-1\nsecret-1\n");
    EXPECT_NE(protect.err.find("smart protection is on"), std::string::npos) << protect.err;
    EXPECT_TRUE(fs::exists(source_ + "/a.txt"));
}

TEST_F(CliCommands, PasswdChecksAndChangesTheConsolePassword) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> refusals = {
        {"manager-secret\nmanager-secret\nnew-secret\nnew-secret\n", "Invalid Administrator Credentials Supplied"},
        {"admin-secret\nwrong-current\nnew-secret\nnew-secret\n",
         "Sorry! Specified Data Manager password is incorrect"},
        {"admin-secret\nmanager-secret\nnew-secret\nnew-secreT\n",
         "Password to change is not matched! Please try again"},
        {"admin-secret\nmanager-secret\nshort\nshort\n", "Password Length must be greater than 5 characters"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.expected);
        const CliResult result = Run({"passwd", "data-manager"}, c.input);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_EQ(Run({"list"}, "manager-secret\n").status, 0) << "the old password still works";
    }
    const CliResult changed =
        Run({"passwd", "data-manager"}, "admin-secret\n manager-secret\n  new-secret \nnew-secret\n");
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, "Data Manager Password Successfully changed\n");
    EXPECT_NE(Run({"list"}, "manager-secret\n").status, 0);
    EXPECT_EQ(Run({"list"}, "new-secret\n").status, 0);
}

TEST_F(CliCommands, VerifyAndImportOfAFifoEndWithAnError) {
    const std::string fifo = dir_ / "pipe.cv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string command : {"verify", "import"}) {
        SCOPED_TRACE(command);
        // Reading a fifo nobody writes to would wait for ever: watched.
        const test::ChildResult child = test::RunInChild(
            [&](std::string& report) {
                const CliResult result = Run({command, fifo}, "manager-secret\n");
                report = result.err;
                return result.status;
            },
            10);
        ASSERT_TRUE(child.Exited) << "corvane-cli " << command << " did not end";
        EXPECT_EQ(child.ExitCode, 1);
        EXPECT_FALSE(child.Report.empty());
    }
    EXPECT_TRUE(Containers().empty());
}

} // namespace
} // namespace corvane
