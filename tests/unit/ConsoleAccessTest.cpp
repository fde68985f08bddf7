/*
 * Tests two checks behind the settings console. CheckDataLocation refuses a data location that is
 * empty, relative, a system folder, or the same as, inside or around the program folder or the
 * installation folder. CheckDropZoneTimeout parses the drop-zone timeout text into seconds and
 * names what is wrong with it. Each location case gives a part of the expected refusal, so the
 * case passes when the refusal contains that text.
 */
#include "store/ConsoleAccess.h"

#include "TestSupport.h"
#include "store/ProgramPaths.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The rules a data location follows, for the settings console and
// "corvane-cli settings set DataLocation" alike.
TEST(ConsoleAccess, ADataLocationLiesApartFromTheProgramAndTheSystem) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "install/sub");
    fs::create_directories(dir.Path() / "vault");
    fs::create_directories(dir.Path() / "home/.config/corvane/sub");
    fs::create_directory_symlink(dir.Path() / "install", dir.Path() / "to-install");
    // Both folders end in a slash, and the cases check that a location with or without a trailing
    // slash is compared alike.
    SetProgramFolder((dir / "install") + "/");
    // An installation kept apart from the program, as in ~/.config/corvane.
    SetInstallFolder((dir / "home/.config/corvane") + "/");
    struct Case {
        std::string location;
        std::string expected; // a part of the refusal; empty: taken
    };
    const std::vector<Case> cases = {
        {"", "Oops! Please select a folder"},
        {"vault", "not a full path"},
        {dir / "install", "is the program's folder"},
        {dir / "install/", "is the program's folder"},
        {dir / "install/sub", "lies inside the program's folder"},
        {dir / "install/../install/sub", "lies inside the program's folder"},
        {dir.Path().string(), "holds the program's folder"},
        {dir / "home/.config/corvane", "is the installation's folder"},
        {dir / "home/.config/corvane/sub", "lies inside the installation's folder"},
        {dir / "home/.config", "holds the installation's folder"},
        {"/usr", "system folder"},
        {"/", "system folder"},
        {dir / "vault", ""},
        {dir / "vault/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const std::string problem = CheckDataLocation(c.location);
        if (c.expected.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
        }
    }
    // Reset so that later tests do not start with this program folder.
    SetProgramFolder("");
}

// A full path in either form the system writes is one: with "\\" as well as
// "/" on Windows.
TEST(ConsoleAccess, ADataLocationInTheSystemsOwnFullFormIsTaken) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / test::Utf8Path("Ünï vault"));
    const std::string location = dir / "Ünï vault";
    std::string native = location;
#ifdef _WIN32
    // On Windows the same path is also tried with backslashes.
    std::replace(native.begin(), native.end(), '/', '\\');
#endif
    for (const std::string& path : {location, native}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(CheckDataLocation(path), "");
    }
    EXPECT_NE(CheckDataLocation("Ünï vault").find("not a full path"), std::string::npos);
}

TEST(ConsoleAccess, TheDropZoneTimeOutIsAWholeNumberFrom5To60) {
    struct Case {
        std::string text;
        std::string expected;
        int seconds;
        TimeoutFault fault; // what the window decides its icon by
    };
    using enum TimeoutFault;
    const std::vector<Case> cases = {
        {"5", "", 5, None},
        {" 60 ", "", 60, None},
        {"4", "Duration of Seconds ranges from 5 to 60", 0, OutOfRange},
        {"61", "Duration of Seconds ranges from 5 to 60", 0, OutOfRange},
        {"", "\"\" is not a valid integer value", 0, NotANumber},
        {"1e1", "\"1e1\" is not a valid integer value", 0, NotANumber},
        {"99999999999", "\"99999999999\" is not a valid integer value", 0, NotANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int seconds = 0;
        const TimeoutCheck check = CheckDropZoneTimeout(c.text, seconds);
        EXPECT_EQ(check.Message, c.expected);
        EXPECT_EQ(check.Fault, c.fault);
        // The seconds are checked only when the text was accepted.
        if (c.expected.empty()) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

} // namespace
} // namespace corvane
