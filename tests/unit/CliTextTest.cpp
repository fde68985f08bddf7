#include "cli/CliSupport.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(CliText, ControlsAndBrokenBytesAreShownEscaped) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"Taxes 2024", "Taxes 2024"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x81", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x81"}, // é € 📁
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"tab\there\nline\r", "tab\\x09here\\x0aline\\x0d"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"csi\xC2\x9B"
         "2J",
         "csi\\xc2\\x9b2J"},                       // C1 control U+009B
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},          // U+00A0 is printable
        {"bad\xFF\xC3", "bad\\xff\\xc3"},          // no UTF-8; cut at the end
        {"over\xC0\xAF", "over\\xc0\\xaf"},        // overlong "/"
        {"sur\xED\xA0\x80", "sur\\xed\\xa0\\x80"}, // a surrogate
        {"cont\x80x", "cont\\x80x"},               // a lone continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::EscapedText(c.text), c.shown) << c.shown;
    }
}

} // namespace
} // namespace corvane
