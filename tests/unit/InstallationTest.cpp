/*
 * Tests how installation settings are read and written. ParseInstallationText fills
 * InstallationSettings from Name=value lines, FormatInstallationText writes them back,
 * LoadInstallationFile reads them from a file, and GeneratePassPhrases fills the three pass
 * phrases. The tests check that a pass phrase must be exactly 64 printable characters. They also
 * check that an error names the file and the line but never quotes a phrase, and that a refused
 * text leaves ManualAddress as it was. Finally, the generator and IsValidPassPhrase must agree on
 * the same 95 characters.
 */
#include "store/Installation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace corvane {
namespace {

// Each constant is 63 repeated characters plus a different last one, so comparing the whole value
// also shows that the final character was read.
const std::string kHeader = std::string(63, 'a') + "!";
const std::string kIndex = std::string(63, 'b') + "~";
const std::string kSettings = std::string(64, 'Z');

std::string ValidText() {
    return "# comment\n"
           "HeaderPassPhrase=" +
           kHeader +
           "\n"
           "\n"
           "IndexPassPhrase=" +
           kIndex +
           "\n"
           "SettingsPassPhrase=" +
           kSettings +
           "\n"
           "ManualAddress=https://example.org/manual?a=b\n";
}

TEST(Installation, ParsesEveryField) {
    InstallationSettings settings;
    std::string error;
    ASSERT_TRUE(ParseInstallationText(ValidText(), "corvane.conf", settings, error)) << error;
    EXPECT_EQ(settings.HeaderPassPhrase, kHeader);
    EXPECT_EQ(settings.IndexPassPhrase, kIndex);
    EXPECT_EQ(settings.SettingsPassPhrase, kSettings);
    EXPECT_EQ(settings.ManualAddress, "https://example.org/manual?a=b"); // after the first "=" only
}

TEST(Installation, RefusesMalformedTextNamingTheLineButNeverThePhrase) {
    // Each bad phrase is 63 'q' plus or minus one character. The "\r" case checks that a carriage
    // return counts as part of the value and is not dropped as a line ending.
    const std::string shortPhrase = std::string(63, 'q');
    const std::string deletePhrase = std::string(63, 'q') + "\x7f";
    const std::string controlPhrase = std::string(63, 'q') + "\r";
    const std::string longPhrase = std::string(65, 'q');
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"HeaderPassPhrase=" + shortPhrase + "\n", "line 1: HeaderPassPhrase must be 64"},
        {"HeaderPassPhrase=" + kHeader + "\nIndexPassPhrase=" + deletePhrase + "\n",
         "line 2: IndexPassPhrase must be 64"},
        {"SettingsPassPhrase=" + controlPhrase + "\n", "line 1: SettingsPassPhrase must be 64"},
        {"HeaderPassPhrase=" + longPhrase + "\n", "line 1: HeaderPassPhrase must be 64"},
        {"HeaderPassPhrase " + kHeader + "\n", "line 1: expected Name=value"},
        {"headerpassphrase=" + kHeader + "\n", "line 1: unknown name \"headerpassphrase\""},
        {ValidText() + "ManualAddress=x\n", "line 7: ManualAddress is given twice"},
        {"HeaderPassPhrase=" + kHeader + "\nIndexPassPhrase=" + kIndex + "\nManualAddress=\n",
         "SettingsPassPhrase is missing"},
        {"", "HeaderPassPhrase is missing"},
    };
    // Every case sets ManualAddress first and uses a full path as the file name, so each error can
    // be checked for the path and for an untouched field.
    for (const Case& c : cases) {
        InstallationSettings settings;
        settings.ManualAddress = "unchanged";
        std::string error;
        EXPECT_FALSE(ParseInstallationText(c.text, "/opt/corvane/corvane.conf", settings, error)) << c.text;
        EXPECT_NE(error.find("/opt/corvane/corvane.conf"), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // Checking shortPhrase also covers the delete, control and long phrases, since each of
        // them starts with the same 63 'q'.
        for (const std::string& secret : {shortPhrase, kHeader, kIndex}) {
            EXPECT_EQ(error.find(secret), std::string::npos) << "error quotes a pass phrase: " << error;
        }
        EXPECT_EQ(settings.ManualAddress, "unchanged");
    }
}

TEST(Installation, FileRoundTripAndMissingFile) {
    test::TempDir dir;
    InstallationSettings written;
    written.ManualAddress = "https://example.org/corvane";
    ASSERT_TRUE(GeneratePassPhrases(written));
    test::WriteFile(dir / "corvane.conf", FormatInstallationText(written));

    InstallationSettings read;
    std::string error;
    ASSERT_TRUE(LoadInstallationFile(dir / "corvane.conf", read, error)) << error;
    EXPECT_EQ(read.HeaderPassPhrase, written.HeaderPassPhrase);
    EXPECT_EQ(read.IndexPassPhrase, written.IndexPassPhrase);
    EXPECT_EQ(read.SettingsPassPhrase, written.SettingsPassPhrase);
    EXPECT_EQ(read.ManualAddress, written.ManualAddress);

    EXPECT_FALSE(LoadInstallationFile(dir / "missing.conf", read, error));
    EXPECT_NE(error.find(dir / "missing.conf"), std::string::npos);
}

TEST(Installation, BlanksArePrintableAnywhereInAPhrase) {
    const std::string phrases[] = {
        " " + std::string(62, 'b') + " ", // leading and trailing
        std::string(30, 'c') + "    " + std::string(30, 'd'),
        std::string(64, ' '),
    };
    // Formatting and parsing again must keep leading, trailing and inner blanks, so the parser
    // must not trim values.
    for (const std::string& phrase : phrases) {
        InstallationSettings written = test::TestInstallation();
        written.IndexPassPhrase = phrase;
        InstallationSettings read;
        std::string error;
        ASSERT_TRUE(ParseInstallationText(FormatInstallationText(written), "corvane.conf", read, error))
            << "'" << phrase << "': " << error;
        EXPECT_EQ(read.IndexPassPhrase, phrase);
        EXPECT_TRUE(IsValidPassPhrase(phrase));
    }
    // These sit just outside the accepted range: 0x1f is below space, 0x7f is above '~', and tab
    // is a control character.
    for (const char outside : {'\x1f', '\x7f', '\t'}) {
        EXPECT_FALSE(IsValidPassPhrase(std::string(63, 'e') + outside)) << int(outside);
    }
}

TEST(Installation, GeneratorDrawsFromExactlyTheSetTheReaderAccepts) {
    // 200 rounds give 38,400 characters: each of the 95 is missing with a
    // chance far below one in a billion.
    std::set<char> seen;
    for (int round = 0; round < 200; ++round) {
        InstallationSettings settings;
        ASSERT_TRUE(GeneratePassPhrases(settings));
        for (const std::string* phrase :
             {&settings.HeaderPassPhrase, &settings.IndexPassPhrase, &settings.SettingsPassPhrase}) {
            ASSERT_TRUE(IsValidPassPhrase(*phrase));
            seen.insert(phrase->begin(), phrase->end());
        }
    }
    // The set from 0x20 to 0x7e has 95 members, and equality proves both that no drawn character
    // falls outside it and that none is missing. The loop stops once c reaches 0x7f, which still
    // fits in a char.
    std::set<char> printable;
    for (char c = 0x20; c <= 0x7e; ++c) {
        printable.insert(c);
    }
    EXPECT_EQ(seen, printable);
}

TEST(Installation, GeneratedPhrasesAreValidAndFresh) {
    InstallationSettings a, b;
    ASSERT_TRUE(GeneratePassPhrases(a));
    ASSERT_TRUE(GeneratePassPhrases(b));
    for (const std::string* phrase : {&a.HeaderPassPhrase, &a.IndexPassPhrase, &a.SettingsPassPhrase}) {
        EXPECT_TRUE(IsValidPassPhrase(*phrase));
    }
    // One call must not give two fields the same phrase, and two calls must not repeat the header
    // phrase.
    EXPECT_NE(a.HeaderPassPhrase, a.IndexPassPhrase);
    EXPECT_NE(a.HeaderPassPhrase, b.HeaderPassPhrase);
}

} // namespace
} // namespace corvane
