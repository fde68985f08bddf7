/*
 * Checks RemoveFileFreeingLater, which takes a file's name away at once while a helper process
 * keeps the file open until the HeldBlocks passed in is destroyed, and which removes what a plain
 * file removal removes (a symbolic link itself) while refusing folders and missing paths with
 * errno set. The helpers read /proc to find the processes still holding the unlinked file, how
 * many descriptors a process has, and whether this process has unreaped children. WithinSeconds
 * polls them because the helper lets go and exits in its own time.
 */
#include "system/FileOps.h"

#include "TestSupport.h"
#include "system/Path.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The processes with a descriptor still on path's file, after its removal.
std::vector<pid_t> HoldersOf(const std::string& path) {
    // Linux shows the link of a descriptor on an unlinked file as its old path followed by "
    // (deleted)", so only such descriptors match.
    const std::string deleted = path + " (deleted)";
    std::vector<pid_t> holders;
    std::error_code ec;
    // Errors go into the error codes and end a walk instead of throwing, so a process that exits,
    // or whose descriptors may not be read, is skipped.
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        // Only all-digit entries are processes, which also keeps the stoi below from failing.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code gone;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", gone)) {
            std::error_code unreadable;
            if (fs::read_symlink(fd.path(), unreadable) == deleted) {
                holders.push_back(std::stoi(name));
                // One matching descriptor is enough; the break lists each process once, however
                // many descriptors it has on the file.
                break;
            }
        }
    }
    return holders;
}

// Children of this process not reaped yet, zombies included.
bool HasChildren() {
    std::error_code ec;
    // Each thread's children file lists the children it started. A file that cannot be opened
    // reads as empty, so that thread counts as having none.
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream children(task.path() / "children");
        std::string first;
        if (children >> first) {
            return true;
        }
    }
    return false;
}

// Polls every 5 milliseconds and returns true as soon as the condition holds. It returns false
// only when the condition is still false after the deadline has passed.
template <typename Condition> bool WithinSeconds(int seconds, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t DescriptorCount(pid_t process) {
    std::error_code ec;
    std::size_t count = 0;
    // increment(ec) is used instead of ++ so that a descriptor closing during the walk, or a
    // process exiting, cannot throw. A process already gone counts 0.
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", ec);
         it != fs::directory_iterator(); it.increment(ec)) {
        ++count;
    }
    return count;
}

TEST(RemoveFileFreeingLater, TheNameGoesAtOnceAndTheBlocksOnlyOnceLetGo) {
    test::TempDir dir;
    const std::string path = dir / "container";
    // 8 << 20 is an 8 MiB file, large enough that its space matters.
    test::WriteFile(path, test::Patterned(8 << 20, 3));
    {
        HeldBlocks blocks;
        ASSERT_TRUE(RemoveFileFreeingLater(path, blocks));
        EXPECT_FALSE(PathExists(path));
        // Held by a helper alone, which keeps nothing else of this process's
        // open: only the file and its end of the gate.
        const std::vector<pid_t> holders = HoldersOf(path);
        // Exactly one holder: the name is gone but the file is still open, and not by the test
        // process.
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_NE(holders.front(), ::getpid());
        const pid_t helper = holders.front();
        // Polled rather than read once, since the helper may still be closing the descriptors it
        // started with.
        EXPECT_TRUE(WithinSeconds(10, [&] { return DescriptorCount(helper) == 2; }))
            << "the helper holds " << DescriptorCount(helper) << " descriptors";
    }
    // Leaving the scope destroyed blocks, which must make the helper let go of the file and then
    // exit.
    EXPECT_TRUE(WithinSeconds(10, [&] { return HoldersOf(path).empty(); }))
        << "the removed file's space never came back";
    EXPECT_TRUE(WithinSeconds(10, [] { return !HasChildren(); })) << "a helper process was left unreaped";
}

TEST(RemoveFileFreeingLater, RemovesWhatRemoveFileRemovesAndRefusesTheRest) {
    test::TempDir dir;
    test::WriteFile(dir / "target", "kept");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "folder", dir / "folder link");
    struct Case {
        const char* name;
        bool removed;
        int error; // errno when refused
    };
    const std::vector<Case> cases = {
        {"link", true, 0},
        {"folder link", true, 0},
        {"folder", false, EISDIR},
        {"missing", false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        // symlink_status looks at a link itself, so a link exists whatever its target is.
        const bool existed = fs::symlink_status(path).type() != fs::file_type::not_found;
        // Cleared first so a value left by an earlier call cannot match the expected errno.
        errno = 0;
        HeldBlocks blocks;
        EXPECT_EQ(RemoveFileFreeingLater(path, blocks), c.removed);
        if (!c.removed) {
            EXPECT_EQ(errno, c.error);
        }
        // Afterwards the path exists only if it existed and was refused. For "missing" that is
        // false either way, and for the two links it is false because they were removed.
        EXPECT_EQ(fs::symlink_status(path).type() != fs::file_type::not_found, existed && !c.removed);
    }
    // Removing the links must not reach their targets: the file keeps its content and the folder
    // stays.
    EXPECT_EQ(test::ReadFile(dir / "target"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(WithinSeconds(10, [] { return !HasChildren(); })) << "a helper process was left unreaped";
}

} // namespace
} // namespace corvane
