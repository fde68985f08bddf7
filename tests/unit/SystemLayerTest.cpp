/*
 * Tests that the system layer handles paths with non-ASCII names and paths over 300 characters
 * through the full file life cycle: making folders, atomic writes with and without overwrite,
 * setting the time and read-only state, statting and listing, and removal. Further tests check
 * that absolute and canonical paths come back with forward slashes and keep the non-ASCII name,
 * and which spellings count as full paths on Windows and elsewhere.
 */
#include "TestSupport.h"
#include "system/Directory.h"
#include "system/FileAttributes.h"
#include "system/FileOps.h"
#include "system/Path.h"

#include <gtest/gtest.h>

// Paths through the system layer alone, on every system: names beyond the
// ASCII letters, and paths longer than the 260 characters that Windows takes
// without its long-path prefix.

namespace corvane {
namespace {

using test::TempDir;

TEST(SystemLayerPaths, LongAndNonAsciiPathsWorkForEveryOperation) {
    TempDir dir;
    std::string folder = dir.Path().generic_string();
    // Each level 40 bytes and more; eight of them pass 300 characters.
    for (int level = 0; level < 8; ++level) {
        folder = JoinPath(folder, "Ünï-Ω level " + std::to_string(level) + " of a deep folder tree");
    }
    ASSERT_GT(folder.size(), 300u);
    ASSERT_TRUE(MakeDirectories(folder, 0700));
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_EQ(GetFolderName(folder), LastComponent(folder));

    const std::string file = JoinPath(folder, "Fотo €.txt");
    // With the last argument false, an existing file is left alone and Exists is reported; the
    // content check that follows confirms "first" survived. With true, the file is replaced.
    EXPECT_EQ(WriteFileAtomically(file, "first", 0600, false), WriteResult::Written);
    EXPECT_EQ(WriteFileAtomically(file, "second", 0600, false), WriteResult::Exists);
    std::string text;
    ASSERT_TRUE(ReadSmallFile(file, 64, text));
    EXPECT_EQ(text, "first");
    EXPECT_EQ(WriteFileAtomically(file, "second", 0600, true), WriteResult::Written);
    ASSERT_TRUE(ReadSmallFile(file, 64, text));
    EXPECT_EQ(text, "second");

    // 2020-02-02 02:02:02 UTC, kept to the second by every file system.
    constexpr std::int64_t kModified = 1'580'608'922'000'000'000;
    // Both the time and the read-only state are set before one StatItem, so a single stat checks
    // that neither step undid the other.
    ASSERT_TRUE(SetModifiedTime(file, kModified));
    ASSERT_TRUE(MakeReadOnly(file));
    DirectoryItem item;
    ASSERT_TRUE(StatItem(file, item));
    EXPECT_EQ(item.Kind, ItemKind::File);
    // The size is 6, the length of "second".
    EXPECT_EQ(item.Size, 6);
    EXPECT_EQ(item.ModifiedNs, kModified);
    // Read-only shows both as the owner-write bit 0200 being cleared and as the read-only
    // attribute flag.
    EXPECT_EQ(item.Permissions & 0200u, 0u);
    EXPECT_NE(item.Attributes & kAttributeReadOnly, 0u);

    std::vector<DirectoryItem> items;
    ASSERT_TRUE(ListDirectory(folder, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name, "Fотo €.txt");
    // Matching inode and device show that the listing and StatItem identify the same file.
    EXPECT_EQ(items[0].Inode, item.Inode);
    EXPECT_EQ(items[0].Device, item.Device);

    // A read-only file goes as any other, and then its folder can.
    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(PathExists(file));
    EXPECT_TRUE(RemoveEmptyFolder(folder));
    EXPECT_FALSE(PathExists(folder));
}

TEST(SystemLayerPaths, AbsoluteAndCanonicalPathsUseTheCoreSeparator) {
    TempDir dir;
    const std::string folder = JoinPath(dir.Path().generic_string(), "Ünï Fotos Ω");
    ASSERT_TRUE(MakeFolder(folder));
    // Sub does not exist, yet LastComponent gives the folder's name, so "." and "Sub/.." are
    // folded away without the path having to exist.
    const std::string absolute = AbsolutePath(folder + "/./Sub/..");
    EXPECT_EQ(absolute.find('\\'), std::string::npos) << absolute;
    EXPECT_EQ(LastComponent(absolute), "Ünï Fotos Ω");
    std::string canonical;
    // The trailing slash leaves no empty last component in the canonical form.
    ASSERT_TRUE(CanonicalPath(folder + "/", canonical));
    EXPECT_EQ(canonical.find('\\'), std::string::npos) << canonical;
    EXPECT_EQ(LastComponent(canonical), "Ünï Fotos Ω");
    EXPECT_TRUE(IsExistingFolder(canonical));
}

TEST(SystemLayerPaths, FullPathsAreTheOnesRootedInTheSystemsOwnWay) {
    const std::pair<std::string, bool> cases[] = {
#ifdef _WIN32
        {"C:/Data", true},         {"c:\\Data", true}, {"Z:/", true}, {"//server/share/Data", true},
        {"\\\\?\\C:\\Data", true}, {"C:Data", false},  {"C:", false}, {"/Data", false},
        {"\\Data", false},         {"1:/Data", false},
#else
        {"/Data", true}, {"/", true},       {"C:/Data", false},
#endif
        {"Data", false},           {"./Data", false},  {"", false},
    };
    for (const auto& [path, full] : cases) {
        EXPECT_EQ(IsAbsolutePath(path), full) << path;
    }
}

} // namespace
} // namespace corvane
