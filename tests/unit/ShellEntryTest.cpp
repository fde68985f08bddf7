/*
 * Tests the shell entries that offer the program on a folder: a desktop entry, a KDE service menu
 * and a Nautilus script under the XDG data home. The ShellEntry fixture points HOME and
 * XDG_DATA_HOME into a temporary folder, reads the entry paths once in SetUp and resets the
 * program folder in TearDown. The tests expect registration to leave any file already in place
 * untouched. They expect unregistering, hiding and restoring to act only on entries tied to this
 * installation, either by an X-Corvane-Installation key or, in older entries, by the program path.
 * NautilusScript runs the generated script in a child process and decodes the arguments a
 * recording program received.
 */
#include "store/ShellEntry.h"

#include "StoreTestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

class ShellEntry : public ::testing::Test {
protected:
    // Both variables are set before GetShellEntryPaths reads them; PathsFollowTheDataHome changes
    // one and calls it again to see the new paths.
    void SetUp() override {
        env_.Set("HOME", dir_ / "home");
        env_.Set("XDG_DATA_HOME", dir_ / "data");
        paths_ = GetShellEntryPaths();
        // Tests that need an installation name it; the others make entries
        // for none, as a program does that has not found one.
        install_ = dir_ / "install";
        fs::create_directories(install_);
    }
    // Resets the program folder to an empty value, so a setting made by one test is not seen by
    // the next.
    void TearDown() override { SetProgramFolder({}); }

    // A fixed order: present-path lists are built in this order and compared with
    // ForeignShellEntries, so the order matters.
    std::vector<std::string> AllPaths() const {
        return {paths_.DesktopEntry, paths_.ServiceMenu, paths_.NautilusScript};
    }

    // Looks only at the owner's execute bit; a failed stat counts as not executable.
    static bool IsExecutable(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
    }

    test::TempDir dir_;
    test::ScopedEnvironment env_;
    ShellEntryPaths paths_;
    std::string install_;
};

TEST_F(ShellEntry, PathsFollowTheDataHome) {
    EXPECT_EQ(paths_.DesktopEntry, dir_ / "data/applications/corvane-protect.desktop");
    EXPECT_EQ(paths_.ServiceMenu, dir_ / "data/kio/servicemenus/corvane-protect.desktop");
    EXPECT_EQ(paths_.NautilusScript, dir_ / "data/nautilus/scripts/Corvane");

    // A relative or missing value falls back to ~/.local/share.
    for (const char* value : {"relative/data", ""}) {
        env_.Set("XDG_DATA_HOME", value);
        EXPECT_EQ(GetShellEntryPaths().NautilusScript, dir_ / "home/.local/share/nautilus/scripts/Corvane") << value;
    }
}

TEST_F(ShellEntry, RegisterCreatesTheThreeFormsForFolders) {
    // A blank in the path shows that Exec quotes the whole program path.
    ASSERT_TRUE(RegisterShellEntry("/opt/corvane 1/corvane"));

    const std::string desktop = test::ReadFile(paths_.DesktopEntry);
    EXPECT_NE(desktop.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nName=Corvane\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nMimeType=inode/directory;\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nExec=\"/opt/corvane 1/corvane\" %f\n"), std::string::npos);

    const std::string menu = test::ReadFile(paths_.ServiceMenu);
    EXPECT_NE(menu.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(menu.find("\nMimeType=inode/directory;\n"), std::string::npos);
    EXPECT_NE(menu.find("\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin,inode/directory\n"), std::string::npos);
    EXPECT_NE(menu.find("\nActions=CorvaneProtect;\n"), std::string::npos);
    EXPECT_NE(menu.find("\n[Desktop Action CorvaneProtect]\nName=Corvane\nExec=\"/opt/corvane 1/corvane\" %f\n"),
              std::string::npos);
    // Only the service menu and the script are checked for the execute bit, not the desktop entry.
    EXPECT_TRUE(IsExecutable(paths_.ServiceMenu));

    // rfind from position 0 yields 0 only when the script starts with the shebang line.
    EXPECT_EQ(test::ReadFile(paths_.NautilusScript).rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_TRUE(IsExecutable(paths_.NautilusScript));
}

TEST_F(ShellEntry, AnExistingEntryIsNeverChanged) {
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Corvane\nExec=\"/usr/bin/other\" %f\n";
    // The desktop entry and script already exist; only the missing service menu is written, and a
    // later registration leaves that one alone too.
    test::WriteFile(paths_.DesktopEntry, foreign);
    test::WriteFile(paths_.NautilusScript, "#!/bin/sh\nexec /usr/bin/other \"$@\"\n");

    EXPECT_TRUE(RegisterShellEntry("/opt/corvane/corvane"));
    EXPECT_EQ(test::ReadFile(paths_.DesktopEntry), foreign);
    EXPECT_EQ(test::ReadFile(paths_.NautilusScript), "#!/bin/sh\nexec /usr/bin/other \"$@\"\n");
    EXPECT_NE(test::ReadFile(paths_.ServiceMenu).find("/opt/corvane/corvane"), std::string::npos);

    // A second registration with another path changes nothing either.
    const std::string menu = test::ReadFile(paths_.ServiceMenu);
    EXPECT_TRUE(RegisterShellEntry("/elsewhere/corvane"));
    EXPECT_EQ(test::ReadFile(paths_.ServiceMenu), menu);
}

TEST_F(ShellEntry, UnregisterRemovesEntriesAndOnlyFoldersLeftEmpty) {
    ASSERT_TRUE(RegisterShellEntry("/opt/corvane/corvane"));
    // Another program's file in the shared scripts folder keeps that folder, while the
    // applications and servicemenus folders emptied by unregistering are removed.
    test::WriteFile(dir_ / "data/nautilus/scripts/Someone else's script", "#!/bin/sh\n");

    EXPECT_TRUE(UnregisterShellEntry());
    EXPECT_FALSE(fs::exists(paths_.DesktopEntry));
    EXPECT_FALSE(fs::exists(paths_.ServiceMenu));
    EXPECT_FALSE(fs::exists(paths_.NautilusScript));
    EXPECT_FALSE(fs::exists(dir_ / "data/applications"));
    EXPECT_FALSE(fs::exists(dir_ / "data/kio/servicemenus"));
    EXPECT_TRUE(fs::exists(dir_ / "data/nautilus/scripts/Someone else's script"));
}

TEST_F(ShellEntry, UnregisterWithoutTheEntryRemovesNothingNotEvenItsFolder) {
    fs::create_directories(dir_ / "data/applications");
    fs::create_directories(dir_ / "data/kio/servicemenus");
    ASSERT_TRUE(RegisterShellEntry("/opt/corvane/corvane"));
    fs::remove(paths_.DesktopEntry);
    fs::remove(paths_.ServiceMenu);

    // Only the script remains of the three; it goes with its emptied folder, yet the call reports
    // false, and the empty folders that held no entry stay.
    EXPECT_FALSE(UnregisterShellEntry());
    EXPECT_TRUE(fs::exists(dir_ / "data/applications"));
    EXPECT_TRUE(fs::exists(dir_ / "data/kio/servicemenus"));
    // The one entry that was there went, with its folder now empty.
    EXPECT_FALSE(fs::exists(dir_ / "data/nautilus/scripts"));
}

TEST(DesktopExec, PathIsQuotedAndEscapedForTheExecKey) {
    // Traced escaping: the path goes in double quotes; a quote, dollar or backtick gets a
    // backslash that is itself doubled; a backslash becomes four; % becomes %%; a line end becomes
    // backslash and n. E.g. /opt/$HOME/corvane gives "/opt/\\$HOME/corvane".
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/opt/corvane/corvane", R"("/opt/corvane/corvane")"},
        {"/opt/my apps/corvane", R"("/opt/my apps/corvane")"},
        {R"(/opt/say "hi"/corvane)", R"("/opt/say \\"hi\\"/corvane")"},
        {"/opt/$HOME/corvane", R"("/opt/\\$HOME/corvane")"},
        {"/opt/`id`/corvane", R"("/opt/\\`id\\`/corvane")"},
        {R"(/opt/back\slash/corvane)", R"("/opt/back\\\\slash/corvane")"},
        {"/opt/100%f/corvane", R"("/opt/100%%f/corvane")"},
        {"/opt/two\nlines/corvane", R"("/opt/two\nlines/corvane")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopExecArgument(c.path), c.exec) << c.path;
    }
}

TEST_F(ShellEntry, DesktopEntryPassesTheFreedesktopValidatorWithAnAwkwardPath) {
    // Every awkward character in one path; desktop-file-validate must be installed and exit with 0
    // on the written entry.
    ASSERT_TRUE(RegisterShellEntry("/opt/say \"hi\" $HOME `x` back\\slash 100%/corvane"));
    EXPECT_EQ(test::RunProgram({"desktop-file-validate", paths_.DesktopEntry}), 0)
        << test::ReadFile(paths_.DesktopEntry);
}

TEST_F(ShellEntry, TheKdeServiceMenuPassesTheFreedesktopValidator) {
    // An install folder with a line end in it, too: the owner key stays one line.
    for (const std::string& folder : {install_, install_ + "/odd \"name\"\nwith a line end"}) {
        // Each folder is registered, both files validated, then unregistered, so the second pass
        // starts with no entries and registers afresh.
        fs::create_directories(folder);
        SetInstallFolder(folder);
        ASSERT_TRUE(RegisterShellEntry("/opt/say \"hi\" $HOME back\\slash 100%/corvane"));
        EXPECT_EQ(test::RunProgram({"desktop-file-validate", paths_.ServiceMenu}), 0)
            << test::ReadFile(paths_.ServiceMenu);
        EXPECT_EQ(test::RunProgram({"desktop-file-validate", paths_.DesktopEntry}), 0)
            << test::ReadFile(paths_.DesktopEntry);
        // Unregistering must still treat these as this installation's entries for the folder name
        // holding quotes and a line end.
        EXPECT_TRUE(UnregisterShellEntry()) << folder;
    }
}

TEST_F(ShellEntry, EachFormNamesItsInstallation) {
    SetInstallFolder(install_);
    ASSERT_TRUE(RegisterShellEntry("/opt/corvane/corvane"));
    // The owner line is a key in both desktop-format files and a # comment line in the script.
    const std::string owner = "X-Corvane-Installation=" + install_ + "\n";
    EXPECT_NE(test::ReadFile(paths_.DesktopEntry).find("\n" + owner), std::string::npos);
    EXPECT_NE(test::ReadFile(paths_.ServiceMenu).find("\n" + owner), std::string::npos);
    EXPECT_NE(test::ReadFile(paths_.NautilusScript).find("\n# " + owner), std::string::npos);
    EXPECT_TRUE(HasShellEntry());
    EXPECT_TRUE(ForeignShellEntries().empty());
}

// The entry texts before entries named their installation, for the program
// at exe that finds its installation by itself.
std::string FormerDesktopEntry(const std::string& exe) {
    // Neither former text has an X-Corvane-Installation key, so only the Exec path can tie it to
    // an installation.
    return "[Desktop Entry]\nType=Application\nName=Corvane\nComment=Protect this folder with Corvane\nExec=\"" + exe +
           "\" %f\nMimeType=inode/directory;\nNoDisplay=true\nTerminal=false\n";
}
std::string FormerServiceMenu(const std::string& exe) {
    return "[Desktop Entry]\nType=Service\nName=Corvane\nMimeType=inode/directory;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin,inode/directory\nX-KDE-Priority=TopLevel\n"
           "Actions=CorvaneProtect;\n\n[Desktop Action CorvaneProtect]\nName=Corvane\nExec=\"" +
           exe + "\" %f\n";
}

TEST_F(ShellEntry, OnlyThisInstallationsEntriesAreRemoved) {
    // The program beside the install folder finds it by itself, as a portable
    // installation's does, so that former entries name no install folder.
    const std::string exe = install_ + "/corvane";
    test::WriteFile(exe, "#!/bin/sh\n");
    fs::permissions(exe, fs::perms::owner_all);
    test::WriteFile(install_ + "/corvane.conf", "");
    // The folder holds the program and corvane.conf; DesktopProgramPath must then give exe, the
    // path that former entries are matched against.
    LocateInstallation({}, install_ + "/");
    ASSERT_EQ(DesktopProgramPath(), exe);
    const std::string other = dir_ / "other";
    fs::create_directories(other);

    // Each case makes entries a different way; removed says whether they count as this
    // installation's, which decides HasShellEntry, ForeignShellEntries and whether unregistering
    // deletes them.
    const struct {
        const char* what;
        std::function<void()> make;
        bool removed;
    } cases[] = {
        {"made by this installation", [&] { ASSERT_TRUE(RegisterShellEntry(exe)); }, true},
        {"made by another installation",
         [&] {
             // Registering under the other folder and switching back leaves entries that name
             // another installation.
             SetInstallFolder(other);
             ASSERT_TRUE(RegisterShellEntry(exe));
             SetInstallFolder(install_);
         },
         false},
        {"made before entries named their installation, for this program",
         [&] {
             test::WriteFile(paths_.DesktopEntry, FormerDesktopEntry(exe));
             test::WriteFile(paths_.ServiceMenu, FormerServiceMenu(exe));
         },
         true},
        {"made before entries named their installation, for another program",
         [&] {
             test::WriteFile(paths_.DesktopEntry, FormerDesktopEntry("/usr/bin/corvane"));
             test::WriteFile(paths_.ServiceMenu, FormerServiceMenu("/usr/bin/corvane"));
         },
         false},
        {"written by hand", [&] { test::WriteFile(paths_.DesktopEntry, "[Desktop Entry]\nName=Corvane\n"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::vector<std::string> present;
        for (const std::string& path : AllPaths()) {
            if (fs::exists(path)) {
                present.push_back(path);
            }
        }
        // Each case must make at least one entry, or the checks below would prove nothing.
        ASSERT_FALSE(present.empty());
        EXPECT_EQ(HasShellEntry(), c.removed);
        EXPECT_EQ(ForeignShellEntries(), c.removed ? std::vector<std::string>{} : present);
        (void)UnregisterShellEntry();
        // The unregister result is ignored; the files left show what it deleted, and each is
        // removed before the next case.
        for (const std::string& path : present) {
            EXPECT_EQ(fs::exists(path), !c.removed) << path;
            fs::remove(path);
        }
    }
}

TEST_F(ShellEntry, StealthHidesAndRestoresOnlyThisInstallationsEntry) {
    const std::string exe = "/opt/corvane/corvane";
    const std::string other = dir_ / "other";
    fs::create_directories(other);
    const struct {
        const char* what;
        bool thisHadOne;
        bool otherHadOne;
    } cases[] = {
        {"this installation has the entry", true, false},
        {"another installation has the entry", false, true},
        {"no installation has one", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the other-installation case registers under the other folder; hiding and restoring
        // then run as this installation.
        SetInstallFolder(c.otherHadOne ? other : install_);
        if (c.thisHadOne || c.otherHadOne) {
            ASSERT_TRUE(RegisterShellEntry(exe));
        }
        SetInstallFolder(install_);
        std::map<std::string, std::string> before;
        for (const std::string& path : AllPaths()) {
            if (fs::exists(path)) {
                before[path] = test::ReadFile(path);
            }
        }

        // Stealth on.
        EXPECT_TRUE(HideShellEntry());
        // After hiding, this installation shows no entry; ShellEntryIsHidden is true only when
        // there was one to hide, and another installation's files stay.
        EXPECT_FALSE(HasShellEntry());
        EXPECT_EQ(ShellEntryIsHidden(), c.thisHadOne);
        for (const std::string& path : AllPaths()) {
            EXPECT_EQ(fs::exists(path), c.otherHadOne) << path;
        }

        // Stealth off: back as it was, and never an entry that was not there.
        EXPECT_TRUE(RestoreShellEntry(exe));
        EXPECT_FALSE(ShellEntryIsHidden());
        // Each path must be back as before, byte for byte, or absent if it was absent; it is then
        // deleted so the next case starts empty.
        for (const std::string& path : AllPaths()) {
            ASSERT_EQ(fs::exists(path), before.count(path) == 1) << path;
            if (fs::exists(path)) {
                EXPECT_EQ(test::ReadFile(path), before[path]) << path;
            }
            fs::remove(path);
        }
    }
}

TEST(ShellQuoteText, NothingInsideIsSpecial) {
    // The whole text goes in single quotes and an inner quote becomes '\'' (close, escaped quote,
    // reopen); dollars, backticks, double quotes and line ends pass as they are.
    EXPECT_EQ(ShellQuote("plain"), "'plain'");
    EXPECT_EQ(ShellQuote("it's"), R"('it'\''s')");
    EXPECT_EQ(ShellQuote("$(rm -rf /) `x` \"y\"\n"), "'$(rm -rf /) `x` \"y\"\n'");
}

// Each call of the recording program: its arguments.
std::vector<std::vector<std::string>> ReadCalls(const std::string& record) {
    // The record is NUL-ended fields; each call is its argument count followed by that many
    // arguments, e.g. "1\0/a\0" gives one call with /a. Text after the last NUL is dropped.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(record.substr(start, end - start));
    }
    std::vector<std::vector<std::string>> calls;
    for (std::size_t i = 0; i < fields.size();) {
        const std::size_t count = std::stoul(fields[i++]);
        calls.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(i),
                           fields.begin() + static_cast<std::ptrdiff_t>(i + count));
        i += count;
    }
    return calls;
}

class NautilusScript : public ShellEntry {
protected:
    void SetUp() override {
        ShellEntry::SetUp();
        // A stand-in for the program that records how it was called; its own
        // path needs quoting too.
        program_ = dir_ / "bin dir/it's \"corvane\" $HOME";
        // Appends $# and then each argument, each ended by a NUL, to the file named by
        // CORVANE_TEST_RECORD, so arguments holding line ends or quotes decode intact.
        test::WriteFile(program_, "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> \"$CORVANE_TEST_RECORD\"\n");
        fs::permissions(program_, fs::perms::owner_all);
        // Registration writes the Nautilus script that this test then runs.
        ASSERT_TRUE(RegisterShellEntry(program_));
        shown_ = dir_ / "shown folder";
        fs::create_directories(shown_);
    }

    // Runs the script as Nautilus does: in the folder shown, with the selection
    // as arguments and in the environment.
    std::vector<std::vector<std::string>> Run(const std::vector<std::string>& args, const std::string& selectedPaths) {
        const std::string record = dir_ / "record";
        // Removed first so that only this run's calls are read.
        fs::remove(record);
        const pid_t child = ::fork();
        // The child sets the environment, changes to the shown folder and replaces itself with the
        // script; exit code 127 marks a failed chdir or exec, which the exit-status check below
        // reports.
        if (child == 0) {
            ::setenv("CORVANE_TEST_RECORD", record.c_str(), 1);
            ::setenv("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", selectedPaths.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(paths_.NautilusScript.c_str())};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            if (::chdir(shown_.c_str()) == 0) {
                ::execv(argv[0], argv.data());
            }
            ::_exit(127);
        }
        int status = -1;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return ReadCalls(test::ReadFile(record));
    }

    std::string program_;
    std::string shown_;
};

TEST_F(NautilusScript, EachSelectedFolderReachesTheProgramAsOneWholeArgument) {
    const std::vector<std::string> names = {
        "with blanks", "say \"hi\"", "it's", "cost $HOME `id` $(id)", "two\nlines", "-blcfotfhi18", "back\\slash",
    };
    std::vector<std::string> args = names;
    args.push_back("/absolute/place");
    // Relative names are joined to the shown folder and an absolute one passes unchanged; the path
    // list is not used when arguments are given, and a name starting with - still arrives as a
    // path.
    const auto calls = Run(args, "ignored\n");

    // One call per selected folder, each with exactly one argument.
    ASSERT_EQ(calls.size(), names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(calls[i], std::vector<std::string>{shown_ + "/" + names[i]}) << names[i];
    }
    EXPECT_EQ(calls.back(), std::vector<std::string>{"/absolute/place"});
}

TEST_F(NautilusScript, WithoutArgumentsThePathListServes) {
    // Without arguments the script takes one path per line from the environment list, passing
    // blanks, dollars and quotes through as written; an empty list makes no call.
    const auto calls = Run({}, "/first folder\n/costs $HOME 'q'\n");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"/first folder"});
    EXPECT_EQ(calls[1], std::vector<std::string>{"/costs $HOME 'q'"});
    EXPECT_TRUE(Run({}, "").empty());
}

} // namespace
} // namespace corvane
