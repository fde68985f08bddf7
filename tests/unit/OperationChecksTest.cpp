#include "storage/OperationChecks.h"

#include "StoreTestSupport.h"
#include "store/AppSettings.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::Repeat;

const std::string kE = "\xC3\xA9";             // é, two bytes
const std::string kSmile = "\xF0\x9F\x99\x82"; // U+1F642, four bytes

TEST(ProtectCredentials, TheShortestCountsAsTypedTheLongestAsStored) {
    using F = CredentialField;
    const struct {
        std::string userId, password, confirm, expected;
        CredentialField field;
    } cases[] = {
        {"abcd", "pass", "pass", "", F::None},
        {"abc", "pass", "pass", "ID Length too small", F::UserId},
        // The shortest length counts the blanks as typed; the stored value is
        // trimmed.
        {" ab ", "pass", "pass", "", F::None},
        {"   ", "pass", "pass", "ID Length too small", F::UserId},
        {std::string(255, 'u'), "pass", "pass", "", F::None},
        {"  " + std::string(255, 'u') + "\t", "pass", "pass", "", F::None},
        {std::string(256, 'u'), "pass", "pass", "ID Length too long", F::UserId},
        {Repeat(kE, 128), "pass", "pass", "ID Length too long", F::UserId},
        {"abcd", "abc", "abc", "Password Length too small", F::Password},
        {"abcd", " ab ", " ab ", "", F::None},
        {"abcd", std::string(25, 'p'), std::string(25, 'p'), "", F::None},
        {"abcd", Repeat(kE, 25), Repeat(kE, 25), "", F::None},
        {"abcd", std::string(26, 'p'), std::string(26, 'p'), "Password Length too long", F::Password},
        {"abcd", Repeat(kE, 26), Repeat(kE, 26), "Password Length too long", F::Password},
        {"abcd", " pass ", "pass", "", F::None},
        {"abcd", "pass", "Pass", "Password not matched", F::Confirm},
        {"abcd", "pass", "pas", "Password not matched", F::Confirm},
        // Blanks alone would be stored as empty text, which no way in takes.
        {"    ", "pass", "pass", "ID Length too small", F::UserId},
        {" \t\t ", "pass", "pass", "ID Length too small", F::UserId},
        {"abcd", "      ", "      ", "Password Length too small", F::Password},
        // A header field ends at a zero byte; the windows type only UTF-8.
        {std::string("ab\0cd", 5), "pass", "pass", "ID holds characters that cannot be stored", F::UserId},
        {"abcd", std::string("pa\0ss", 5), std::string("pa\0ss", 5), "Password holds characters that cannot be stored",
         F::Password},
        {"ab\xff\xfe", "pass", "pass", "ID holds characters that cannot be stored", F::UserId},
        {"abcd", "pa\xc3ss", "pa\xc3ss", "Password holds characters that cannot be stored", F::Password},
        // A character beyond U+FFFF fills two places of a password field.
        {"abcd", Repeat(kSmile, 12) + "p", Repeat(kSmile, 12) + "p", "", F::None},
        {"abcd", Repeat(kSmile, 13), Repeat(kSmile, 13), "Password Length too long", F::Password},
        // In the wizard's order: the user ID first, then the password.
        {"abc", "abc", "x", "ID Length too small", F::UserId},
        {"abcd", "abc", "x", "Password Length too small", F::Password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.userId + "\" / \"" + c.password + "\"");
        const CredentialProblem problem = CheckProtectCredentials(c.userId, c.password, c.confirm);
        EXPECT_EQ(problem.Message, c.expected);
        EXPECT_EQ(problem.Field, c.field);
        EXPECT_EQ(problem.Ok(), c.expected.empty());
    }
}

TEST(ProtectCredentials, ARecoveryKeyIsLimitedAsTypedAndAsStored) {
    const struct {
        std::string key, expected;
    } cases[] = {
        {"abcd", ""},
        {"abc", "Recovery Key too small"},
        {" ab ", ""},
        {"  \t", "Recovery Key too small"},
        {std::string(255, 'k'), ""},
        {" " + std::string(255, 'k') + " ", ""},
        {std::string(256, 'k'), "Recovery Key too long"},
        {Repeat(kE, 128), "Recovery Key too long"},
        {"      ", "Recovery Key too small"},
        {std::string("key\0key", 7), "Recovery Key holds characters that cannot be stored"},
        {"key\xe9key", "Recovery Key holds characters that cannot be stored"},
        // The mark of "no key", which recovery refuses.
        {" " + std::string(NoRecoveryMarker) + " ", "Recovery Key is reserved; please choose another"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.size());
        const CredentialProblem problem = CheckRecoveryKey(c.key);
        EXPECT_EQ(problem.Message, c.expected);
        EXPECT_EQ(problem.Field, c.expected.empty() ? CredentialField::None : CredentialField::RecoveryKey);
    }
}

class FolderToProtect : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        location_ = std::filesystem::canonical(dir_.Path()).string() + "/vault";
        std::filesystem::create_directories(location_);
        settings_.DataLocation.Set(location_);
    }

    std::string location_;
    TAppSettings settings_{};
};

TEST_F(FolderToProtect, ASystemFolderHoldingTheDataLocationIsNamedASystemFolder) {
    // Only the guard is asked: nothing is protected.
    const Refusal root = CheckFolderToProtect("/", settings_);
    EXPECT_FALSE(root.Ok);
    EXPECT_EQ(root.Message, "System Folders cannot be protected");

    // An ordinary folder holding it, and the location itself, keep the data
    // location's message.
    for (const std::string& folder : {location_, std::filesystem::canonical(dir_.Path()).string()}) {
        const Refusal refusal = CheckFolderToProtect(folder, settings_);
        EXPECT_FALSE(refusal.Ok);
        EXPECT_EQ(refusal.Message, "Protected Data Location cannot be protected") << folder;
    }
}

TEST_F(FolderToProtect, AFolderHoldingTheProgramsOrTheInstallationIsRefused) {
    // The installation kept apart from the programs, as a packaged one is.
    const std::string base = std::filesystem::canonical(dir_.Path()).string();
    const std::string programs = base + "/usr/bin";
    const std::string install = base + "/home/.config/corvane";
    std::filesystem::create_directories(programs);
    std::filesystem::create_directories(install);
    SetProgramFolder(programs);
    SetInstallFolder(install);
    const struct {
        std::string folder;
        bool ok;
    } cases[] = {
        {base + "/usr", false},       {programs, false}, {base + "/home/.config", false}, {install, false},
        {base + "/home/Taxes", true},
    };
    std::filesystem::create_directories(base + "/home/Taxes");
    for (const auto& c : cases) {
        const Refusal refusal = CheckFolderToProtect(c.folder, settings_);
        EXPECT_EQ(refusal.Ok, c.ok) << c.folder;
        if (!c.ok) {
            EXPECT_EQ(refusal.Message, "Protected Data Location cannot be protected") << c.folder;
        }
    }
}

// The one rule for links, and the order of the checks each way in depends on:
// the command line refuses a final link; the windows resolve it, as their
// wizard then names the folder it leads to. Either way the folder checked is
// the folder protected. shows: what each way in makes of the outcome.
TEST_F(FolderToProtect, PreparingAProtectFollowsALinkOnlyWhereTheFolderIsShown) {
    namespace fs = std::filesystem;
    using enum RefusalReason;
    const std::string base = fs::canonical(dir_.Path()).string();
    fs::create_directories(base + "/Taxes/sub");
    test::WriteFile(base + "/notes.txt", "a file");
    fs::create_directory_symlink(base + "/Taxes", base + "/TaxLink");
    fs::create_symlink(base + "/notes.txt", base + "/NoteLink");
    fs::create_symlink(base + "/gone", base + "/Dangling");
    fs::create_directory_symlink("/usr", base + "/usr-link");
    fs::create_directory_symlink(location_, base + "/VaultLink");
    fs::create_directory_symlink(base, base + "/BaseLink");
    fs::create_directories(location_ + "/Inside");
    const std::string unset = "  ", gone = base + "/gone-vault";
    const std::string linkMessage = "is a symbolic link; links are never followed: give the folder itself";

    const struct {
        std::string path, location;
        RefusalReason cli, windows;
        std::string target;  // the folder checked, where it is one
        std::string message; // part of the message the command line prints
        std::string shows;
    } cases[] = {
        {"/Taxes", "", None, None, "/Taxes", "", "both: credentials, then Taxes is protected"},
        {"/Taxes/./sub/../", "", None, None, "/Taxes", "", "both: Taxes"},
        {"/BaseLink/Taxes", "", None, None, "/Taxes", "", "both: Taxes itself, not a path through the link"},
        {"/location/Inside", "", None, None, "/location/Inside", "", "both: a folder inside the data location"},
        {"/TaxLink", "", Link, None, "/Taxes", linkMessage, "cli: refused; windows: the wizard names Taxes"},
        {"/TaxLink/", "", Link, None, "/Taxes", linkMessage, "cli: refused; windows: the wizard names Taxes"},
        {"/notes.txt", "", NotAFolder, NotAFolder, "", "is not a folder", "cli: refused; windows: no message"},
        {"/NoteLink", "", Link, NotAFolder, "", linkMessage, "cli: refused; windows: no message"},
        {"/missing", "", Missing, Missing, "", "does not exist", "cli: refused; windows: no message"},
        {"/Dangling", "", Link, Link, "", linkMessage, "cli: refused; windows: no message"},
        {"/usr-link", "", Link, SystemFolder, "=/usr", linkMessage, "cli: refused; windows: a system folder"},
        {"/location", "", DataLocation, DataLocation, "/location", "Protected Data Location cannot be protected",
         "both: the data location's message"},
        {"/VaultLink", "", Link, DataLocation, "/location", linkMessage, "cli: refused; windows: data location"},
        {"", "", DataLocation, DataLocation, "", "Protected Data Location cannot be protected",
         "both: it holds the data location and the programs"},
        // The data location last: the drop zone leaves it to the wizard, after
        // every check of the folder itself.
        {"/Taxes", unset, DataLocationUnset, DataLocationUnset, "/Taxes", "cannot be Empty",
         "cli and direct protect: refused; drop zone: the wizard"},
        {"/Taxes", gone, DataLocationMissing, DataLocationMissing, "/Taxes", "doesn't exists anymore",
         "cli and direct protect: refused; drop zone: the wizard"},
        {"/missing", unset, Missing, Missing, "", "does not exist", "all: nothing, no wizard"},
        {"/notes.txt", gone, NotAFolder, NotAFolder, "", "is not a folder", "all: nothing, no wizard"},
    };
    // Paths below the sandbox, "/location" for the data location, "=" for a
    // path as it is.
    const auto expand = [&](const std::string& path) {
        return path.starts_with('=')           ? path.substr(1)
               : path.starts_with("/location") ? location_ + path.substr(9)
                                               : base + path;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " (" + c.shows + ")");
        TAppSettings settings = settings_;
        if (!c.location.empty()) {
            settings.DataLocation.Set(c.location);
        }
        for (const FinalLink links : {FinalLink::Refuse, FinalLink::ResolveAndShow}) {
            const bool cli = links == FinalLink::Refuse;
            SCOPED_TRACE(cli ? "command line" : "windows");
            const RefusalReason expected = cli ? c.cli : c.windows;
            ProtectTarget target;
            const Refusal refusal = PrepareProtect(expand(c.path), settings, links, target);
            EXPECT_EQ(refusal.Reason, expected);
            EXPECT_EQ(refusal.Ok, expected == None);
            if (cli) {
                EXPECT_NE(refusal.Message.find(c.message), std::string::npos) << refusal.Message;
            }
            // Beside the folder's own faults the path named is no folder.
            if (expected != Missing && expected != Link && expected != NotAFolder) {
                const std::string folder = expand(c.target);
                EXPECT_EQ(target.Folder, folder);
                EXPECT_EQ(target.FolderName, fs::path(folder).filename().string());
            }
        }
    }
}

} // namespace
} // namespace corvane
