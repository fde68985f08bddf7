/*
 * Tests for recognising system folders on Linux, for reading the user's documents folder, for
 * taking the folder name from a path, and for the OS name. The fixture builds its own home folder
 * inside a temporary folder and points HOME at it. It removes the XDG variables and writes a
 * user-dirs.dirs file whose desktop, documents and music entries use non-default names. Tests that
 * need the real user-area roots run in a forked child with a private mount namespace and a tmpfs
 * over each root, and the child sends its failures back through a pipe.
 */
#include "system/SystemFolders.h"

#include "SystemTestSupport.h"
#include "TestSupport.h"
#include "system/Path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// A home of its own in a temporary folder, with XDG user directories that
// differ from the defaults, so that nothing real is looked at as "the user's".
class SystemFolders : public ::testing::Test {
protected:
    // Members are initialised in declaration order: dir_, then home_ built from it, then the
    // environment guards. HOME is therefore only set once the path exists as a string, and the
    // guards are destroyed before dir_, restoring the variables first.
    SystemFolders()
        : home_(dir_ / "home"), homeEnv_("HOME", home_), configEnv_("XDG_CONFIG_HOME", std::nullopt),
          dataEnv_("XDG_DATA_HOME", std::nullopt), cacheEnv_("XDG_CACHE_HOME", std::nullopt),
          stateEnv_("XDG_STATE_HOME", std::nullopt), documentsEnv_("XDG_DOCUMENTS_DIR", std::nullopt),
          desktopEnv_("XDG_DESKTOP_DIR", std::nullopt) {}

    // Desktop is made even though it is not configured, so that a folder with the default name can
    // be shown to be ordinary.
    void SetUp() override {
        for (const char* folder : {"Eigene Dateien", "Arbeitsfläche", "Musik", ".config", ".local/share", ".cache",
                                   ".local/state", "Desktop"}) {
            fs::create_directories(home_ + "/" + folder);
        }
        WriteUserDirs("# written by xdg-user-dirs-update\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n"
                      "XDG_DOCUMENTS_DIR=\"$HOME/Eigene Dateien\"\n"
                      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    }

    void WriteUserDirs(const std::string& text) { test::WriteFile(home_ + "/.config/user-dirs.dirs", text); }

    // The path is relative to dir_, not home_. Because home_ is dir_/home, a path such as
    // "home/Pictures" still lands inside the fake home.
    std::string Folder(const std::string& relative) {
        const std::string path = dir_ / relative;
        fs::create_directories(path);
        return path;
    }

    test::TempDir dir_;
    std::string home_;
    test::ScopedEnv homeEnv_, configEnv_, dataEnv_, cacheEnv_, stateEnv_, documentsEnv_, desktopEnv_;
};

// The spellings cover trailing and doubled slashes, "." and "..", and links to /usr and to the
// configured documents folder. A plain string comparison would miss several of them, so the check
// must look at where each path resolves.
TEST_F(SystemFolders, RefusesSystemPathsInEverySpelling) {
    fs::create_directory_symlink("/usr", dir_ / "link-to-usr");
    fs::create_directory_symlink(home_ + "/Eigene Dateien", dir_ / "link-to-documents");
    const std::string cases[] = {
        "/",
        "/usr",
        "/usr/",
        "/usr//",
        "/usr/../usr",
        "/usr/./",
        "/etc",
        "/var",
        "/tmp",
        "/home",
        "/lib", // a link to /usr/lib on merged-/usr systems
        dir_ / "link-to-usr",
        home_,
        home_ + "/",
        home_ + "/Eigene Dateien",
        home_ + "/Eigene Dateien/../Eigene Dateien",
        dir_ / "link-to-documents",
        home_ + "/Arbeitsfläche",
        home_ + "/Musik",
        home_ + "/.config",
        home_ + "/.local",
        home_ + "/.local/share",
        home_ + "/.cache",
        home_ + "/.local/state",
    };
    for (const std::string& path : cases) {
        EXPECT_TRUE(IsSystemFolder(path)) << path;
    }
}

// An empty folder of its own inside parent, removed when the object goes.
class ScratchFolder {
public:
    // mkdtemp fills in the XXXXXX in place. If it fails, path_ stays empty, and the test below
    // skips empty paths.
    explicit ScratchFolder(const std::string& parent) {
        std::string pattern = parent + "/corvane-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    // rmdir only removes an empty folder; nothing is ever put inside these.
    ~ScratchFolder() {
        if (!path_.empty()) {
            ::rmdir(path_.c_str());
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The scratch folders under /var/tmp and /dev/shm show that even a freshly made, writable folder
// inside a system tree is refused.
TEST_F(SystemFolders, RefusesEverythingInsideTheSystemTrees) {
    const ScratchFolder inVarTmp("/var/tmp");
    const ScratchFolder inDevShm("/dev/shm");
    fs::create_directory_symlink("/etc/ssh", dir_ / "link-to-ssh");
    const std::string cases[] = {
        "/etc/ssh",
        "/etc/ssh/",
        "/var/lib/dpkg",
        "/usr/lib/x86_64-linux-gnu",
        "/usr/share/doc",
        "/usr/local",
        "/var/log",
        "/var/lib",
        "/boot/grub",
        "/proc/self", // resolves to /proc/<pid>
        "/sys/kernel",
        "/run/user",
        "/usr/bin/../lib",
        "/bin/..",            // /usr on merged-/usr systems, else /
        dir_ / "link-to-ssh", // a link elsewhere does not hide where it leads
        inVarTmp.Path(),
        inDevShm.Path(),
    };
    for (const std::string& path : cases) {
        // A missing path is refused anyway; only existing ones show the rule.
        if (path.empty() || !fs::is_directory(path)) {
            continue;
        }
        EXPECT_TRUE(IsSystemFolder(path)) << path;
    }
    // This guards against a passing result in which every case was skipped because the machine had
    // none of these folders.
    ASSERT_TRUE(fs::is_directory("/etc") && fs::is_directory("/var/log")) << "no system trees to look at";
}

// Runs check in a child with a private mount namespace, a tmpfs on each of
// mountPoints and HOME set to home. check returns what failed, empty when
// nothing did. Skips when the namespace or a mount is not allowed.
void InMountNamespace(const std::vector<std::string>& mountPoints, const std::string& home,
                      const std::function<std::string()>& check) {
    // The child cannot report through gtest, because its expectations would die with it. The pipe
    // carries its failure text to the parent instead.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // After unshare, / is made recursively private so that the tmpfs mounts below stay inside
        // this namespace. Exit code 77 means "not allowed" and becomes a skip in the parent.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        for (const std::string& point : mountPoints) {
            // A tmpfs over each root hides the real contents and gives an empty writable folder in
            // which the test can create subfolders.
            if (::mount("corvane-test", point.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
                ::_exit(77);
            }
        }
        ::setenv("HOME", home.c_str(), 1);
        // check runs only after the mounts and HOME are in place, so IsSystemFolder sees the
        // substituted layout.
        const std::string failures = check();
        (void)!::write(channel[1], failures.data(), failures.size());
        ::_exit(failures.empty() ? 0 : 1);
    }
    ::close(channel[1]);
    std::string failures;
    char buffer[512];
    // Reading stops at end of file, which comes only when the child exits. The parent closed its
    // own write end beforehand; without that, read would never return 0.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        failures.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    // A failing ASSERT returns from this void function, so the test body after the call still
    // runs, with the failure recorded.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no private mount namespace or tmpfs mount allowed";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << failures;
}

TEST_F(SystemFolders, UserAreaRootsAreRefusedButNotTheFoldersInside) {
    // The tmpfs mounts make the folders inside without touching the real ones;
    // running as root, /root is the home folder.
    const std::vector<std::string> roots = {"/home", "/root", "/media", "/mnt", "/opt", "/srv"};
    // Only real directories are mounted over; roots that are symlinks are left out.
    std::vector<std::string> present;
    for (const std::string& root : roots) {
        if (fs::is_directory(root) && !fs::is_symlink(root)) {
            present.push_back(root);
        }
    }
    InMountNamespace(present, "/root", [&] {
        std::string failures;
        for (const std::string& root : present) {
            const std::string inside = root + "/Projects";
            std::error_code ec;
            // The error_code overload keeps a failed creation from throwing inside the child. A
            // folder that could not be made is refused as missing and so still shows up as a
            // failure.
            fs::create_directories(inside + "/2024", ec);
            if (!IsSystemFolder(root)) {
                failures += root + " accepted; ";
            }
            for (const std::string& folder : {inside, inside + "/2024"}) {
                if (IsSystemFolder(folder)) {
                    failures += folder + " refused; ";
                }
            }
        }
        return failures;
    });
}

// IsSystemPath works from the explicit SystemPlaces given here instead of the real machine.
// Folders inside a user area are accepted even though the area lies inside the /var tree.
// /var/homework is refused because matching is by whole path component, and it is not inside
// /var/home but is inside /var. For the same reason /usrdata is not inside /usr. /tmp itself is
// refused while /tmp/work is not, as /tmp is only an exact place.
TEST(SystemPath, ALinkedUserAreaInsideATreeKeepsItsFolders) {
    // An image-based system: /home links to /var/home, /root to /var/roothome.
    SystemPlaces places;
    places.Trees = {"/usr", "/var", "/etc"};
    places.Exact = {"/", "/var/home", "/var/roothome", "/var/home/alice", "/var/home/alice/Documents", "/tmp"};
    places.UserAreas = {"/var/home", "/var/roothome"};
    struct Case {
        std::string Path;
        bool Refused;
    };
    const Case cases[] = {
        {"/", true},
        {"/var", true},
        {"/var/home", true},
        {"/var/home/alice", true},
        {"/var/home/alice/Documents", true},
        {"/var/home/alice/Projects", false},
        {"/var/home/alice/Documents/Old", false},
        {"/var/home/bob", false},
        {"/var/roothome/work", false},
        {"/var/homework", true}, // a name that only starts alike
        {"/var/homework/x", true},
        {"/var/lib/flatpak", true},
        {"/usr", true},
        {"/usr/local/share", true},
        {"/etc/ssh", true},
        {"/usrdata", false},
        {"/etcetera/x", false},
        {"/tmp", true},
        {"/tmp/work", false},
        {"/data/Projects", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSystemPath(c.Path, places), c.Refused) << c.Path;
    }
}

// Each name is refused under an arbitrary parent. Its lowercased spelling, made under a different
// parent so both folders exist side by side, is accepted, so the name match is case-sensitive.
TEST_F(SystemFolders, RefusesEveryListedNameAnywhereButNotOtherCasings) {
    for (const std::string_view name : kLinuxSystemFolderNames) {
        const std::string folder = Folder("deep/inside/" + std::string(name));
        EXPECT_TRUE(IsSystemFolder(folder)) << folder;

        std::string lower(name);
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::string other = Folder("other/" + lower);
        EXPECT_FALSE(IsSystemFolder(other)) << other;
    }
}

// The temporary folder itself is also accepted: being a temporary location does not make it a
// system place.
TEST_F(SystemFolders, AcceptsOrdinaryFolders) {
    const std::string cases[] = {
        Folder("Projects"),   Folder("Projects/2024"), Folder("users"),
        Folder("Documents"), // not the user's Documents folder here
        Folder("Links"),
        home_ + "/Desktop", // a default name, but not the configured desktop
        dir_.Path().string(),
    };
    for (const std::string& path : cases) {
        EXPECT_FALSE(IsSystemFolder(path)) << path;
    }
}

// A missing path, an empty path and a dangling link cannot be resolved, so each is refused rather
// than accepted.
TEST_F(SystemFolders, RefusesWhatCannotBeMadeCanonical) {
    EXPECT_TRUE(IsSystemFolder(dir_ / "missing"));
    EXPECT_TRUE(IsSystemFolder(""));
    fs::create_directory_symlink(dir_ / "nowhere", dir_ / "dangling");
    EXPECT_TRUE(IsSystemFolder(dir_ / "dangling"));
}

// When the file has no documents entry, XDG_DOCUMENTS_DIR supplies the folder, which is then both
// the user's documents folder and a refused place.
TEST_F(SystemFolders, RefusesTheUserDirectoriesOfTheEnvironmentWhenTheFileLacksThem) {
    const std::string elsewhere = Folder("Dokumente anderswo");
    WriteUserDirs("XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    const test::ScopedEnv documents("XDG_DOCUMENTS_DIR", elsewhere);
    EXPECT_TRUE(IsSystemFolder(elsewhere));
    EXPECT_EQ(UserDocumentsFolder(), elsewhere);
}

TEST_F(SystemFolders, SpecialFolderPlacesComeFromTheUserDirectories) {
    EXPECT_EQ(UserDocumentsFolder(), home_ + "/Eigene Dateien");
    // Exact is compared with the canonical path, since the fake home lies under a temporary folder
    // whose spelling may resolve differently.
    auto isExactPlace = [](const std::string& path) {
        const std::vector<std::string> exact = CurrentSystemPlaces().Exact;
        return std::find(exact.begin(), exact.end(), fs::canonical(path).string()) != exact.end();
    };
    for (const std::string& place : {home_ + "/Arbeitsfläche", home_ + "/Musik", home_, home_ + "/.config",
                                     home_ + "/.local/share", home_ + "/.cache"}) {
        EXPECT_TRUE(isExactPlace(place)) << place;
    }
    // Pictures has no entry: xdg-user-dir answers the home folder, so a folder
    // of the default name is an ordinary one.
    EXPECT_FALSE(IsSystemFolder(Folder("home/Pictures")));
    // A configured place counts once it is there.
    const std::string autostart = home_ + "/.config/autostart";
    // Before autostart exists it is not among the places; once it is created it is. This shows
    // that CurrentSystemPlaces looks at the folders each time it is called.
    const std::vector<std::string> before = CurrentSystemPlaces().Exact;
    EXPECT_EQ(std::find(before.begin(), before.end(), autostart), before.end());
    EXPECT_TRUE(isExactPlace(Folder("home/.config/autostart")));
}

TEST_F(SystemFolders, UserDirsFileIsReadAsTheShellReadsIt) {
    const std::string absolute = Folder("absolute place");
    struct Case {
        std::string Line;
        std::string Expected; // the Documents folder that results
    };
    // A trailing slash is dropped and leading spaces are ignored. Escaped quotes become quotes,
    // and when a line repeats the later one counts. $HOMEWORK is not taken for $HOME. A value that
    // is not an absolute path after expansion gives the home folder, and an absolute one that does
    // not exist gives kDocumentsFolderMissing.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Eigene Dateien\"", home_ + "/Eigene Dateien"},
        {"XDG_DOCUMENTS_DIR=\"${HOME}/Eigene Dateien/\"", home_ + "/Eigene Dateien"},
        {"  XDG_DOCUMENTS_DIR=\"" + absolute + "\"", absolute},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", home_ + "/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR='$HOME/Eigene Dateien'", home_}, // single quotes: no expansion, so relative
        {"XDG_DOCUMENTS_DIR=\"Eigene Dateien\"", home_},     // relative: ignored
        {"#XDG_DOCUMENTS_DIR=\"$HOME/Musik\"", home_},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Musik\"\nXDG_DOCUMENTS_DIR=\"$HOME/Eigene Dateien\"", home_ + "/Eigene Dateien"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/Musik\"", home_},
        {"XDG_DOCUMENTS_DIR=\"$HOME/not there\"", std::string(kDocumentsFolderMissing)},
    };
    // The folder with quotes in its name must exist for the escaped-quotes case to resolve to it.
    fs::create_directories(home_ + "/My \"Docs\"");
    for (const Case& c : cases) {
        WriteUserDirs(c.Line + "\n");
        EXPECT_EQ(UserDocumentsFolder(), c.Expected) << c.Line;
    }
}

// With XDG_CONFIG_HOME set, only the file in that folder is read. The folder itself becomes a
// refused place, and Eigene Dateien, configured only in the file under home, becomes ordinary.
TEST_F(SystemFolders, ConfigHomeVariableMovesTheUserDirsFile) {
    const std::string config = Folder("elsewhere-config");
    test::WriteFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Musik\"\n");
    const test::ScopedEnv variable("XDG_CONFIG_HOME", config);
    EXPECT_EQ(UserDocumentsFolder(), home_ + "/Musik");
    EXPECT_TRUE(IsSystemFolder(config));
    EXPECT_FALSE(IsSystemFolder(home_ + "/Eigene Dateien"));
}

// A name comes back only for an existing real directory named without a trailing slash. A file, a
// missing path, a link, the root and an empty path all give "".
TEST_F(SystemFolders, FolderNameIsTheLastComponentOfADirectoryOnly) {
    const std::string folder = Folder("Mein Ordner");
    test::WriteFile(dir_ / "file.txt", "x");
    fs::create_directory_symlink(folder, dir_ / "link");
    EXPECT_EQ(GetFolderName(folder), "Mein Ordner");
    EXPECT_EQ(GetFolderName(folder + "/"), "");
    EXPECT_EQ(GetFolderName("/"), "");
    EXPECT_EQ(GetFolderName(dir_ / "file.txt"), "");
    EXPECT_EQ(GetFolderName(dir_ / "missing"), "");
    EXPECT_EQ(GetFolderName(dir_ / "link"), "");
    EXPECT_EQ(GetFolderName(""), "");
}

TEST(OSVersion, TokenIsLinuxAndNameIsTheSystemsOwn) {
    EXPECT_EQ(GetOSToken(), "LINUX");
    const std::string name = GetOSVersionName();
    EXPECT_FALSE(name.empty());
    std::ifstream release("/etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.rfind("PRETTY_NAME=\"", 0) == 0 && line.back() == '"') {
            // 13 is the length of the PRETTY_NAME=" prefix, and 14 also drops the closing quote.
            // If the file is absent, only the non-empty name is checked.
            EXPECT_EQ(name, line.substr(13, line.size() - 14));
        }
    }
}

} // namespace
} // namespace corvane
