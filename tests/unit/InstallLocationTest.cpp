#include "ChildProcessSupport.h"
#include "StoreTestSupport.h"
#include "store/ProgramPaths.h"
#include "store/ShellEntry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// A program folder and a home in a temporary folder; the XDG configuration
// home points into it.
class InstallLocation : public ::testing::Test {
protected:
    void SetUp() override {
        env_.Set("HOME", dir_ / "home");
        env_.Set("XDG_CONFIG_HOME", dir_ / "config");
        env_.Set("XDG_DATA_HOME", dir_ / "data");
        program_ = dir_ / "bin/";
        fs::create_directories(program_);
        user_ = dir_ / "config/corvane/";
    }
    void TearDown() override {
        SetProgramFolder({});
        SetCurrentInstallation({});
    }

    void Install(const std::string& folder) {
        fs::create_directories(folder);
        test::WriteFile(folder + "/corvane.conf", FormatInstallationText(test::TestInstallation()));
    }

    test::TempDir dir_;
    test::ScopedEnvironment env_;
    std::string program_;
    std::string user_;
};

TEST_F(InstallLocation, TheOptionThenBesideTheProgramThenTheUserFolder) {
    const std::string given = dir_ / "given";
    // Only the user folder: found there, by both the search and a new installation.
    EXPECT_EQ(FindInstallFolder({}, program_), user_);
    // A corvane.conf beside the program wins over the user folder.
    Install(user_);
    Install(program_);
    EXPECT_EQ(FindInstallFolder({}, program_), program_);
    EXPECT_EQ(NewInstallFolder({}, program_), program_);
    // The option wins over both, whether or not anything is there yet.
    EXPECT_EQ(FindInstallFolder(given, program_), given + "/");
    EXPECT_EQ(NewInstallFolder(given + "/", program_), given + "/");
    // A relative option is taken from the current folder, links resolved.
    fs::create_directories(dir_ / "real");
    fs::create_directory_symlink(dir_ / "real", dir_ / "link");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.Path());
    const std::string relative = FindInstallFolder("link/../link", program_);
    const std::string missing = FindInstallFolder("./later/", program_);
    fs::current_path(cwd);
    EXPECT_EQ(relative, fs::canonical(dir_ / "real").string() + "/");
    EXPECT_EQ(missing, fs::canonical(dir_.Path()).string() + "/later/");

    // Without $XDG_CONFIG_HOME the user folder is ~/.config/corvane.
    fs::remove(program_ + "corvane.conf");
    env_.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(FindInstallFolder({}, program_), dir_ / "home/.config/corvane/");
}

TEST_F(InstallLocation, ANewInstallationGoesBesideTheProgramOnlyWhereThatIsTheUsersToWrite) {
    // A folder of the user's own: a portable installation.
    EXPECT_EQ(NewInstallFolder({}, program_), program_);
    // A system folder, even one root may write to: the user folder.
    EXPECT_EQ(NewInstallFolder({}, "/usr/bin/"), user_);
    EXPECT_EQ(FindInstallFolder({}, "/usr/bin/"), user_);

    // A folder nobody may write to, not even root: the user folder.
    const test::ScopedInodeFlags immutable(program_, FS_IMMUTABLE_FL);
    if (!immutable.Set()) {
        GTEST_SKIP() << "the file system does not take the immutable flag here";
    }
    EXPECT_EQ(NewInstallFolder({}, program_), user_);
}

TEST_F(InstallLocation, AMissingInstallationSaysWhereItLookedAndHowToCreateOne) {
    LocateInstallation({}, program_);
    EXPECT_EQ(ProgramFolder(), program_);
    EXPECT_EQ(InstallFolder(), user_);
    std::string error;
    EXPECT_FALSE(LoadInstallation(error));
    EXPECT_NE(error.find("not installed"), std::string::npos) << error;
    EXPECT_NE(error.find("beside the program in " + program_), std::string::npos) << error;
    EXPECT_NE(error.find(user_), std::string::npos) << error;
    EXPECT_NE(error.find("corvane-cli init --data-location"), std::string::npos) << error;
    EXPECT_NE(error.find("--install-dir"), std::string::npos) << error;

    const std::string given = dir_ / "given";
    LocateInstallation(given, program_);
    EXPECT_FALSE(LoadInstallation(error));
    EXPECT_NE(error.find("not installed in " + given + "/"), std::string::npos) << error;
    EXPECT_NE(error.find("corvane-cli init --install-dir " + given + " --data-location"), std::string::npos) << error;

    // Once there, it loads from where the search found it.
    Install(user_);
    LocateInstallation({}, program_);
    ASSERT_TRUE(LoadInstallation(error)) << error;
    EXPECT_EQ(CurrentInstallation().HeaderPassPhrase, test::TestInstallation().HeaderPassPhrase);
    EXPECT_EQ(ConfigDatabasePath(), user_ + "config.db");
}

TEST_F(InstallLocation, AnInstallationFileThatIsNoFileCannotBeReadAndHoldsNothingUp) {
    // A fifo would hold a reader until a writer came; a folder made the
    // stream library throw.
    const std::string conf = program_ + "corvane.conf";
    for (const char* kind : test::kNotAFileKinds) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(test::PutNotAFile(conf, kind));
        LocateInstallation({}, program_);
        ASSERT_EQ(InstallFolder(), program_);
        const test::ChildResult child = test::RunInChild(
            [](std::string& report) {
                std::string error;
                const bool loaded = LoadInstallation(error);
                report = error;
                return loaded ? 1 : 0;
            },
            10);
        EXPECT_TRUE(child.Exited) << "the loader hung or ended abnormally";
        EXPECT_EQ(child.ExitCode, 0) << child.Report;
        EXPECT_NE(child.Report.find(conf + ": cannot be read"), std::string::npos) << child.Report;
    }
}

TEST_F(InstallLocation, EntriesNameTheInstallationOnlyWhenTheProgramWouldNotFindIt) {
    const std::string exe = program_ + "corvane";
    test::WriteFile(exe, "#!/bin/sh\n");
    fs::permissions(exe, fs::perms::owner_all);
    const std::string elsewhere = dir_ / "elsewhere";
    Install(elsewhere);
    Install(user_);
    const struct {
        std::string what;
        std::string installDir;
        std::string passed;
    } cases[] = {
        {"the user folder", "", ""},
        {"given, the user folder", user_, ""},
        {"given, elsewhere", elsewhere, elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocateInstallation(c.installDir, program_);
        EXPECT_EQ(DesktopProgramPath(), exe);
        EXPECT_EQ(InstallDirToPass(exe), c.passed);
        const std::string command = DesktopExecCommand(exe);
        EXPECT_EQ(command, c.passed.empty() ? "\"" + exe + "\"" : "\"" + exe + "\" --install-dir \"" + c.passed + "\"");
    }

    // A portable installation with its own desktop program starts that one,
    // which finds it beside itself.
    const std::string portable = elsewhere + "/corvane";
    test::WriteFile(portable, "#!/bin/sh\n");
    fs::permissions(portable, fs::perms::owner_all);
    LocateInstallation(elsewhere, program_);
    EXPECT_EQ(DesktopProgramPath(), portable);
    EXPECT_EQ(InstallDirToPass(portable), "");
}

TEST_F(InstallLocation, TheFileManagerEntriesCarryTheInstallation) {
    const std::string exe = program_ + "corvane";
    const std::string elsewhere = dir_ / "it's elsewhere";
    Install(elsewhere);
    LocateInstallation(elsewhere, program_);
    ASSERT_TRUE(RegisterShellEntry(exe));
    const ShellEntryPaths paths = GetShellEntryPaths();
    const std::string exec = "\nExec=\"" + exe + "\" --install-dir \"" + elsewhere + "\" %f\n";
    EXPECT_NE(test::ReadFile(paths.DesktopEntry).find(exec), std::string::npos) << test::ReadFile(paths.DesktopEntry);
    EXPECT_NE(test::ReadFile(paths.ServiceMenu).find(exec), std::string::npos) << test::ReadFile(paths.ServiceMenu);
    EXPECT_EQ(test::RunProgram({"desktop-file-validate", paths.DesktopEntry}), 0);

    // The script passes the option to the program, quoted as one word.
    test::WriteFile(exe, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    fs::permissions(exe, fs::perms::owner_all);
    ASSERT_EQ(test::RunProgram({paths.NautilusScript, "/some folder"}), 0);
    EXPECT_EQ(test::ReadFile(exe + ".args"), "--install-dir\n" + elsewhere + "\n/some folder\n");
}

} // namespace
} // namespace corvane
