/*
 * Tests the CLI commands that set up an installation: init, which writes the key file and the
 * index with private permissions, and file-manager, which adds or removes desktop entries later. A
 * test fixture points HOME and the XDG folders into a temporary folder and resets the process-wide
 * installation state after each test. Most tests drive the CLI in this process through
 * RunCliCommand and read the result back with LoadInstallation and LoadSettings. Terminal tests
 * answer prompts through TerminalChild. InstalledCli copies the built corvane-cli into a folder of
 * its own and runs it with fork and execv, so that it finds its installation without
 * --install-dir.
 */
#include "ChildProcessSupport.h"
#include "CliTestSupport.h"
#include "cli/Command.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "store/ShellEntry.h"
#include "system/Executable.h"
#include "system/Terminal.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::CliResult;

class InitCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // HOME and both XDG folders point into the temporary folder, so settings, autostart and
        // file-manager entries are written there and never in the real home.
        env_.Set("HOME", dir_ / "home");
        env_.Set("XDG_DATA_HOME", dir_ / "data-home");
        env_.Set("XDG_CONFIG_HOME", dir_ / "config-home");
        install_ = dir_ / "install";
        fs::create_directories(install_);
    }
    void TearDown() override {
        // Runs and loads set the process's current installation, program folder and settings; they
        // are reset so each test starts from none.
        SetCurrentInstallation({});
        SetProgramFolder({});
        CurrentSettings() = TAppSettings{};
    }

    static CliResult Run(const std::vector<std::string>& args, const std::string& input) {
        return test::RunCliCommand(args, input);
    }

    // Installs into install_ with the data location dir_/vault, and extra options go after these.
    // The default input gives the Administrator password on the first line and the Data Manager
    // password on the second.
    CliResult Init(std::vector<std::string> extra, const std::string& input = "admin-secret\nmanager-secret\n") {
        std::vector<std::string> args = {"init", "--install-dir", install_, "--data-location", dir_ / "vault"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args, input);
    }

    // Loads the installation made in folder the way the programs do.
    void LoadFrom(const std::string& folder, TAppSettings& settings) {
        SetProgramFolder(folder);
        std::string error;
        // An ASSERT here ends only this helper, not the calling test, which goes on with whatever
        // settings holds.
        ASSERT_TRUE(LoadInstallation(error)) << error;
        ASSERT_TRUE(LoadSettings(settings));
    }

    // An executable named corvane in folder, as the desktop program is.
    static void InstallDesktopProgram(const std::string& folder) {
        test::WriteFile(folder + "/corvane", "#!/bin/sh\n");
        // owner_all gives the owner read, write and execute, which makes the script count as a
        // program that can be run.
        fs::permissions(folder + "/corvane", fs::perms::owner_all);
    }

    static unsigned Mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // Keeps the permission bits plus setuid, setgid and sticky. When stat fails, st stays
        // zeroed and 0 is returned.
        return st.st_mode & 07777;
    }

    test::TempDir dir_;
    test::ScopedEnvironment env_;
    std::string install_;
};

TEST_F(InitCommand, WritesBothFilesPrivatelyWithTheInitialSettings) {
    const CliResult result = Init({});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // No password text may appear on standard output.
    EXPECT_EQ(result.out.find("secret"), std::string::npos) << result.out;

    EXPECT_EQ(Mode(install_ + "/corvane.conf"), 0600u);
    EXPECT_EQ(Mode(install_ + "/config.db"), 0600u);
    // The index is expected to have this exact size right after init.
    EXPECT_EQ(fs::file_size(install_ + "/config.db"), 2404u);
    EXPECT_EQ(Mode(dir_ / "vault"), 0700u);

    TAppSettings settings;
    LoadFrom(install_, settings);
    // No address: Help opens the manual shipped with the program.
    EXPECT_EQ(CurrentInstallation().ManualAddress, "");
    // The stored location is compared with the canonical form of the folder init created.
    EXPECT_EQ(settings.DataLocation.Get(), fs::canonical(dir_ / "vault").string());
    EXPECT_EQ(settings.AdminPassword.Get(), "admin-secret");
    EXPECT_EQ(settings.DataManagerPassword.Get(), "manager-secret");
    EXPECT_TRUE(settings.PasswordRecovery);
    EXPECT_FALSE(settings.SmartProtection);
    EXPECT_FALSE(settings.StealthMode);
    EXPECT_TRUE(settings.AppHotKeyCtrl);
    EXPECT_TRUE(settings.AppHotKeyAlt);
    EXPECT_EQ(settings.AppHotKeyName.Get(), "C");
    EXPECT_TRUE(settings.DropHotKeyCtrl);
    EXPECT_TRUE(settings.DropHotKeyAlt);
    EXPECT_EQ(settings.DropHotKeyName.Get(), "D");
    EXPECT_EQ(settings.DropZoneTimeout, 10);
    EXPECT_EQ(settings.AfterProtectAction, 2);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
    EXPECT_TRUE(std::all_of(bytes, bytes + 1608, [](unsigned char b) { return b == 0; }));
    // Nothing for the desktop unless asked.
    EXPECT_FALSE(fs::exists(dir_ / "config-home/autostart"));
    EXPECT_FALSE(fs::exists(dir_ / "data-home/applications"));
}

TEST_F(InitCommand, DataLocationIsStoredCanonicalWithoutTrailingSeparator) {
    fs::create_directories(dir_ / "real");
    fs::create_directory_symlink(dir_ / "real", dir_ / "link");
    const std::string cwd = fs::current_path();
    // The relative location is resolved from the current folder, which is the temporary folder
    // only for this one call.
    fs::current_path(dir_.Path());
    const CliResult result = Run({"init", "--install-dir", install_, "--data-location=link/./sub/../new vault/"},
                                 "admin-secret\nm-secret\n");
    // Restored before any assertion, so a failure cannot leave later tests running in the
    // temporary folder.
    fs::current_path(cwd);
    ASSERT_EQ(result.status, 0) << result.err;
    TAppSettings settings;
    LoadFrom(install_, settings);
    // "link/./sub/../new vault/" becomes real/new vault: the dot and sub/.. drop out, the link is
    // followed and the trailing slash is not kept.
    EXPECT_EQ(settings.DataLocation.Get(), fs::canonical(dir_ / "real").string() + "/new vault");
    EXPECT_TRUE(fs::is_directory(dir_ / "real/new vault"));
}

TEST_F(InitCommand, AnInstallationIsReplacedOnlyWithForce) {
    ASSERT_EQ(Init({}).status, 0);
    const std::string conf = test::ReadFile(install_ + "/corvane.conf");
    const std::string db = test::ReadFile(install_ + "/config.db");

    // Each pass first checks that both files block a new init. It then moves one file away, checks
    // that the other alone still blocks, and moves the file back for the next pass.
    for (const char* existing : {"corvane.conf", "config.db"}) {
        const CliResult refused = Init({}, "other-admin\nother-manager\n");
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_EQ(test::ReadFile(install_ + "/corvane.conf"), conf);
        EXPECT_EQ(test::ReadFile(install_ + "/config.db"), db);
        // Either file alone is enough to refuse.
        fs::rename(install_ + "/" + existing, dir_ / existing);
        EXPECT_NE(Init({}, "other-admin\nother-manager\n").status, 0) << existing;
        fs::rename(dir_ / existing, install_ + "/" + existing);
    }

    const CliResult forced = Init({"--force"}, "other-admin\nother-manager\n");
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(test::ReadFile(install_ + "/corvane.conf"), conf); // fresh pass phrases
    TAppSettings settings;
    LoadFrom(install_, settings);
    EXPECT_EQ(settings.AdminPassword.Get(), "other-admin");
}

TEST_F(InitCommand, KeysFromAnotherInstallationAreShared) {
    ASSERT_EQ(Init({"--manual-address", "https://intranet.example/corvane"}).status, 0);
    InstallationSettings first;
    std::string error;
    // The first installation's pass phrases are read back for comparison with the copy.
    ASSERT_TRUE(LoadInstallationFile(install_ + "/corvane.conf", first, error)) << error;

    const std::string second = dir_ / "second";
    fs::create_directories(second);
    const CliResult result = Run({"init", "--install-dir", second, "--data-location", dir_ / "vault2", "--keys-from",
                                  install_ + "/corvane.conf"},
                                 "admin-two\nmanager-two\n");
    ASSERT_EQ(result.status, 0) << result.err;
    InstallationSettings copied;
    ASSERT_TRUE(LoadInstallationFile(second + "/corvane.conf", copied, error)) << error;
    // All three pass phrases match, and the manual address came along too, though the second init
    // was not given one.
    EXPECT_EQ(copied.HeaderPassPhrase, first.HeaderPassPhrase);
    EXPECT_EQ(copied.IndexPassPhrase, first.IndexPassPhrase);
    EXPECT_EQ(copied.SettingsPassPhrase, first.SettingsPassPhrase);
    EXPECT_EQ(copied.ManualAddress, "https://intranet.example/corvane");

    // Re-installing over itself with its own keys keeps them.
    const CliResult again = Run({"init", "--install-dir", second, "--data-location", dir_ / "vault2", "--force",
                                 "--keys-from", second + "/corvane.conf", "--manual-address", "https://m.example/"},
                                "admin-two\nmanager-two\n");
    ASSERT_EQ(again.status, 0) << again.err;
    ASSERT_TRUE(LoadInstallationFile(second + "/corvane.conf", copied, error)) << error;
    // The settings pass phrase survives even though --force replaces the file it is read from; the
    // given --manual-address replaces the copied one.
    EXPECT_EQ(copied.SettingsPassPhrase, first.SettingsPassPhrase);
    EXPECT_EQ(copied.ManualAddress, "https://m.example/");
}

TEST_F(InitCommand, BadInputIsRefusedClearlyAndWritesNothing) {
    test::WriteFile(dir_ / "a-file", "x");
    // Each case gives the arguments, the standard input and a text that the error must contain.
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string error;
    } cases[] = {
        {{"init"}, "admin-secret\nmanager-secret\n", "--data-location DIR is required"},
        {{"init", "--data-location"}, "admin-secret\nmanager-secret\n", "--data-location needs a value"},
        {{"init", "--data-location", ""}, "admin-secret\nmanager-secret\n", "--data-location DIR is required"},
        {{"init", "--data-location", dir_ / "v", "--password", "x"},
         "admin-secret\nmanager-secret\n",
         "unknown option \"--password\""},
        {{"init", "--data-location", dir_ / "v"},
         "12345\nmanager-secret\n",
         "the Administrator password must be at least 6 bytes"},
        {{"init", "--data-location", dir_ / "v"},
         "admin-secret\n 12345 \n",
         "the Data Manager password must be at least 6 bytes"},
        {{"init", "--data-location", dir_ / "v"},
         std::string(26, 'a') + "\nmanager-secret\n",
         "the Administrator password must be at most 25 characters"},
        {{"init", "--data-location", dir_ / "v"}, "admin-secret\n", "no Data Manager Password on standard input"},
        {{"init", "--data-location", dir_ / "v"}, "", "no Administrator Password on standard input"},
        {{"init", "--data-location", dir_ / "a-file"}, "admin-secret\nmanager-secret\n", "is not a folder"},
        {{"init", "--data-location", dir_ / "v", "--keys-from", dir_ / "missing.conf"},
         "admin-secret\nmanager-secret\n",
         "missing.conf"},
        {{"init", "--data-location", dir_ / std::string(260, 'L')},
         "admin-secret\nmanager-secret\n",
         "longer than 213 bytes"},
        {{"init", "--data-location", dir_ / "v", "--install-dir", dir_ / "nowhere"},
         "admin-secret\nmanager-secret\n",
         "does not exist"},
        {{"init", "--data-location", dir_ / "v", "--install-dir"},
         "admin-secret\nmanager-secret\n",
         "--install-dir needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Cases with their own --install-dir keep it; the rest get install_ right after "init", so
        // the checks below can see that nothing reached it.
        const bool ownInstallDir = std::find(args.begin(), args.end(), "--install-dir") != args.end();
        if (!ownInstallDir) {
            args.insert(args.begin() + 1, {"--install-dir", install_});
        }
        const CliResult result = Run(args, c.input);
        EXPECT_NE(result.status, 0) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << "expected: " << c.error << "\ngot: " << result.err;
        // Errors must quote neither password, not even " 12345 ". Its blanks are trimmed, leaving
        // 5 bytes, one short of the 6 required.
        EXPECT_EQ(result.err.find("secret"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("12345"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(install_ + "/corvane.conf")) << c.error;
        EXPECT_FALSE(fs::exists(install_ + "/config.db")) << c.error;
        // The data location folder must not have been created either.
        EXPECT_FALSE(fs::exists(dir_ / "v")) << c.error;
    }
}

TEST_F(InitCommand, BlanksAroundPasswordsAreNotStored) {
    // Blanks, the tab and the carriage return around each line are trimmed, while the blank inside
    // a password stays.
    ASSERT_EQ(Init({}, "  admin pass  \r\n\tmanager pass\n").status, 0);
    TAppSettings settings;
    LoadFrom(install_, settings);
    EXPECT_EQ(settings.AdminPassword.Get(), "admin pass");
    EXPECT_EQ(settings.DataManagerPassword.Get(), "manager pass");
}

TEST_F(InitCommand, OnATerminalEachPasswordIsAskedTwiceWithoutEcho) {
    test::TerminalChild child({"init", "--install-dir", install_, "--data-location", dir_ / "vault"});
    ASSERT_TRUE(child.Started());
    // Each pair is a text to wait for on the child's terminal and the reply to type; an empty
    // reply only waits for the text.
    const bool answered = child.Answer({
        {"Administrator Password: ", "admin-secret\n"},
        {"Confirm Administrator Password: ", "admin-typo\n"},
        {"The two entries differ", ""},
        {"Administrator Password: ", "admin-secret\n"},
        {"Confirm Administrator Password: ", "admin-secret\n"},
        {"Data Manager Password: ", "manager-secret\n"},
        {"Confirm Data Manager Password: ", "manager-secret\n"},
        {"Corvane is installed", ""},
    });
    // Finish is called before ASSERT_TRUE so that it still runs when the exchange broke off, since
    // the ASSERT would return first.
    const int status = child.Finish();
    ASSERT_TRUE(answered);
    EXPECT_EQ(status, 0) << child.Shown();
    // The terminal must show neither the passwords nor the mistyped confirmation, so nothing typed
    // was echoed.
    EXPECT_EQ(child.Shown().find("secret"), std::string::npos) << child.Shown();
    EXPECT_EQ(child.Shown().find("typo"), std::string::npos) << child.Shown();

    TAppSettings settings;
    LoadFrom(install_, settings);
    EXPECT_EQ(settings.AdminPassword.Get(), "admin-secret");
    EXPECT_EQ(settings.DataManagerPassword.Get(), "manager-secret");
}

TEST_F(InitCommand, OnATerminalAPasswordThatBreaksTheRulesIsAskedAgain) {
    test::TerminalChild child({"init", "--install-dir", install_, "--data-location", dir_ / "vault"});
    ASSERT_TRUE(child.Started());
    // A too-short and then a too-long password are each refused and asked for again, and the third
    // try succeeds.
    const bool answered = child.Answer({
        {"Administrator Password: ", "12345\n"},
        {"Confirm Administrator Password: ", "12345\n"},
        {"at least 6 bytes", ""},
        {"Administrator Password: ", std::string(26, 'a') + "\n"},
        {"Confirm Administrator Password: ", std::string(26, 'a') + "\n"},
        {"at most 25 characters", ""},
        {"Administrator Password: ", "admin-secret\n"},
        {"Confirm Administrator Password: ", "admin-secret\n"},
        {"Data Manager Password: ", "manager-secret\n"},
        {"Confirm Data Manager Password: ", "manager-secret\n"},
        {"Corvane is installed", ""},
    });
    const int status = child.Finish();
    ASSERT_TRUE(answered);
    EXPECT_EQ(status, 0) << child.Shown();
    TAppSettings settings;
    LoadFrom(install_, settings);
    EXPECT_EQ(settings.AdminPassword.Get(), "admin-secret");
}

TEST_F(InitCommand, OnATerminalTheThirdBadPasswordEndsItWithNothingWritten) {
    test::TerminalChild child({"init", "--install-dir", install_, "--data-location", dir_ / "vault"});
    ASSERT_TRUE(child.Started());
    std::vector<std::pair<std::string, std::string>> exchange;
    // Three attempts with a password that trims to 5 bytes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        exchange.push_back({"Administrator Password: ", " 12345 \n"});
        exchange.push_back({"Confirm Administrator Password: ", " 12345 \n"});
        exchange.push_back({"at least 6 bytes", ""});
    }
    const bool answered = child.Answer(exchange);
    const int status = child.Finish();
    ASSERT_TRUE(answered);
    // The third refusal ends the run with 1 before the Data Manager password is asked, and none of
    // the three paths is written.
    EXPECT_EQ(status, 1) << child.Shown();
    EXPECT_EQ(child.Shown().find("Data Manager"), std::string::npos) << child.Shown();
    EXPECT_FALSE(fs::exists(install_ + "/corvane.conf"));
    EXPECT_FALSE(fs::exists(install_ + "/config.db"));
    EXPECT_FALSE(fs::exists(dir_ / "vault"));
}

TEST_F(InitCommand, AutostartAndFileManagerEntriesNameTheInstalledProgram) {
    InstallDesktopProgram(install_);
    const CliResult result = Init({"--autostart", "--file-manager"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Entries name the desktop program by the canonical path of the install folder.
    const std::string exe = fs::canonical(install_).string() + "/corvane";

    const std::string autostart = test::ReadFile(dir_ / "config-home/autostart/corvane.desktop");
    // The Exec line holds the quoted program path followed by a fixed argument; the file must also
    // pass the desktop entry validator.
    EXPECT_NE(autostart.find("\nExec=\"" + exe + "\" -cbunmejqzxlmkn64\n"), std::string::npos) << autostart;
    EXPECT_EQ(test::RunProgram({"desktop-file-validate", dir_ / "config-home/autostart/corvane.desktop"}), 0);

    const ShellEntryPaths paths = GetShellEntryPaths();
    // The two file-manager entries pass %f, the selected file, after the quoted path, while the
    // script holds the path in single quotes.
    EXPECT_NE(test::ReadFile(paths.DesktopEntry).find("\nExec=\"" + exe + "\" %f\n"), std::string::npos);
    EXPECT_NE(test::ReadFile(paths.ServiceMenu).find("\nExec=\"" + exe + "\" %f\n"), std::string::npos);
    EXPECT_NE(test::ReadFile(paths.NautilusScript).find("exe='" + exe + "'\n"), std::string::npos);

    // An autostart entry of the user's own stays unless --force is given.
    test::WriteFile(dir_ / "config-home/autostart/corvane.desktop", "[Desktop Entry]\nHidden=true\n");
    const std::string other = dir_ / "other";
    InstallDesktopProgram(other);
    const CliResult kept = Run({"init", "--install-dir", other, "--data-location", dir_ / "vault", "--autostart"},
                               "admin-secret\nmanager-secret\n");
    EXPECT_EQ(kept.status, 0) << kept.err;
    // Without --force, the user's own file is left byte for byte, and init still succeeds.
    EXPECT_EQ(test::ReadFile(dir_ / "config-home/autostart/corvane.desktop"), "[Desktop Entry]\nHidden=true\n");
}

// corvane-cli as a user runs it: a copy in a folder of its own, started as a
// program, so that it finds its installation without --install-dir.
class InstalledCli : public InitCommand {
protected:
    void SetUp() override {
        InitCommand::SetUp();
        // corvane-cli is looked for in the folder of the running test program.
        const std::string built = fs::path(ExecutablePath()).parent_path() / "corvane-cli";
        if (!fs::exists(built)) {
            GTEST_SKIP() << "corvane-cli is not built beside the tests";
        }
        bin_ = dir_ / "bin";
        fs::create_directories(bin_);
        // Only the copy in bin_ is run and frozen, so the tests never change the folder the CLI
        // was built in.
        fs::copy_file(built, bin_ + "/corvane-cli");
    }

    // Runs the copy with input on its standard input.
    CliResult RunCopy(const std::vector<std::string>& args, const std::string& input) {
        // Input goes through a file, so the child reads a real standard input that ends.
        test::WriteFile(dir_ / "input", input);
        const pid_t child = ::fork();
        if (child == 0) {
            // In the child, standard input comes from the file, and output and errors go to files
            // that the parent reads after the wait.
            const int in = ::open((dir_ / "input").c_str(), O_RDONLY);
            const int out = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::vector<std::string> all = {bin_ + "/corvane-cli"};
            all.insert(all.end(), args.begin(), args.end());
            // execv needs non-const char pointers. They point into all, which lives until the
            // exec, and the list ends with nullptr.
            std::vector<char*> argv;
            for (std::string& arg : all) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            // Any failed open, redirect or exec ends the child with 127 through _exit, so the
            // child never runs on into the rest of the test.
            if (in >= 0 && out >= 0 && err >= 0 && ::dup2(in, 0) == 0 && ::dup2(out, 1) == 1 && ::dup2(err, 2) == 2) {
                ::execv(argv[0], argv.data());
            }
            ::_exit(127);
        }
        int status = -1;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        // A child that did not exit normally gives status -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFile(dir_ / "out"),
                test::ReadFile(dir_ / "err")};
    }

    std::string bin_;
};

TEST_F(InstalledCli, InitWithoutInstallDirWritesBesideTheProgramOnlyWhereItMay) {
    const std::string passwords = "admin-secret\nmanager-secret\n";
    const std::string user = dir_ / "config-home/corvane";
    {
        // The program's folder may not be written, not even by root: the
        // installation goes to the user's folder, made private.
        const test::ScopedInodeFlags immutable(bin_, FS_IMMUTABLE_FL);
        if (!immutable.Set()) {
            GTEST_SKIP() << "the file system does not take the immutable flag here";
        }
        const CliResult init = RunCopy({"init", "--data-location", dir_ / "vault"}, passwords);
        ASSERT_EQ(init.status, 0) << init.err;
        // The output names the user's folder under XDG_CONFIG_HOME as the place of the
        // installation.
        EXPECT_NE(init.out.find("installed in " + user + "/"), std::string::npos) << init.out;
        EXPECT_EQ(Mode(user), 0700u);
        EXPECT_EQ(Mode(user + "/corvane.conf"), 0600u);
        EXPECT_TRUE(fs::exists(user + "/config.db"));
        EXPECT_FALSE(fs::exists(bin_ + "/corvane.conf"));
        // Found again without any option; a second init refuses to replace it.
        EXPECT_EQ(RunCopy({"list"}, "manager-secret\n").status, 0);
        const CliResult again = RunCopy({"init", "--data-location", dir_ / "vault"}, passwords);
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find(user + "/corvane.conf already exists"), std::string::npos) << again.err;
    }

    // A folder of the user's own: a portable installation beside the program,
    // which from then on wins over the user's folder.
    const CliResult portable = RunCopy({"init", "--data-location", dir_ / "vault2"}, passwords);
    ASSERT_EQ(portable.status, 0) << portable.err;
    EXPECT_TRUE(fs::exists(bin_ + "/corvane.conf"));
    EXPECT_TRUE(fs::exists(bin_ + "/config.db"));
    const CliResult settings = RunCopy({"settings"}, "admin-secret\n");
    ASSERT_EQ(settings.status, 0) << settings.err;
    // The settings shown come from bin_'s installation, whose data location is vault2.
    EXPECT_NE(settings.out.find(fs::canonical(dir_ / "vault2").string()), std::string::npos) << settings.out;
}

TEST_F(InstalledCli, AMissingInstallationIsNamedWithWhereItLookedAndHowToCreateIt) {
    // With no installation in either place, list fails with status 1.
    const CliResult result = RunCopy({"list"}, "manager-secret\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("beside the program in " + bin_ + "/"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(dir_ / "config-home/corvane/"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("corvane-cli init --data-location"), std::string::npos) << result.err;
    // Looking for an installation must not create the user's config folder.
    EXPECT_FALSE(fs::exists(dir_ / "config-home"));
}

TEST_F(InstalledCli, EntriesForADesktopProgramThatIsNotThereAreRefused) {
    // Neither the install folder nor the folder of corvane-cli has a desktop
    // program that can be run.
    const std::string exe = bin_ + "/corvane";
    // Each case gives the option and how exe is prepared before the run: absent, a folder, or a
    // file that cannot be run.
    const struct {
        std::string option;
        std::function<void()> prepare;
    } cases[] = {
        {"--autostart", [] {}},
        {"--file-manager", [] {}},
        {"--autostart", [&] { fs::create_directories(exe); }},
        {"--file-manager", [&] { test::WriteFile(exe, "#!/bin/sh\n"); }}, // not executable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        c.prepare();
        const CliResult result =
            RunCopy({"init", "--install-dir", install_, "--data-location", dir_ / "vault", c.option},
                    "admin-secret\nmanager-secret\n");
        EXPECT_EQ(result.status, 1);
        // The message names the path beside corvane-cli and the option that needed it.
        EXPECT_NE(result.err.find(exe + " is missing or cannot be run"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.option), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(install_ + "/corvane.conf"));
        EXPECT_FALSE(fs::exists(install_ + "/config.db"));
        EXPECT_FALSE(fs::exists(dir_ / "vault"));
        // Nothing is written anywhere, not even the desktop folders under the XDG homes.
        EXPECT_FALSE(fs::exists(dir_ / "config-home"));
        EXPECT_FALSE(fs::exists(dir_ / "data-home"));
        // exe is removed after each case, so the next one starts without it.
        fs::remove_all(exe);
    }
}

TEST_F(InstalledCli, TheFileManagerEntryForADesktopProgramThatIsNotThereIsRefused) {
    // init without entry options needs no desktop program and succeeds.
    ASSERT_EQ(RunCopy({"init", "--install-dir", install_, "--data-location", dir_ / "vault"},
                      "admin-secret\nmanager-secret\n")
                  .status,
              0);
    // Adding the entry later is refused for the same missing program, and nothing lands under
    // data-home.
    const CliResult result = RunCopy({"file-manager", "--install-dir", install_, "--add"}, "admin-secret\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(bin_ + "/corvane is missing or cannot be run"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "data-home"));
}

TEST_F(InitCommand, EntriesStartTheProgramBesideTheCliWithAnInstallationKeptElsewhere) {
    // The desktop program beside corvane-cli (here: beside the tests) starts
    // with the installation it would not find by itself.
    const std::string exe = fs::path(ExecutablePath()).parent_path() / "corvane";
    if (!fs::exists(exe)) {
        GTEST_SKIP() << "the desktop program is not built beside the tests";
    }
    const CliResult result = Init({"--autostart", "--file-manager"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string install = fs::canonical(install_).string();
    const std::string autostart = test::ReadFile(dir_ / "config-home/autostart/corvane.desktop");
    // Here the Exec line also carries --install-dir and the canonical installation path, both
    // quoted, before the fixed argument.
    EXPECT_NE(autostart.find("\nExec=\"" + exe + "\" --install-dir \"" + install + "\" -cbunmejqzxlmkn64\n"),
              std::string::npos)
        << autostart;
    EXPECT_EQ(test::RunProgram({"desktop-file-validate", dir_ / "config-home/autostart/corvane.desktop"}), 0);
    const ShellEntryPaths paths = GetShellEntryPaths();
    EXPECT_NE(test::ReadFile(paths.DesktopEntry).find("\nExec=\"" + exe + "\" --install-dir \"" + install + "\" %f\n"),
              std::string::npos)
        << test::ReadFile(paths.DesktopEntry);
}

// The file-manager entry on its own, for an installation that exists.
class FileManagerCommand : public InitCommand {
protected:
    void SetUp() override {
        // Each test starts from an installation that has a runnable desktop program. conf_ and db_
        // keep both files' contents so later checks can show that commands left them alone.
        InitCommand::SetUp();
        InstallDesktopProgram(install_);
        ASSERT_EQ(Init({}).status, 0);
        conf_ = test::ReadFile(install_ + "/corvane.conf");
        db_ = test::ReadFile(install_ + "/config.db");
    }

    CliResult Cli(std::vector<std::string> args, const std::string& input = "admin-secret\n") {
        // --install-dir goes right after the command name, and the default input is the
        // Administrator password.
        args.insert(args.begin() + 1, {"--install-dir", install_});
        return Run(args, input);
    }

    // EntryExists needs all three entry files and EntryGone needs none; with only some present,
    // both return false.
    bool EntryExists() const {
        const ShellEntryPaths paths = GetShellEntryPaths();
        return fs::exists(paths.DesktopEntry) && fs::exists(paths.ServiceMenu) && fs::exists(paths.NautilusScript);
    }
    bool EntryGone() const {
        const ShellEntryPaths paths = GetShellEntryPaths();
        return !fs::exists(paths.DesktopEntry) && !fs::exists(paths.ServiceMenu) && !fs::exists(paths.NautilusScript);
    }
    void ExpectKeysUntouched() const {
        EXPECT_EQ(test::ReadFile(install_ + "/corvane.conf"), conf_);
        EXPECT_EQ(test::ReadFile(install_ + "/config.db"), db_);
        // No .old copy may appear, which shows the files were not replaced, even with the same
        // content.
        EXPECT_FALSE(fs::exists(install_ + "/corvane.conf.old"));
    }

    std::string conf_;
    std::string db_;
};

TEST_F(FileManagerCommand, AddsAndRemovesTheEntryWithoutTouchingTheKeys) {
    const CliResult added = Cli({"file-manager", "--add"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(EntryExists());
    const std::string exe = fs::canonical(install_).string() + "/corvane";
    EXPECT_NE(test::ReadFile(GetShellEntryPaths().DesktopEntry).find("\nExec=\"" + exe + "\" %f\n"), std::string::npos);
    ExpectKeysUntouched();

    const CliResult removed = Cli({"file-manager", "--remove"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_TRUE(EntryGone());
    // The applications folder under data-home must be gone too, not left empty.
    EXPECT_FALSE(fs::exists(dir_ / "data-home/applications"));
    ExpectKeysUntouched();
}

TEST_F(FileManagerCommand, InitOnTheInstallationIsStillRefusedAndNamesTheCommand) {
    // init over an existing installation is refused even when only the entry is wanted, and the
    // refusal points to file-manager --add.
    const CliResult refused = Init({"--file-manager"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("corvane-cli file-manager --add"), std::string::npos) << refused.err;
    EXPECT_TRUE(EntryGone());
    ExpectKeysUntouched();
}

TEST_F(FileManagerCommand, RefusalsWriteNothing) {
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string says;
    } cases[] = {
        {{"file-manager"}, "admin-secret\n", 2, "either --add or --remove"},
        {{"file-manager", "--add", "--remove"}, "admin-secret\n", 2, "either --add or --remove"},
        {{"file-manager", "--added"}, "admin-secret\n", 2, "--added"},
        {{"file-manager", "--add"}, "wrong-secret\n", 1, ""},
    };
    // Usage errors end with 2 and a wrong password with 1. The last case's text is empty, and
    // find("") returns 0, so its text check always passes.
    for (const auto& c : cases) {
        const CliResult result = Cli(c.args, c.input);
        // c.args.back() names the case in failure messages.
        EXPECT_EQ(result.status, c.status) << c.args.back() << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_TRUE(EntryGone()) << c.args.back();
    }
    ExpectKeysUntouched();
}

TEST_F(FileManagerCommand, StealthBringsBackOnlyAnEntryThatWasThere) {
    // Runs first with an entry and then without. Each pass removes the entry at its end, so the
    // second pass starts with none.
    for (const bool hadEntry : {true, false}) {
        SCOPED_TRACE(hadEntry ? "with an entry" : "without an entry");
        if (hadEntry) {
            ASSERT_EQ(Cli({"file-manager", "--add"}).status, 0);
        }
        // Turning stealth on takes the entry away.
        const CliResult on = Cli({"settings", "set", "StealthMode", "on"});
        ASSERT_EQ(on.status, 0) << on.err;
        EXPECT_TRUE(EntryGone());
        // While stealth is on, adding the entry would show the program.
        const CliResult add = Cli({"file-manager", "--add"});
        EXPECT_EQ(add.status, 1);
        EXPECT_NE(add.err.find("stealth mode is on"), std::string::npos) << add.err;
        EXPECT_TRUE(EntryGone());

        const CliResult off = Cli({"settings", "set", "StealthMode", "off"});
        ASSERT_EQ(off.status, 0) << off.err;
        // Turning stealth off brings the entry back only in the pass that had one.
        EXPECT_EQ(EntryExists(), hadEntry);
        EXPECT_EQ(EntryGone(), !hadEntry);
        ASSERT_EQ(Cli({"file-manager", "--remove"}).status, 0);
    }
}

TEST_F(FileManagerCommand, AnotherInstallationsEntryIsLeftAndNamed) {
    const std::string other = dir_ / "other";
    InstallDesktopProgram(other);
    // The other installation is made with its entry, so the shared entry paths now name the other
    // program.
    ASSERT_EQ(Run({"init", "--install-dir", other, "--data-location", dir_ / "vault2", "--file-manager"},
                  "admin-other\nmanager-other\n")
                  .status,
              0);
    const std::string desktop = test::ReadFile(GetShellEntryPaths().DesktopEntry);

    for (const char* option : {"--remove", "--add"}) {
        const CliResult result = Cli({"file-manager", option});
        // Removing exits 0 and adding exits 1. Both warn and leave the other installation's entry
        // byte for byte.
        EXPECT_EQ(result.status, std::string(option) == "--add" ? 1 : 0) << option << ": " << result.err;
        EXPECT_NE(result.err.find("belongs to another installation"), std::string::npos) << result.err;
        EXPECT_EQ(test::ReadFile(GetShellEntryPaths().DesktopEntry), desktop) << option;
    }
    // Stealth on in this installation leaves the other's entry too.
    ASSERT_EQ(Cli({"settings", "set", "StealthMode", "on"}).status, 0);
    // Stealth on here removes only this installation's own entry, so the other's stays.
    EXPECT_TRUE(EntryExists());
    EXPECT_EQ(test::ReadFile(GetShellEntryPaths().DesktopEntry), desktop);
}

TEST_F(InitCommand, ForceKeepsEveryReplacedInstallation) {
    ASSERT_EQ(Init({}).status, 0);
    const std::string conf1 = test::ReadFile(install_ + "/corvane.conf");
    const std::string db1 = test::ReadFile(install_ + "/config.db");

    const CliResult second = Init({"--force"}, "admin-two\nmanager-two\n");
    ASSERT_EQ(second.status, 0) << second.err;
    // The first --force keeps the replaced pair as corvane.conf.old and config.db.old, and says
    // so.
    EXPECT_NE(second.out.find("corvane.conf.old"), std::string::npos) << second.out;
    const std::string conf2 = test::ReadFile(install_ + "/corvane.conf");
    const std::string db2 = test::ReadFile(install_ + "/config.db");

    // An earlier copy is never overwritten: the next one gets a number.
    const CliResult third = Init({"--force"}, "admin-three\nmanager-three\n");
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find("corvane.conf.old.1"), std::string::npos) << third.out;

    // Each kept copy holds what was replaced at that step and stays readable by its owner only.
    const std::pair<std::string, std::string> kept[] = {
        {"corvane.conf.old", conf1}, {"config.db.old", db1}, {"corvane.conf.old.1", conf2}, {"config.db.old.1", db2}};
    for (const auto& [name, content] : kept) {
        EXPECT_EQ(test::ReadFile(install_ + "/" + name), content) << name;
        EXPECT_EQ(Mode(install_ + "/" + name), 0600u) << name;
    }
    TAppSettings settings;
    LoadFrom(install_, settings);
    EXPECT_EQ(settings.AdminPassword.Get(), "admin-three");

    // A copy taken by either name blocks that number for both, so a pair stays
    // a pair.
    fs::remove(install_ + "/corvane.conf.old.1");
    ASSERT_EQ(Init({"--force"}, "admin-four\nmanager-four\n").status, 0);
    EXPECT_EQ(test::ReadFile(install_ + "/config.db.old.1"), db2);
    EXPECT_TRUE(fs::exists(install_ + "/corvane.conf.old.2"));
    EXPECT_TRUE(fs::exists(install_ + "/config.db.old.2"));
}

TEST_F(InitCommand, ADataLocationIsTakenOnlyWhenEveryContainerPathFitsTheIndex) {
    // The base is canonical so that lengths are counted on the path as init stores it.
    const std::string base = fs::canonical(dir_.Path()).string();
    // ofLength(n) gives a path of exactly n bytes: base, a slash, then n - base.size() - 1
    // letters. For example, a 20-byte base and n = 214 give 193 letters.
    auto ofLength = [&](std::size_t length) { return base + "/" + std::string(length - base.size() - 1, 'L'); };
    fs::create_directories(ofLength(214));
    // One there already, one init would make.
    const std::string cases[] = {ofLength(214), ofLength(215) + "/"};
    for (const std::string& location : cases) {
        SCOPED_TRACE(location.size());
        const CliResult refused =
            Run({"init", "--install-dir", install_, "--data-location", location}, "admin-secret\nmanager-secret\n");
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("longer than 213 bytes"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(install_ + "/corvane.conf"));
        EXPECT_FALSE(fs::exists(install_ + "/config.db"));
    }
    // The refused 215-byte location was not created.
    EXPECT_FALSE(fs::exists(ofLength(215)));

    const CliResult taken =
        Run({"init", "--install-dir", install_, "--data-location", ofLength(213)}, "admin-secret\nmanager-secret\n");
    ASSERT_EQ(taken.status, 0) << taken.err;
    TAppSettings settings;
    LoadFrom(install_, settings);
    EXPECT_EQ(settings.DataLocation.Get(), ofLength(213));
}

TEST_F(InitCommand, HelpNamesEveryOption) {
    const CliResult result = Run({"init", "--help"}, "");
    EXPECT_EQ(result.status, 0);
    for (const char* option : {"--data-location", "--keys-from", "--manual-address", "--force", "--autostart",
                               "--file-manager", "--install-dir"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    // --help writes no installation.
    EXPECT_FALSE(fs::exists(install_ + "/corvane.conf"));
}

TEST_F(InitCommand, HelpTellsHowToAddTheFileManagerEntryLater) {
    // Each case lists texts its help must contain; together they tell where the file-manager entry
    // can be added later.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> says;
    } cases[] = {
        {{"--help"}, {"file-manager  add or remove the file-manager entry"}},
        {{"init", "--help"}, {"corvane-cli file-manager"}},
        {{"file-manager", "--help"}, {"--add", "--remove", "keys and settings of the\ninstallation stay"}},
    };
    for (const auto& c : cases) {
        const CliResult result = Run(c.args, "");
        // c.args.front() names the case in failure messages.
        EXPECT_EQ(result.status, 0) << c.args.front();
        for (const std::string& text : c.says) {
            EXPECT_NE(result.out.find(text), std::string::npos) << text << " in\n" << result.out;
        }
    }
}

TEST(InstallDirOption, IsTakenOutWhereverItStands) {
    // Each case gives the arguments, whether TakeInstallDir accepts them, the folder it should
    // return and the arguments it should leave.
    const struct {
        std::vector<std::string> args;
        bool ok;
        std::string folder;
        std::vector<std::string> rest;
    } cases[] = {
        {{"init", "--force"}, true, "", {"init", "--force"}},
        {{"--install-dir", "/opt/c", "init", "--force"}, true, "/opt/c", {"init", "--force"}},
        {{"init", "--install-dir=/opt/c d", "--force"}, true, "/opt/c d", {"init", "--force"}},
        {{"init", "--install-dir", "/a", "--install-dir", "/b"}, false, "", {}},
        {{"init", "--install-dir="}, false, "", {}},
        {{"init", "--install-dir"}, false, "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        std::string folder;
        std::string error;
        // The option is taken out before or after the command name, with its value as the next
        // argument or after "=", and a value with a blank stays whole. Giving it twice, an empty
        // value after "=", or no value at all is an error naming the option. Without the option,
        // the folder is empty and the arguments are unchanged.
        EXPECT_EQ(TakeInstallDir(args, folder, error), c.ok) << c.args.size();
        if (c.ok) {
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(args, c.rest);
        } else {
            EXPECT_NE(error.find("--install-dir"), std::string::npos) << error;
        }
    }
}

} // namespace
} // namespace corvane
