/*
 * Tests the folder walk against a fixture tree containing a hidden file, Cyrillic names, nested
 * and empty folders, two links and a fifo. The direct call must list only real files and folders,
 * in pre-order and in the file system's listing order, with counts and attributes. The TEnumFolder
 * worker must start suspended, add a trailing separator to its start path and deliver its result
 * once through the dispatcher on another thread. It must then release its list and stop running.
 * An empty path must yield nothing and, in the worker, a failure.
 */
#include "storage/EnumFolder.h"

#include "ChildProcessSupport.h"
#include "TestSupport.h"
#include "system/FileAttributes.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// root/
//   a.txt (3 bytes)          .hidden (5 bytes)       Документы/отчёт.txt (7 bytes)
//   Nested/Deeper/deep.bin (1000 bytes)              Nested/Empty/
//   link-to-folder -> Nested  link-to-file -> a.txt   fifo
class EnumFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_ / "root";
        test::WriteFile(root_ + "/a.txt", "abc");
        test::WriteFile(root_ + "/.hidden", "12345");
        test::WriteFile(root_ + "/Документы/отчёт.txt", "privet!");
        test::WriteFile(root_ + "/Nested/Deeper/deep.bin", std::string(1000, 'd'));
        fs::create_directories(root_ + "/Nested/Empty");
        fs::create_directory_symlink(root_ + "/Nested", root_ + "/link-to-folder");
        fs::create_symlink(root_ + "/a.txt", root_ + "/link-to-file");
        ASSERT_EQ(::mkfifo((root_ + "/fifo").c_str(), 0600), 0);
        // Permissions are narrowed after the write, because a read-only file could not have been
        // written; this gives a.txt the read-only attribute.
        fs::permissions(root_ + "/a.txt", fs::perms::owner_read);
    }

    test::TempDir dir_;
    std::string root_;
};

// The order the file system lists a folder in, as the reference.
std::vector<std::string> ListingOrder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    return names;
}

TEST_F(EnumFolder, ListsFilesAndFoldersInPreOrderWithoutLinks) {
    FileList list;
    FolderStats stats;
    EnumerateFolder(root_, list, stats);

    std::map<std::string, const FileEntry*> byPath;
    for (const FileEntry& e : list) {
        byPath[e.FullPath] = &e;
    }
    // Folder entries end in "/" and files do not, which the prefix checks below rely on.
    const std::string r = root_ + "/";
    const std::vector<std::string> expected = {r + "a.txt",
                                               r + ".hidden",
                                               r + "Документы/",
                                               r + "Документы/отчёт.txt",
                                               r + "Nested/",
                                               r + "Nested/Deeper/",
                                               r + "Nested/Deeper/deep.bin",
                                               r + "Nested/Empty/"};
    ASSERT_EQ(list.size(), expected.size());
    for (const std::string& path : expected) {
        ASSERT_TRUE(byPath.count(path)) << path;
    }
    // The four folders are Документы, Nested, Deeper and Empty; link-to-folder is not counted. The
    // bytes are 3 + 5 + 7 + 1000 = 1015, so the links and the fifo add nothing.
    EXPECT_EQ(stats.FolderCount, 4);
    EXPECT_EQ(stats.FileCount, 4);
    EXPECT_EQ(stats.TotalBytes, 3 + 5 + 7 + 1000);

    // Pre-order: each folder's contents follow it at once, and siblings come in
    // listing order.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].IsFolder) {
            continue;
        }
        std::size_t j = i + 1;
        while (j < list.size() && list[j].FullPath.starts_with(list[i].FullPath)) {
            ++j;
        }
        for (std::size_t k = j; k < list.size(); ++k) {
            EXPECT_FALSE(list[k].FullPath.starts_with(list[i].FullPath)) << list[k].FullPath;
        }
    }
    for (const std::string& folder : {r, r + "Nested/"}) {
        std::vector<std::string> siblings;
        for (const FileEntry& e : list) {
            // rest is the path below folder. std::min keeps substr from throwing on shorter paths.
            // An entry is a direct child when rest has no "/" or only its final one for a folder.
            // For example, "Nested/" has "/" at 6, which is not below size − 1 = 6, so it is a
            // child, while "Nested/Deeper/" has "/" at 6 < 13, so it is not.
            std::string rest = e.FullPath.substr(std::min(folder.size(), e.FullPath.size()));
            if (e.FullPath.starts_with(folder) && !rest.empty() &&
                rest.find('/') >= rest.size() - (e.IsFolder ? 1 : 0)) {
                siblings.push_back(e.Name);
            }
        }
        std::vector<std::string> listed;
        for (const std::string& name : ListingOrder(folder)) {
            // The links and the fifo are removed from the reference, because the walk leaves them
            // out.
            if (name != "link-to-folder" && name != "link-to-file" && name != "fifo") {
                listed.push_back(name);
            }
        }
        EXPECT_EQ(siblings, listed) << folder;
    }

    const FileEntry& a = *byPath[r + "a.txt"];
    EXPECT_EQ(a.Name, "a.txt");
    EXPECT_FALSE(a.IsFolder);
    EXPECT_FALSE(a.Done);
    EXPECT_EQ(a.Size, 3);
    // Files carry the archive attribute, with read-only added when the owner cannot write and
    // hidden for a dot name. Folders carry only the directory attribute and a size of 0.
    EXPECT_EQ(a.Attributes, kAttributeArchive | kAttributeReadOnly);
    EXPECT_EQ(byPath[r + ".hidden"]->Attributes, kAttributeArchive | kAttributeHidden);
    const FileEntry& nested = *byPath[r + "Nested/"];
    EXPECT_TRUE(nested.IsFolder);
    EXPECT_EQ(nested.Size, 0);
    EXPECT_EQ(nested.Attributes, kAttributeDirectory);
    EXPECT_EQ(byPath[r + "Документы/отчёт.txt"]->Name, "отчёт.txt");
}

TEST_F(EnumFolder, EmptyFolderAndFolderOfOneEmptySubfolder) {
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "one/Sub");
    FileList list;
    FolderStats stats;
    EnumerateFolder(dir_ / "empty", list, stats);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(stats.FolderCount + stats.FileCount + stats.TotalBytes, 0);

    // The same list and stats are passed in again. The path ends in a separator, yet FullPath
    // still comes out with a single "/" before Sub.
    EnumerateFolder(dir_ / "one/", list, stats); // a trailing separator is fine
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].FullPath, dir_ / "one/Sub/");
    EXPECT_EQ(stats.FolderCount, 1);
}

TEST_F(EnumFolder, WorkerDeliversOnceThroughTheDispatcherAndFreesItself) {
    std::thread::id dispatchedOn;
    int dispatched = 0;
    // The dispatcher counts the calls it gets, records which thread made them and runs each call
    // inline, so OnDone runs on that thread.
    SetDispatcher([&](const std::function<void()>& call) {
        ++dispatched;
        dispatchedOn = std::this_thread::get_id();
        call();
    });

    std::promise<std::tuple<bool, FolderStats, std::shared_ptr<FileList>>> done;
    auto* worker = new TEnumFolder;
    worker->SetStartPath(root_);
    // SetStartPath adds the trailing separator that FullPath entries use.
    EXPECT_EQ(worker->StartPath(), root_ + "/");
    int calls = 0;
    worker->OnDone = [&](bool ok, const FolderStats& stats, std::shared_ptr<FileList> list) {
        ++calls;
        done.set_value({ok, stats, list});
    };
    EXPECT_EQ(TWorker::RunningCount(), 0); // created suspended
    worker->Start();
    auto [ok, stats, list] = done.get_future().get();
    TWorker::WaitForAll();
    // The dispatcher is cleared because its lambda captures locals that go away with this test.
    SetDispatcher(nullptr);

    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dispatched, 1);
    EXPECT_NE(dispatchedOn, std::this_thread::get_id());
    EXPECT_EQ(stats.FileCount, 4);
    ASSERT_TRUE(list);
    // use_count 1 means that only this test still holds the list.
    EXPECT_EQ(list.use_count(), 1); // the worker released its share
    EXPECT_EQ(list->size(), 8u);
    EXPECT_EQ(TWorker::RunningCount(), 0);
}

TEST(EnumFolderPath, EmptyPathIsNoFolderAndIsNotWalked) {
    // Taken as "/", an empty path would walk every file system: watched, so
    // that such a walk fails instead of holding the suite.
    const test::ChildResult child = test::RunInChild(
        [](std::string& report) {
            FileList list;
            FolderStats stats;
            // An empty path must not be taken as the root. The walk runs in a child, so that a
            // walk of the whole system is cut off by the limit instead of hanging the suite.
            EnumerateFolder("", list, stats);
            report += "direct: " + std::to_string(list.size()) + " " + std::to_string(stats.FolderCount) + "\n";

            SetDispatcher([](const std::function<void()>& call) { call(); });
            std::promise<std::tuple<bool, std::size_t>> done;
            auto* worker = new TEnumFolder;
            worker->SetStartPath("");
            report += "start path: \"" + worker->StartPath() + "\"\n";
            worker->OnDone = [&](bool ok, const FolderStats&, std::shared_ptr<FileList> found) {
                done.set_value({ok, found ? found->size() : 0});
            };
            worker->Start();
            const auto [ok, size] = done.get_future().get();
            TWorker::WaitForAll();
            report += std::string("worker: ") + (ok ? "success " : "failure ") + std::to_string(size) + "\n";
            return 0;
        },
        10);
    ASSERT_TRUE(child.Exited) << "the walk did not end: " << child.Report;
    // The report must show that the direct walk found nothing, that the start path stayed ""
    // without a separator added, and that the worker failed with no list or an empty one.
    EXPECT_EQ(child.Report, "direct: 0 0\nstart path: \"\"\nworker: failure 0\n");
}

} // namespace
} // namespace corvane
