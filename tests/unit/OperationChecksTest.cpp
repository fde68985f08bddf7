#include "storage/OperationChecks.h"

#include "StoreTestSupport.h"
#include "store/AppSettings.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace corvane {
namespace {

std::string Repeat(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

const std::string kE = "\xC3\xA9"; // é, two bytes

TEST(ProtectCredentials, AreMeasuredAsTheyWillBeStored) {
    const struct {
        std::string userId, password, confirm, expected;
    } cases[] = {
        {"abcd", "pass", "pass", ""},
        {" ab ", "pass", "pass", "ID Length too small"},
        {"      ", "pass", "pass", "ID Length too small"},
        {std::string(255, 'u'), "pass", "pass", ""},
        {"  " + std::string(255, 'u') + "\t", "pass", "pass", ""},
        {std::string(256, 'u'), "pass", "pass", "ID Length too large"},
        {Repeat(kE, 128), "pass", "pass", "ID Length too large"},
        {"abcd", "     ", "     ", "Password Length too small"},
        {"abcd", " abc ", " abc ", "Password Length too small"},
        {"abcd", std::string(25, 'p'), std::string(25, 'p'), ""},
        {"abcd", Repeat(kE, 25), Repeat(kE, 25), ""},
        {"abcd", std::string(26, 'p'), std::string(26, 'p'), "Password Length too large"},
        {"abcd", Repeat(kE, 26), Repeat(kE, 26), "Password Length too large"},
        {"abcd", " pass ", "pass", ""},
        {"abcd", "pass", "Pass", "Password not matched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.userId + "\" / \"" + c.password + "\"");
        const std::string problem = CheckProtectCredentials(c.userId, c.password, c.confirm);
        if (c.expected.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_TRUE(problem.starts_with(c.expected)) << problem;
        }
    }
}

TEST(ProtectCredentials, ARecoveryKeyIsMeasuredAsItWillBeStored) {
    const struct {
        std::string key, expected;
    } cases[] = {
        {"abcd", ""},
        {"abc", "Recovery Key too small"},
        {"        ", "Recovery Key too small"},
        {" abc\t", "Recovery Key too small"},
        {std::string(255, 'k'), ""},
        {std::string(256, 'k'), "Recovery Key too large"},
        {Repeat(kE, 200), "Recovery Key too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.size());
        const std::string problem = CheckRecoveryKey(c.key);
        if (c.expected.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_TRUE(problem.starts_with(c.expected)) << problem;
        }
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

} // namespace
} // namespace corvane
