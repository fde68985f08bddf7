#include "store/Manual.h"

#include "StoreTestSupport.h"
#include "system/Executable.h"
#include "system/Path.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace corvane {
namespace {

TEST(Manual, HelpOpensTheShippedManualUnlessTheInstallationNamesAnother) {
    const struct {
        std::string address;
        std::string opened;
    } cases[] = {
        {"", "/opt/corvane/share/corvane/manual/index.html"},
        {" \t", "/opt/corvane/share/corvane/manual/index.html"},
        {"https://corvane.example.org/manual", "/opt/corvane/share/corvane/manual/index.html"},
        {"https://intranet.example/corvane", "https://intranet.example/corvane"},
        {"https://corvane.example.org/manual/other", "https://corvane.example.org/manual/other"},
        {"/srv/docs/corvane.html", "/srv/docs/corvane.html"},
    };
    for (const auto& c : cases) {
        // With "/opt/corvane/bin/" the local page is
        // "/opt/corvane/share/corvane/manual/index.html"; the address is streamed so a failure
        // names its case.
        EXPECT_EQ(ManualToOpen(c.address, "/opt/corvane/bin/"), c.opened) << c.address;
    }
    // The package's programs in /usr/bin, and a build's in build/bin.
    EXPECT_EQ(LocalManualPath("/usr/bin/"), "/usr/share/corvane/manual/index.html");
    // The folder is taken with or without a trailing separator, so both forms reach the same share
    // path.
    EXPECT_EQ(LocalManualPath("/home/a/corvane/build/bin"), "/home/a/corvane/build/share/corvane/manual/index.html");
}

TEST(Manual, TheBuildHoldsItWhereItsProgramsLookAndItStandsAlone) {
    // The tests are built beside the programs, in the build's bin folder.
    const std::string manual = LocalManualPath(FolderWithSeparator(ExecutablePath()));
    ASSERT_TRUE(std::filesystem::exists(manual)) << manual;
    const std::string text = test::ReadFile(manual);
    EXPECT_NE(text.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(text.find("<title>Corvane manual</title>"), std::string::npos);
    // Nothing fetched from elsewhere: no scripts, images or style sheets, and
    // every link stays in the page.
    for (const char* outside : {"<script", "<img", "<link", "@import", "url("}) {
        EXPECT_EQ(text.find(outside), std::string::npos) << outside;
    }
    // Group 1 captures each href value between its quotes.
    const std::regex link(R"(href="([^"]*)\")");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1].str();
        // Only in-page anchors are allowed, so any link that leaves the page fails here.
        ASSERT_TRUE(target.starts_with("#")) << target;
        // Each anchor needs a matching id attribute; for example "#install" needs id="install"
        // somewhere in the page.
        EXPECT_NE(text.find("id=\"" + target.substr(1) + "\""), std::string::npos) << target;
    }
}

} // namespace
} // namespace corvane
