/*
 * Checks the quoting that CommandLineArgument applies to one program argument against fixed
 * answers. On Windows it also writes, reads back and removes the folder verb and autostart entries
 * of the user's registry under a throwaway name. The registry test builds the command it stores
 * with CommandLineArgument, so both tests rest on the same quoting.
 */
#include "system/Registry.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace corvane {
namespace {

// Known answers of the quoting that CommandLineToArgvW and the C runtime undo.
TEST(CommandLineArgument, QuotesSoThatTheStartupCodeGivesTheTextBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Program Files\\Corvane\\corvane.exe", "\"C:\\Program Files\\Corvane\\corvane.exe\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\ends\\", "\"C:\\ends\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"Ünï Ω %1", "\"Ünï Ω %1\""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(CommandLineArgument(text), quoted) << text;
    }
}

#ifdef _WIN32
// The entries of the user's registry, under a name no one else uses, removed
// again whatever the outcome.
TEST(RegistryEntries, EntriesAreWrittenOnceReadBackAndRemoved) {
    // The random seed and the low 16 bits of a stack address give a name that two runs at once are
    // unlikely to share.
    const std::string name = "CorvaneTest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(&name) & 0xFFFF);
    // Its destructor removes both entries however the test ends, and each removal is allowed to
    // find nothing.
    struct Cleanup {
        std::string Name;
        ~Cleanup() {
            (void)RemoveFolderVerb(Name);
            (void)RemoveAutostartCommand(Name);
        }
    } cleanup{name};
    const std::string command = CommandLineArgument("C:\\Programs\\Ünï\\corvane.exe") + " \"%1\"";

    EXPECT_EQ(WriteFolderVerb(name, "Corvane", command), WriteResult::Written);
    EXPECT_EQ(FolderVerbCommand(name), command);
    // An entry that is there is never changed.
    EXPECT_EQ(WriteFolderVerb(name, "Corvane", "other.exe"), WriteResult::Exists);
    EXPECT_EQ(FolderVerbCommand(name), command);
    EXPECT_TRUE(RemoveFolderVerb(name));
    EXPECT_EQ(FolderVerbCommand(name), "");
    EXPECT_TRUE(RemoveFolderVerb(name)) << "a missing entry is removed already";

    EXPECT_EQ(WriteAutostartCommand(name, command, false), WriteResult::Written);
    EXPECT_EQ(WriteAutostartCommand(name, "other.exe", false), WriteResult::Exists);
    EXPECT_EQ(AutostartCommand(name), command);
    // With the third argument true an existing entry is replaced, which the call with false just
    // before refused.
    EXPECT_EQ(WriteAutostartCommand(name, "other.exe", true), WriteResult::Written);
    EXPECT_EQ(AutostartCommand(name), "other.exe");
    EXPECT_TRUE(RemoveAutostartCommand(name));
    EXPECT_EQ(AutostartCommand(name), "");
}
#endif

} // namespace
} // namespace corvane
