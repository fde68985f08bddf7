#include "TestSupport.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/PartialItem.h"
#include "system/Path.h"

#include <gtest/gtest.h>
#include <set>

// Temporary items and their locks through the system layer alone, so that
// the same checks run on every system: a folder is locked otherwise than a
// file on Windows, and read-only files inside a temporary folder must go with
// it there too.

namespace corvane {
namespace {

using test::TempDir;

std::set<std::string> NamesIn(const std::string& folder) {
    std::vector<DirectoryItem> items;
    std::set<std::string> names;
    if (ListDirectory(folder, items)) {
        for (const DirectoryItem& item : items) {
            names.insert(item.Name);
        }
    }
    return names;
}

std::set<std::string> PartialNamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& name : NamesIn(folder)) {
        if (IsPartialName(name)) {
            names.insert(name);
        }
    }
    return names;
}

bool MakeFile(const std::string& path, const std::string& content, unsigned permissions = 0600) {
    File file;
    return file.Open(path, File::Mode::CreateNew, permissions) && file.WriteAll(content.data(), content.size()) &&
           file.Close();
}

std::string ContentOf(const std::string& path) {
    std::string text;
    return ReadSmallFile(path, 1 << 20, text) ? text : std::string("<unreadable>");
}

// A folder such as a restore leaves: nested, with a read-only file.
bool FillTree(const std::string& root) {
    return MakeFolder(JoinPath(root, "Sub")) && MakeFolder(JoinPath(root, "Sub/Deeper")) &&
           MakeFile(JoinPath(root, "Sub/Deeper/x.txt"), "x") && MakeFile(JoinPath(root, "read-only.txt"), "r", 0400);
}

// Creates a temporary item of the kind asked for, with some content.
bool Create(PartialItem& item, const std::string& folder, bool asFolder) {
    if (asFolder) {
        return item.CreateFolder(folder, 0700) && FillTree(item.Path());
    }
    File out;
    return item.CreateNewFile(folder, 0600, out) && out.WriteAll("part", 4) && out.Close();
}

TEST(PartialLock, ItemsInUseOutliveASweepAndLeaveNothingOnceDiscarded) {
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "folder" : "file");
        TempDir dir;
        const std::string folder = dir.Path().generic_string();
        {
            PartialItem item;
            ASSERT_TRUE(Create(item, folder, asFolder)) << "error " << item.LastError();
            ASSERT_EQ(PartialNamesIn(folder).size(), 1u);
            SweepPartialItems(folder);
            EXPECT_TRUE(PathExists(item.Path())) << "the item in use is not locked";
            if (asFolder) {
                EXPECT_EQ(ContentOf(JoinPath(item.Path(), "Sub/Deeper/x.txt")), "x");
            }
        }
        EXPECT_TRUE(NamesIn(folder).empty());
    }
}

TEST(PartialLock, CommittedItemsTakeTheirNamesAndNeverReplaceOne) {
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "folder" : "file");
        TempDir dir;
        const std::string folder = dir.Path().generic_string();
        ASSERT_TRUE(MakeFile(JoinPath(folder, "taken"), "theirs"));
        {
            PartialItem item;
            ASSERT_TRUE(Create(item, folder, asFolder));
            EXPECT_EQ(item.Commit("taken"), CommitResult::Exists);
            EXPECT_EQ(item.Commit("Ünï Fotos Ω"), CommitResult::Committed);
            EXPECT_EQ(item.Path(), JoinPath(folder, "Ünï Fotos Ω"));
        }
        EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"taken", "Ünï Fotos Ω"}));
        EXPECT_EQ(ContentOf(JoinPath(folder, "taken")), "theirs");
        const std::string committed = JoinPath(folder, "Ünï Fotos Ω");
        EXPECT_EQ(ContentOf(asFolder ? JoinPath(committed, "Sub/Deeper/x.txt") : committed), asFolder ? "x" : "part");
        // Once committed, the item is free: a sweep leaves it as anything else.
        SweepPartialItems(folder);
        EXPECT_TRUE(PathExists(committed));
    }
}

TEST(PartialLock, StaleItemsGoWithTheirReadOnlyContentAndOthersStay) {
    TempDir dir;
    const std::string folder = dir.Path().generic_string();
    const std::string staleFolder = JoinPath(folder, ".corvane-partial-0123456789abcdef");
    const std::string staleFile = JoinPath(folder, ".corvane-partial-00112233445566ff");
    ASSERT_TRUE(MakeFolder(staleFolder) && FillTree(staleFolder));
    ASSERT_TRUE(MakeFile(staleFile, "half a container", 0400));
    // Upper-case digits make no temporary name: the user's (and a name of its
    // own where names differ only in case).
    ASSERT_TRUE(MakeFile(JoinPath(folder, ".corvane-partial-FEDCBA9876543210"), "theirs"));
    PartialItem live;
    ASSERT_TRUE(Create(live, folder, true));

    SweepPartialItems(folder);

    EXPECT_EQ(NamesIn(folder),
              (std::set<std::string>{".corvane-partial-FEDCBA9876543210", LastComponent(live.Path())}));
    EXPECT_EQ(ContentOf(JoinPath(live.Path(), "read-only.txt")), "r");
}

} // namespace
} // namespace corvane
