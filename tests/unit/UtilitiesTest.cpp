/*
 * Tests for the system utilities: size and date formatting under chosen locales and time zones,
 * GUID text, path quoting and separators, existence, file names, free space, file versions, access
 * checks and ending other instances of a program. Locale-dependent tests point LOCPATH at a locale
 * that TestLocale compiles once per process, then set LC_ALL to it through ScopedEnv. The access
 * tests fork a child that drops to the nobody user. The instance tests spawn copies of /bin/sleep
 * and a probe program under a shared name, then read their exit statuses with waitpid.
 */
#include "system/Utilities.h"

#include "SystemTestSupport.h"
#include "TestSupport.h"
#include "Version.h"
#include "system/Path.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed unchanged to every program that Spawn starts.
extern char** environ;

namespace fs = std::filesystem;

namespace corvane {
namespace {

// Used both as the user id and as the group id that AsNobody switches to and that the ownership
// cases chown to.
constexpr uid_t kNobody = 65534;

// A locale of the tests' own, compiled into a temporary folder once per
// process so that no system locale needs to be installed: the decimal comma
// and the German date format. Empty when localedef cannot build it.
class TestLocale {
public:
    // The name localedef writes the compiled locale under, inside the temporary folder, and the
    // value the tests give LC_ALL.
    static constexpr const char* kName = "xx_TEST.UTF-8";

    // Built on first use and kept to the end of the process, so localedef runs at most once,
    // however many tests ask.
    static const std::string& Path() {
        static TestLocale instance;
        return instance.path_;
    }

private:
    // dir_ is declared before path_, so the folder already exists when this body writes the source
    // into it.
    TestLocale() {
        // The numeric category gives a comma as the decimal point and a period between groups of
        // three digits.
        std::string source = "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\n"
                             "END LC_NUMERIC\n";
        // These categories copy POSIX, so character classes and collation stay those of the C
        // locale.
        for (const char* category : {"CTYPE", "COLLATE", "MONETARY", "MESSAGES"}) {
            source += std::string("LC_") + category + "\ncopy \"POSIX\"\nEND LC_" + category + "\n";
        }
        // Dates and the rest come from de_DE, which must be installed for localedef to copy them;
        // the German date order checked below comes from here.
        for (const char* category :
             {"TIME", "PAPER", "NAME", "ADDRESS", "TELEPHONE", "MEASUREMENT", "IDENTIFICATION"}) {
            source += std::string("LC_") + category + "\ncopy \"de_DE\"\nEND LC_" + category + "\n";
        }
        test::WriteFile(dir_ / "source", source);
        // The TempDir operator/ yields UTF-8 text, so the paths can go straight into the shell
        // command; all output is discarded and only the exit status counts.
        const std::string command =
            "localedef -i '" + (dir_ / "source") + "' -f UTF-8 '" + (dir_ / kName) + "' >/dev/null 2>&1";
        // On failure path_ stays empty, which the locale tests treat as a reason to fail with a
        // hint instead of testing.
        if (std::system(command.c_str()) == 0) {
            path_ = dir_.Path().string();
        }
    }

    test::TempDir dir_;
    std::string path_;
};

// A count turns into the next unit only once it is more than 1024 of the smaller one, so 1024 is
// still "1024 Bytes" and 1048576 is "1024 KB". At most two decimals are kept, with trailing zeros
// dropped: 1075 / 1024 = 1.0498 becomes "1.05", 1126 / 1024 = 1.0996 becomes "1.1". INT64_MAX is
// one byte short of 8 EB and rounds to 8. A negative count stays in bytes.
TEST(FormatSizeText, PicksTheLargestUnitTheCountExceeds) {
    const test::ScopedEnv locale("LC_ALL", "C");
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 Bytes"},
        {1, "1 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1024 Bytes"},
        {1025, "1 KB"},
        {1536, "1.5 KB"},
        {1075, "1.05 KB"},
        {1126, "1.1 KB"},
        {2047, "2 KB"}, // 1.999 rounds up
        {1048576, "1024 KB"},
        {1048577, "1 MB"},
        {1073741824, "1024 MB"},
        {1073741825, "1 GB"},
        {1099511627776LL * 3 / 2, "1.5 TB"},
        {INT64_MAX, "8 EB"},
        {-5, "-5 Bytes"},
    };
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(FormatSizeText(count), text) << count;
    }
}

// 1536 is the "1.5 KB" case above, now printed with the locale's comma; "1 MB" holds no separator
// at all.
TEST(FormatSizeText, UsesTheDecimalSeparatorOfTheUsersLocale) {
    const std::string& locales = TestLocale::Path();
    ASSERT_FALSE(locales.empty()) << "localedef cannot build a test locale (package locales missing?)";
    const test::ScopedEnv path("LOCPATH", locales);
    const test::ScopedEnv locale("LC_ALL", TestLocale::kName);
    EXPECT_EQ(FormatSizeText(1536), "1,5 KB");
    EXPECT_EQ(FormatSizeText(1075), "1,05 KB");
    EXPECT_EQ(FormatSizeText(1048577), "1 MB");
}

// The pattern demands upper-case hex, the version digit 4 and a variant digit of 8, 9, A or B, in
// braces: 36 characters plus 2 braces gives 38. Putting all 64 into a set checks that no two are
// the same.
TEST(NewGuidText, IsAFreshVersion4GuidInBraceForm) {
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string guid = NewGuidText();
        EXPECT_EQ(guid.size(), 38u);
        EXPECT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 64u);
}

// A quote is removed only when the text both starts and ends with one and is at least two
// characters long, so a lone quote stays as it is. Only the outermost pair goes, leaving the inner
// quotes of the last case in place.
TEST(UnquotePath, RemovesOnlyAnEnclosingPair) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"/home/a b\"", "/home/a b"},
        {"/home/a b", "/home/a b"},
        {"\"/home/a", "\"/home/a"},
        {"/home/a\"", "/home/a\""},
        {"\"\"", ""},
        {"\"", "\""},
        {"", ""},
        {"\"\"x\"\"", "\"x\""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(UnquotePath(text), expected) << text;
    }
}

// Only "/" counts as already present: a path ending in a backslash still gets a "/" added.
TEST(AddTrailingSeparator, AppendsTheSeparatorOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "/"}, {"/", "/"}, {"/data", "/data/"}, {"/data/", "/data/"}, {"C:\\data\\", "C:\\data\\/"}};
    for (const auto& [path, expected] : cases) {
        std::string changed = path;
        AddTrailingSeparator(changed);
        EXPECT_EQ(changed, expected) << path;
    }
}

// Both functions look at the entry itself and not at what a link points to, so a link to a folder
// is not a folder, and its own name is returned. A trailing slash, the root and the empty text
// give neither a folder nor a name. A fifo counts as a file for its name.
TEST(ExistenceAndNames, LookAtTheEntryItself) {
    test::TempDir dir;
    fs::create_directory(dir / "Ordner");
    test::WriteFile(dir / "Datei.txt", "x");
    fs::create_directory_symlink(dir / "Ordner", dir / "link-to-folder");
    fs::create_symlink(dir / "Datei.txt", dir / "link-to-file");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string Path;
        bool Folder;
        std::string FileName;
    };
    const Case cases[] = {
        {dir / "Ordner", true, ""},
        {dir / "Ordner/", false, ""},
        {dir / "Datei.txt", false, "Datei.txt"},
        {dir / "link-to-folder", false, "link-to-folder"},
        {dir / "link-to-file", false, "link-to-file"},
        {dir / "fifo", false, "fifo"},
        {dir / "missing", false, ""},
        {"/", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsExistingFolder(c.Path), c.Folder) << c.Path;
        EXPECT_EQ(GetExistingFileName(c.Path), c.FileName) << c.Path;
    }
}

// Free space may change while the test runs, so the answer only needs to be within 1% of the
// statvfs figure plus 1 MiB. A file's path is answered for the file system that holds it.
TEST(AvailableBytes, IsWhatTheUserMayWriteOnThatFileSystem) {
    test::TempDir dir;
    test::WriteFile(dir / "file", "x");
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &fs), 0);
    const auto expected = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
    for (const std::string& path : {dir.Path().string(), dir / "file"}) {
        const std::int64_t free = AvailableBytes(path);
        EXPECT_GT(free, 0) << path;
        EXPECT_NEAR(static_cast<double>(free), expected, expected * 0.01 + 1048576) << path;
    }
    EXPECT_EQ(AvailableBytes(dir / "missing"), 0);
    EXPECT_EQ(AvailableBytes(""), 0);
}

// A fixture whose TZ is UTC for every test, with files whose modification times are set to the
// second.
class FileDateText : public ::testing::Test {
protected:
    // A file last written at the given UTC time.
    std::string FileAt(int year, int month, int day, int hour, int minute, int second) {
        // Fields not set here stay zero, and timegm reads the fields as UTC, without regard to TZ.
        std::tm time{};
        time.tm_year = year - 1900;
        time.tm_mon = month - 1;
        time.tm_mday = day;
        time.tm_hour = hour;
        time.tm_min = minute;
        time.tm_sec = second;
        const std::string path = dir_ / ("file-" + std::to_string(++count_));
        test::WriteFile(path, "x");
        // The first entry sets the access time and the second the modification time, 999999999 ns
        // past the second, so the tests show that the date text cuts off the fraction instead of
        // rounding it up.
        const timespec times[2] = {{::timegm(&time), 0}, {::timegm(&time), 999'999'999}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    // Members are destroyed in reverse order: zone_ puts TZ back first, then this reloads the zone
    // data, so later tests do not keep UTC.
    struct ZoneReload {
        ~ZoneReload() { ::tzset(); }
    } reload_; // runs after zone_ has put TZ back
    test::TempDir dir_;
    int count_ = 0;
    test::ScopedEnv zone_{"TZ", "UTC"};
};

// Seconds are shown in even steps of two, so 9 becomes 08. When the time comes out as midnight,
// only the date is printed.
TEST_F(FileDateText, IsShortDateAndTimeAtTwoSecondResolution) {
    const test::ScopedEnv locale("LC_ALL", "C");
    ::tzset();
    EXPECT_EQ(GetFileDateText(FileAt(2023, 4, 5, 6, 7, 9)), "04/05/23 06:07:08");
    EXPECT_EQ(GetFileDateText(FileAt(2023, 4, 5, 18, 7, 8)), "04/05/23 18:07:08");
    EXPECT_EQ(GetFileDateText(FileAt(2023, 12, 31, 0, 0, 0)), "12/31/23");
    // One second past midnight falls back to midnight.
    EXPECT_EQ(GetFileDateText(FileAt(2024, 1, 1, 0, 0, 1)), "01/01/24");
}

// CET-1 in the POSIX TZ form is one hour ahead of UTC, so 06:07 UTC is printed as 07:07. The
// day-first date with a four-digit year comes from the locale's de_DE time category.
TEST_F(FileDateText, FollowsTheTimeZoneAndTheUsersLocale) {
    const std::string& locales = TestLocale::Path();
    ASSERT_FALSE(locales.empty()) << "localedef cannot build a test locale (package locales missing?)";
    const test::ScopedEnv path("LOCPATH", locales);
    const test::ScopedEnv locale("LC_ALL", TestLocale::kName);
    const test::ScopedEnv zone("TZ", "CET-1");
    ::tzset();
    EXPECT_EQ(GetFileDateText(FileAt(2023, 4, 5, 6, 7, 9)), "05.04.2023 07:07:08");
}

// The throwing form fails both for a missing path and for a folder. The form that returns a bool
// reports failure instead and leaves the output text as it was.
TEST_F(FileDateText, RaisesForWhatCannotBeOpened) {
    EXPECT_THROW((void)GetFileDateText(dir_ / "missing"), std::system_error);
    EXPECT_THROW((void)GetFileDateText(dir_.Path().string()), std::system_error);
    std::string text = "unchanged";
    EXPECT_FALSE(GetFileDateText(dir_ / "missing", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(GetFileDateText(FileAt(2020, 2, 29, 12, 0, 0), text));
    EXPECT_NE(text, "unchanged");
}

// Only the running test program reports the build's version, with Build 0; other executables and
// missing paths give false and leave the passed version untouched, as its text shows. Each of the
// four fields is printed in full, up to 65535.
TEST(FileVersion, IsTheBuildsVersionForTheRunningExecutableOnly) {
    FileVersion version;
    ASSERT_TRUE(GetFileVersion("/proc/self/exe", version));
    EXPECT_EQ(version.Major, CORVANE_VERSION_MAJOR);
    EXPECT_EQ(version.Minor, CORVANE_VERSION_MINOR);
    EXPECT_EQ(version.Release, CORVANE_VERSION_PATCH);
    EXPECT_EQ(version.Build, 0);
    EXPECT_EQ(VersionText(version), std::string(CORVANE_VERSION_TEXT) + ".0");

    FileVersion other{7, 8, 9, 10};
    EXPECT_FALSE(GetFileVersion("/bin/sh", other));
    EXPECT_FALSE(GetFileVersion("/nonexistent/corvane", other));
    EXPECT_EQ(VersionText(other), "7.8.9.10");
    EXPECT_EQ(VersionText({65535, 0, 1, 65535}), "65535.0.1.65535");
}

// Runs check in a child that gave up root for the unprivileged user nobody;
// its answer, or nothing when the child could not change its user.
std::optional<bool> AsNobody(const std::function<bool()>& check) {
    // _exit skips atexit handlers and stream flushing, so the child does not run the parent's test
    // framework cleanup. Exit codes: 1 true, 0 false, 2 failed to change user.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Supplementary groups and the group id must be dropped while still root; after setuid the
        // child could no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        ::_exit(check() ? 1 : 0);
    }
    int status = 0;
    // Any other result, including a signal or exit code 2, means the child's answer is not known.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 1;
}

// A missing entry, one below a missing folder, and the empty text are refused for every kind of
// access.
TEST(HasAccess, IsFalseForAMissingPath) {
    test::TempDir dir;
    for (const Access mask : {Access::Read, Access::Write, Access::Execute}) {
        EXPECT_FALSE(HasAccess(dir / "missing", mask));
        EXPECT_FALSE(HasAccess(dir / "missing/deeper", mask));
        EXPECT_FALSE(HasAccess("", mask));
    }
}

// Each case is checked as root, which passes every one, and then as nobody in a child process.
TEST(HasAccess, IsTheKernelsAnswerForTheCurrentUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to check as another user";
    }
    test::TempDir dir;
    // The test folder must be searchable by others, or nobody could reach any entry in it.
    fs::permissions(dir.Path(), fs::perms(0755));

    struct Case {
        std::string Name;
        bool Folder;
        mode_t Mode;
        bool OwnedByNobody;
        Access Mask;
        // Rows with the same name share one entry: it is made by the first and reused by the next,
        // which is why both rows must give the same mode.
        bool Nobody; // what nobody gets; root gets every one of these
    };
    // 0733 lets others write and search but not list; 0766 lets them write but not search, which
    // refuses writing; 0555 keeps even the owner nobody from writing.
    const Case cases[] = {
        {"writable-for-others", true, 0777, false, Access::Write, true},
        {"read-only-for-others", true, 0755, false, Access::Write, false},
        {"read-only-for-others", true, 0755, false, Access::Read, true},
        {"drop-box", true, 0733, false, Access::Write, true},
        {"drop-box", true, 0733, false, Access::Read, false},
        {"no-search", true, 0766, false, Access::Write, false}, // writing an entry needs search too
        {"owned-by-nobody", true, 0700, true, Access::Write, true},
        {"owned-read-only", true, 0555, true, Access::Write, false},
        {"file-read-only-for-others", false, 0644, false, Access::Read, true},
        {"file-read-only-for-others", false, 0644, false, Access::Write, false},
        {"file-private", false, 0600, false, Access::Read, false},
        {"file-shared", false, 0666, false, Access::Write, true},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.Name;
        if (!fs::exists(path)) {
            if (c.Folder) {
                fs::create_directory(path);
            } else {
                test::WriteFile(path, "x");
            }
            ASSERT_EQ(::chmod(path.c_str(), c.Mode), 0);
            if (c.OwnedByNobody) {
                ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
            }
        }
        EXPECT_TRUE(HasAccess(path, c.Mask)) << c.Name << " as root";
        const std::optional<bool> answer = AsNobody([&] { return HasAccess(path, c.Mask); });
        ASSERT_TRUE(answer.has_value()) << "cannot switch to nobody";
        EXPECT_EQ(*answer, c.Nobody) << c.Name << " access " << static_cast<int>(c.Mask);
    }
}

// posix_spawn takes non-const char pointers, so argv points into local copies that live until the
// call returns. The first argument is the program's own path.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns after the exec, so the new image is what /proc shows.
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// A GUID in the name makes sure no process carries it.
TEST(TerminateOtherInstances, IsTrueWhenNoneRuns) {
    EXPECT_TRUE(TerminateOtherInstances("corvane-no-such-program-" + NewGuidText()));
}

TEST(TerminateOtherInstances, EndsOtherProcessesOfTheNameButNeverTheCaller) {
    test::TempDir dir;
    // The process id in the name keeps parallel test runs from ending each other's processes.
    const std::string name = "corvane-instance-" + std::to_string(::getpid());
    fs::create_directories(dir / "sleeper");
    fs::create_directories(dir / "caller");
    fs::copy_file("/bin/sleep", dir / ("sleeper/" + name));
    // A name that only starts with the shared one, to show that only the exact name is matched.
    fs::copy_file("/bin/sleep", dir / ("sleeper/" + name + "-other"));
    fs::copy_file(CORVANE_TERMINATE_PROBE, dir / ("caller/" + name));

    // Both sleep for 60 seconds, long enough to be still running when the caller looks for them.
    const pid_t sleeper = Spawn(dir / ("sleeper/" + name), {"60"});
    const pid_t other = Spawn(dir / ("sleeper/" + name + "-other"), {"60"});
    ASSERT_GT(sleeper, 0);
    ASSERT_GT(other, 0);

    // The caller carries the same name: it must end the sleeper and live on
    // to report true through its exit code.
    const pid_t caller = Spawn(dir / ("caller/" + name), {name});
    ASSERT_GT(caller, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "caller status " << status;

    // The sleeper must have been ended by SIGTERM, not have exited on its own.
    ASSERT_EQ(::waitpid(sleeper, &status, 0), sleeper);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "sleeper status " << status;

    // WNOHANG returns 0 while the child still runs. It is then killed and reaped, so no process is
    // left behind.
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "a process of another name was ended";
    ::kill(other, SIGKILL);
    ::waitpid(other, &status, 0);
}

} // namespace
} // namespace corvane
