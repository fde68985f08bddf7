/*
 * Exercises PartialItem, a temporary file or folder made directly in a target folder, and
 * SweepPartialItems, which clears such items left by operations that died. Each test creates items
 * and then checks the disk through lstat, directory listings and std::filesystem: Commit gives the
 * item its final name, destroying an uncommitted item removes it, and a sweep touches only stale
 * items. An item must be created before its Path or Commit is used. A live item stays locked, so a
 * sweep leaves it alone. The file fault hook runs a sweep in the middle of a creation, and private
 * mount namespaces put other file systems inside a stale item.
 */
#include "system/PartialItem.h"

#include "PartialTestSupport.h"
#include "TestSupport.h"
#include "system/File.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Gives the permission, set-id and sticky bits of path itself; lstat does not follow a link. When
// lstat fails it gives 0, so a missing item never equals an expected mode such as 0600.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Lists only the names directly in folder, without recursing. A set makes the comparison ignore
// listing order. directory_iterator throws when folder cannot be opened.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

// Sets the process umask for its lifetime and restores the previous mask on destruction, so a
// test's mask does not reach later tests. Copying is deleted, so the old mask is restored exactly
// once.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    // The mask that umask returned when this object was made.
    mode_t old_;
};

// A committed file keeps its content and its 0600 mode. A committed folder keeps 0700 even under
// umask 0777, a mask that would otherwise clear every permission bit, and it keeps what was
// written into it.
TEST(PartialItem, CommittedFileAndFolderTakeTheirNames) {
    TempDir dir;
    const std::string folder = dir.Path().string();
    {
        PartialItem item;
        File out;
        // The file is created under a temporary name directly in folder, and IsPartialIn checks
        // that name before any content is written.
        ASSERT_TRUE(item.CreateNewFile(folder, 0600, out));
        EXPECT_TRUE(test::IsPartialIn(item.Path(), folder));
        ASSERT_TRUE(out.WriteAll("content", 7));
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(item.Commit("copy"), CommitResult::Committed);
    }
    EXPECT_EQ(ReadFile(dir / "copy"), "content");
    EXPECT_EQ(ModeOf(dir / "copy"), 0600u);
    {
        PartialItem item;
        {
            // Whatever the umask, the folder gets the permissions asked for.
            const ScopedUmask mask(0777);
            ASSERT_TRUE(item.CreateFolder(folder, 0700));
        }
        WriteFile(item.Path() + "/inner.txt", "inner");
        EXPECT_EQ(item.Commit("Restored"), CommitResult::Committed);
    }
    EXPECT_EQ(ModeOf(dir / "Restored"), 0700u);
    EXPECT_EQ(ReadFile(dir / "Restored/inner.txt"), "inner");
    // Only the two committed names remain, so neither commit left its temporary item behind.
    EXPECT_EQ(Names(folder), (std::set<std::string>{"copy", "Restored"}));
}

// Destroying two uncommitted items must remove a file that is still open for writing and a folder
// tree with nested folders, a read-only file and links. The removal must not delete through the
// links, so keep.txt outside the work folder survives.
TEST(PartialItem, UncommittedItemLeavesNothingAndFollowsNoLink) {
    TempDir dir;
    const std::string folder = dir / "work";
    fs::create_directories(folder);
    WriteFile(dir / "outside/keep.txt", "keep");
    {
        PartialItem file;
        File out;
        ASSERT_TRUE(file.CreateNewFile(folder, 0600, out));
        ASSERT_TRUE(out.WriteAll("part", 4));
        PartialItem tree;
        ASSERT_TRUE(tree.CreateFolder(folder, 0700));
        WriteFile(tree.Path() + "/a/b/c.txt", "c");
        WriteFile(tree.Path() + "/read-only.txt", "r");
        // Owner-read only, so the removal must cope with a file that lacks write permission.
        fs::permissions(tree.Path() + "/read-only.txt", fs::perms::owner_read);
        // This link leads to a folder outside work. Removing the tree must delete the link itself
        // and not descend into outside.
        fs::create_directory_symlink(dir / "outside", tree.Path() + "/a/folder-link");
        fs::create_symlink(dir / "outside/keep.txt", tree.Path() + "/file-link");
        // Both items exist under temporary names before the scope ends. After it ends, work must
        // be empty.
        EXPECT_EQ(test::PartialItemsIn(folder).size(), 2u);
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");
}

// Committing onto an existing name must give Exists for both kinds of item, whether the name holds
// a file, a folder with content or a dangling link. A check that follows links would see nothing
// at the dangling link.
TEST(PartialItem, CommitNeverReplacesWhatIsThere) {
    TempDir dir;
    const std::string folder = dir.Path().string();
    WriteFile(dir / "file", "theirs");
    fs::create_directories(dir / "folder/inside");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : {"file", "folder", "dangling"}) {
        for (const bool asFolder : {false, true}) {
            SCOPED_TRACE(std::string(name) + (asFolder ? " by a folder" : " by a file"));
            {
                PartialItem item;
                File out;
                ASSERT_TRUE(asFolder ? item.CreateFolder(folder, 0700) : item.CreateNewFile(folder, 0600, out));
                EXPECT_EQ(item.Commit(name), CommitResult::Exists);
            }
            // The rejected item goes when it is destroyed, so nothing temporary is left before the
            // next case.
            EXPECT_TRUE(test::PartialItemsIn(folder).empty());
        }
    }
    EXPECT_EQ(ReadFile(dir / "file"), "theirs");
    EXPECT_TRUE(fs::is_directory(dir / "folder/inside"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

// A sweep removes an item only when its name has the exact form of a temporary name and no live
// PartialItem holds it. The item goes with everything inside it, and links inside are not
// followed. The names below stay: an empty suffix, a non-hex suffix, upper-case digits, one digit
// too many, a missing leading dot, and a plain name.
TEST(PartialItem, SweepRemovesOnlyStaleItemsOfItsOwnName) {
    TempDir dir;
    const std::string folder = dir / "work";
    WriteFile(dir / "outside/keep.txt", "keep");
    // Left by operations that died: named like temporary items, and unlocked.
    const std::string staleFile = folder + "/.corvane-partial-00112233445566ff";
    const std::string staleFolder = folder + "/.corvane-partial-0123456789abcdef";
    WriteFile(staleFile, "half a container");
    WriteFile(staleFolder + "/Sub/x.txt", "half a restore");
    fs::create_directory_symlink(dir / "outside", staleFolder + "/Sub/link");
    // The user's, whatever they look like.
    const std::vector<std::string> theirs = {
        ".corvane-partial-",
        ".corvane-partial-notes.txt",
        ".corvane-partial-0123456789ABCDEF",
        ".corvane-partial-0123456789abcdef0",
        "corvane-partial-0123456789abcdef",
        "report.txt",
    };
    for (const std::string& name : theirs) {
        WriteFile(folder + "/" + name, name);
    }
    // Fifteen digits, one short of a temporary name, so this folder stays with its content.
    WriteFile(folder + "/.corvane-partial-0123456789abcde/inside.txt", "a folder of theirs");
    // A link named like a temporary item is not one, nor is what it points at.
    fs::create_directory_symlink(dir / "outside", folder + "/.corvane-partial-aaaaaaaaaaaaaaaa");
    // Items of operations still at work.
    PartialItem liveFile;
    // out stays open for the whole test, as it would while a live operation writes.
    File out;
    ASSERT_TRUE(liveFile.CreateNewFile(folder, 0600, out));
    PartialItem liveFolder;
    ASSERT_TRUE(liveFolder.CreateFolder(folder, 0700));
    WriteFile(liveFolder.Path() + "/restored.txt", "restored");

    SweepPartialItems(folder);

    EXPECT_FALSE(fs::exists(staleFile));
    EXPECT_FALSE(fs::exists(staleFolder));
    for (const std::string& name : theirs) {
        EXPECT_EQ(ReadFile(folder + "/" + name), name);
    }
    EXPECT_TRUE(fs::exists(folder + "/.corvane-partial-0123456789abcde/inside.txt"));
    // The link named like a temporary item is kept, not removed as stale.
    EXPECT_TRUE(fs::is_symlink(folder + "/.corvane-partial-aaaaaaaaaaaaaaaa"));
    EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(liveFile.Path()));
    EXPECT_EQ(ReadFile(liveFolder.Path() + "/restored.txt"), "restored");
}

// Covers the gap between creating a new item and locking it. The hook runs one sweep at the first
// open of the item's path while the item exists on disk, and that sweep removes the still unlocked
// item. Creation must still succeed with an item that exists, that a later sweep leaves, and that
// can be committed.
TEST(PartialItem, ItemSweptBeforeItIsLockedIsNotTakenForOurs) {
    TempDir dir;
    const std::string folder = dir.Path().string();
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "folder" : "file");
        // Another operation's sweep meets the new item after it is created and
        // before it is locked, and removes it as stale.
        int sweeps = 0;
        // The hook sees every file operation and returns false, so none of them fail. sweeps is
        // captured by reference so the test can count the sweep.
        SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
            if (op == FileOp::Open && sweeps == 0 && test::IsPartialIn(path, folder) && fs::exists(path)) {
                // sweeps is raised before the sweep starts, so any open the sweep itself makes
                // through the hook does not start another sweep.
                ++sweeps;
                SweepPartialItems(folder);
            }
            return false;
        });
        PartialItem item;
        File out;
        const bool created = asFolder ? item.CreateFolder(folder, 0700) : item.CreateNewFile(folder, 0600, out);
        // The hook is cleared before any assertion, because a failed ASSERT returns from the test
        // and would leave the hook installed.
        SetFileFaultHook(nullptr);
        ASSERT_TRUE(created);
        EXPECT_EQ(sweeps, 1);
        ASSERT_TRUE(fs::exists(item.Path()));
        SweepPartialItems(folder);
        EXPECT_TRUE(fs::exists(item.Path())) << "the item in use is not locked";
        EXPECT_EQ(item.Commit("done"), CommitResult::Committed);
        // Clears the committed name so the second pass can commit to done again.
        fs::remove_all(dir / "done");
    }
}

// In a child process with its own mount namespace, a tmpfs and a bind mount of outside are placed
// inside a stale item. The sweep must remove the item's own files and leave both mounted file
// systems untouched. The body returns a list of problems, and an empty text means every check
// held.
TEST(PartialItem, SweepNeverLeavesTheFileSystemOfTheFolder) {
    TempDir dir;
    const std::string folder = dir / "work";
    const std::string stale = folder + "/.corvane-partial-0123456789abcdef";
    fs::create_directories(stale + "/mounted");
    fs::create_directories(stale + "/Deeper/bound");
    WriteFile(stale + "/plain.txt", "plain");
    WriteFile(dir / "outside/keep.txt", "keep");
    // Runs the body in a child process. An empty optional means no private namespace could be had,
    // and the test is skipped.
    const auto report = test::RunWithPrivateMounts([&]() -> std::string {
        // A mount failure is returned as the report with strerror's reason, so the test fails
        // instead of skipping.
        if (::mount("tmpfs", (stale + "/mounted").c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string("tmpfs: ") + std::strerror(errno);
        }
        WriteFile(stale + "/mounted/on-tmpfs.txt", "tmpfs");
        // A view of a folder of the same file system.
        if (::mount((dir / "outside").c_str(), (stale + "/Deeper/bound").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("bind: ") + std::strerror(errno);
        }
        SweepPartialItems(folder);
        std::string problems;
        // on-tmpfs.txt still existing shows that the sweep did not descend into the tmpfs.
        if (!fs::exists(stale + "/mounted/on-tmpfs.txt")) {
            problems += "went into a mounted file system; ";
        }
        if (!fs::exists(dir / "outside/keep.txt")) {
            problems += "went into a bind mount; ";
        }
        if (fs::exists(stale + "/plain.txt")) {
            problems += "left the stale item's own files; ";
        }
        return problems;
    });
    if (!report) {
        GTEST_SKIP() << "no private mount namespace on this machine";
    }
    EXPECT_EQ(*report, "");
    EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");
}

} // namespace
} // namespace corvane
