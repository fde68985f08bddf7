/*
 * Runs the protect engine through EngineFixture's Protect and Unprotect and checks what each run
 * leaves behind. The checks cover the statuses in order, the listed errors, the container in the
 * data folder with its header and index record, and the source compared with a Snapshot taken
 * beforehand. File fault hooks fail chosen opens and writes, alter the written container, or swap
 * a folder for a link during the run. Together they show that the source is erased only after the
 * container is written, read back and indexed. On any failure the source stays as it was and no
 * container or record remains.
 */
#include "EngineTestSupport.h"
#include "PartialTestSupport.h"
#include "storage/StatusCodes.h"

#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::EngineRun;
using test::Snapshot;
using test::WriteFile;

// Byte i is bits 13 and up of i times a constant plus seed, cut to a char. The content is the same
// for a given size and seed and varies along the file.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    }
    return data;
}

// Adds a source-tree builder and a listing of the data folder to EngineFixture, whose dir_, data_
// and program_ the tests use.
class ProtectEngine : public test::EngineFixture {
protected:
    // A tree with what a real folder holds: nested and empty folders, empty and
    // large files, hidden and read-only files, names in other scripts.
    std::string MakeTree(const std::string& name = "Мои документы") {
        // The tree holds 3 folders below the root (Nested, Deeper, Empty) and 6 files, including
        // an empty one and one of 3 × 1048576 + 123 = 3145851 bytes.
        const std::string root = dir_ / name;
        WriteFile(root + "/a.txt", "hello");
        WriteFile(root + "/empty.bin", "");
        WriteFile(root + "/big.bin", Pattern(3 * 1048576 + 123, 7));
        WriteFile(root + "/.hidden", "h");
        WriteFile(root + "/Nested/Deeper/日本語.txt", "konnichiwa");
        fs::create_directories(test::Utf8Path(root + "/Nested/Empty"));
        WriteFile(root + "/readonly.txt", "do not touch");
        // Owner and group read only. The erase must remove a file without write permission, and
        // the restore must bring the same bits back for Snapshot to match.
        fs::permissions(test::Utf8Path(root + "/readonly.txt"), fs::perms::owner_read | fs::perms::group_read);
        return root;
    }

    // Names directly in data_, so a test sees any container or temporary item left there. Throws
    // when data_ does not exist.
    [[nodiscard]] std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(data_)) {
            names.push_back(item.path().filename().string());
        }
        return names;
    }
};

// A full protect and unprotect cycle. Protect reports its statuses in order ending at progress
// 100, erases the source, writes data_/{TEST}.cv readable by the owner only, and adds one index
// record. Unprotect restores the tree under its own name equal to the earlier Snapshot, then
// removes both the container and the record.
TEST_F(ProtectEngine, RoundTripRestoresTheTreeExactly) {
    const std::string source = MakeTree();
    const auto before = Snapshot(source);

    const EngineRun protect = Protect(source);
    EXPECT_EQ(protect.Statuses, (std::vector<std::int32_t>{STATUS_STARTING, STATUS_PROTECTING, STATUS_ERASE_STARTED,
                                                           STATUS_ERASE_DONE, STATUS_PROTECTED}));
    ASSERT_FALSE(protect.Progress.empty());
    EXPECT_EQ(protect.Progress.back(), 100);
    EXPECT_TRUE(protect.Errors.empty());
    EXPECT_FALSE(fs::exists(test::Utf8Path(source)));
    const std::string container = data_ + "/{TEST}.cv";
    ASSERT_TRUE(fs::exists(container));
#ifndef _WIN32
    // Windows keeps no mode bits: who may read a container is the folder's ACL.
    struct stat st {};
    ASSERT_EQ(::stat(container.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif

    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(container, header));
    EXPECT_EQ(header.FolderName.Get(), "Мои документы");
    // These are the counts MakeTree builds; the root folder itself is not counted.
    EXPECT_EQ(header.FolderCount, 3);
    EXPECT_EQ(header.FileCount, 6);
    EXPECT_EQ(header.UserId.Get(), "user");

    auto records = IndexRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].FolderName.Get(), "Мои документы");
    // 5 + 3145851 + 1 + 10 + 12 = 3145879 bytes, from a.txt, big.bin, .hidden, 日本語.txt and
    // readonly.txt; empty.bin adds nothing.
    EXPECT_EQ(records[0].SizeText.Get(), std::to_string(5 + 3 * 1048576 + 123 + 1 + 10 + 12));
    EXPECT_EQ(records[0].StoragePath.Get(), container);
    EXPECT_EQ(records[0].StorageFileName.Get(), "{TEST}.cv");
    EXPECT_FALSE(records[0].DateText.Get().empty());

    const std::string target = dir_ / "restored";
    fs::create_directories(target);
    const EngineRun unprotect = Unprotect(container, target);
    EXPECT_EQ(unprotect.Statuses,
              (std::vector<std::int32_t>{STATUS_STARTING, STATUS_UNPROTECTING, STATUS_UNPROTECTED}));
    EXPECT_EQ(Snapshot(target + "/Мои документы"), before);
    EXPECT_FALSE(fs::exists(container));
    EXPECT_TRUE(IndexRecords().empty());
}

// Each case breaks one precondition. Protect must report STARTING and then that one status, while
// the source and the data folder stay as they were. arrange may change the source path, the stats,
// or the pre-built list handed to Protect.
TEST_F(ProtectEngine, RefusesBeforeWritingAnything) {
    struct Case {
        const char* what;
        std::int32_t expected;
        std::function<void(std::string& source, FolderStats& stats, std::shared_ptr<FileList>& list)> arrange;
    };
    const std::vector<Case> cases = {
        {"missing source", STATUS_SOURCE_MISSING, [&](std::string& s, FolderStats&, auto&) { s += "-gone"; }},
        {"source without own name", STATUS_SOURCE_MISSING, [&](std::string& s, FolderStats&, auto&) { s += "/"; }},
        {"empty source", STATUS_SOURCE_MISSING,
         [&](std::string& s, FolderStats& stats, std::shared_ptr<FileList>& list) {
             list = std::make_shared<FileList>();
             EnumerateFolder(s, *list, stats);
             // A list of the real tree is passed, but the source path is emptied, so the path is
             // rejected even with a filled list at hand.
             s.clear();
         }},
        {"no data location", STATUS_STORAGE_MISSING,
         [&](std::string&, FolderStats&, auto&) { CurrentSettings().DataLocation.Set(dir_ / "nowhere"); }},
        {"data location inside the source", STATUS_STORAGE_MISSING,
         [&](std::string& s, FolderStats&, auto&) {
             fs::create_directories(s + "/inner");
             CurrentSettings().DataLocation.Set(s + "/inner");
         }},
        {"program folder inside the source", STATUS_SOURCE_MISSING,
         [&](std::string& s, FolderStats&, auto&) {
             // The program folder is moved into the source, which protecting and erasing would
             // remove, and the engine refuses with SOURCE_MISSING.
             fs::rename(program_, s + "/program");
             SetProgramFolder(s + "/program/");
         }},
        {"install folder inside the source", STATUS_SOURCE_MISSING,
         [&](std::string& s, FolderStats&, auto&) {
             const std::string install = s + "/.config/corvane";
             fs::create_directories(install);
             // The configuration database moves with it, so the install folder inside the source
             // is a working one.
             fs::rename(ConfigDatabasePath(), install + "/config.db");
             SetInstallFolder(install);
         }},
        {"container exists", STATUS_STORAGE_EXISTS,
         [&](std::string&, FolderStats&, auto&) { WriteFile(data_ + "/{TEST}.cv", "someone else's"); }},
        {"no disk space", STATUS_NO_DISK_SPACE,
         [&](std::string& s, FolderStats& stats, std::shared_ptr<FileList>& list) {
             list = std::make_shared<FileList>();
             EnumerateFolder(s, *list, stats);
             // 2^60 bytes to store: the listed files are real, but the space check must fail.
             stats.TotalBytes = std::int64_t{1} << 60;
         }},
        {"empty folder", STATUS_EMPTY_FOLDER,
         [&](std::string& s, FolderStats&, auto&) {
             s = dir_ / "empty";
             fs::create_directories(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh fixture, because cases move the program folder or change
        // settings. TearDown and Clear end it before the next case.
        SetUp();
        std::string source = MakeTree("case");
        FolderStats stats;
        std::shared_ptr<FileList> list;
        c.arrange(source, stats, list);
        // The Snapshot is of the case folder itself, because some cases point source elsewhere.
        const auto before = Snapshot(dir_ / "case");
        const std::vector<std::string> dataBefore = DataFiles();

        const EngineRun run = Protect(source, "{TEST}.cv", list, stats);
        EXPECT_EQ(run.Statuses, (std::vector<std::int32_t>{STATUS_STARTING, c.expected}));
        EXPECT_EQ(Snapshot(dir_ / "case"), before);
        // DataFiles throws when data_ is missing, so this check runs only where data_ exists.
        if (fs::exists(data_)) {
            EXPECT_EQ(DataFiles(), dataBefore);
        }
        TearDown();
        ASSERT_TRUE(dir_.Clear());
    }
}

// An open failed through the hook makes one file unreadable. Protect still ends PROTECTED, lists
// that file as its one error, and erases everything else, leaving the file and the folders holding
// it. Restoring the container gives the tree without that file.
TEST_F(ProtectEngine, UnreadableFileStaysListedAndOutOfTheContainer) {
    const std::string source = MakeTree();
    const std::string locked = source + "/Nested/Deeper/日本語.txt";
    // The hook fails only the open of that one path; every other operation goes through.
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        return op == FileOp::Open && path == locked;
    });
    const EngineRun run = Protect(source);
    SetFileFaultHook(nullptr);

    EXPECT_EQ(run.Final(), STATUS_PROTECTED);
    EXPECT_EQ(run.Errors, std::vector<std::string>{locked});
    // Only the locked file and the folders holding it are left.
    EXPECT_EQ(Snapshot(source),
              (std::map<std::string, std::string>{
                  {"Nested", "folder"}, {"Nested/Deeper", "folder"}, {"Nested/Deeper/日本語.txt", "rw:konnichiwa"}}));

    // The container lacks the file; the restore still completes.
    const std::string target = dir_ / "restored";
    fs::create_directories(target);
    EXPECT_EQ(Unprotect(data_ + "/{TEST}.cv", target).Final(), STATUS_UNPROTECTED);
    EXPECT_TRUE(fs::exists(test::Utf8Path(target + "/Мои документы/big.bin")));
    EXPECT_TRUE(fs::exists(test::Utf8Path(target + "/Мои документы/Nested/Deeper")));
    EXPECT_FALSE(fs::exists(test::Utf8Path(target + "/Мои документы/Nested/Deeper/日本語.txt")));
}

TEST_F(ProtectEngine, FileChangedAfterListingIsNeverErased) {
    // Shrunk: its record cannot be filled; nothing is kept of the run.
    {
        const std::string source = MakeTree("shrinks");
        FolderStats stats;
        auto list = std::make_shared<FileList>();
        EnumerateFolder(source, *list, stats);
        // big.bin shrinks from 3145851 bytes to 1000, fewer than listed. Its content cannot be
        // read in full, so the run ends COPY_FAILED and keeps neither a container nor a record.
        fs::resize_file(source + "/big.bin", 1000);
        const auto before = Snapshot(source);
        EXPECT_EQ(Protect(source, "{TEST}.cv", list, stats).Final(), STATUS_COPY_FAILED);
        EXPECT_EQ(Snapshot(source), before);
        EXPECT_TRUE(DataFiles().empty());
        EXPECT_TRUE(IndexRecords().empty());
    }
    // Grown: packed as listed, but the file itself stays and is listed.
    {
        const std::string source = MakeTree("grows");
        FolderStats stats;
        auto list = std::make_shared<FileList>();
        EnumerateFolder(source, *list, stats);
        // Appending 9 bytes makes a.txt 14 bytes long against the 5 listed. It is the one file
        // left and the one error reported.
        std::ofstream(source + "/a.txt", std::ios::app) << " and more";
        const EngineRun run = Protect(source, "{GROWS}.cv", list, stats);
        EXPECT_EQ(run.Final(), STATUS_PROTECTED);
        EXPECT_EQ(run.Errors, std::vector<std::string>{source + "/a.txt"});
        EXPECT_EQ(Snapshot(source), (std::map<std::string, std::string>{{"a.txt", "rw:hello and more"}}));
    }
}

// Links inside the source are kept together with the folders that hold them. The file outside that
// a link points at is unchanged.
TEST_F(ProtectEngine, EraseLeavesLinksAndWhatTheyPointAt) {
    const std::string source = MakeTree();
    WriteFile(dir_ / "outside/keep.txt", "outside");
    fs::create_symlink(dir_ / "outside/keep.txt", source + "/file-link");
    fs::create_directory_symlink(dir_ / "outside", source + "/Nested/folder-link");

    EXPECT_EQ(Protect(source).Final(), STATUS_PROTECTED);
    EXPECT_EQ(Snapshot(source),
              (std::map<std::string, std::string>{{"file-link", "link:" + (dir_ / "outside/keep.txt")},
                                                  {"Nested", "folder"},
                                                  {"Nested/folder-link", "link:" + (dir_ / "outside")}}));
    EXPECT_EQ(test::ReadFile(dir_ / "outside/keep.txt"), "outside");
}

TEST_F(ProtectEngine, FailedWriteLeavesSourceAndNoContainer) {
    // One folder and one file: the lead-in, the header, the folder's record, the
    // file's record and its content each start at a known offset.
    const std::string source = dir_ / "small";
    WriteFile(source + "/Sub/only.txt", Pattern(5000, 3));
    struct Case {
        const char* what;
        std::int64_t offset;
        std::int32_t expected;
    };
    // From the case offsets, the header starts at byte 2 and the folder record at 1922, and each
    // record takes 536 bytes. That puts the file record at 2458 and the content at 2994.
    const Case cases[] = {
        {"lead-in", 0, STATUS_MARK_WRITE_FAILED},        {"header", 2, STATUS_HEADER_WRITE_FAILED},
        {"folder record", 1922, STATUS_COPY_FAILED},     {"file record", 1922 + 536, STATUS_COPY_FAILED},
        {"content", 1922 + 2 * 536, STATUS_COPY_FAILED},
    };
    const auto before = Snapshot(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool hit = false;
        // Fails only a write to a temporary item in data_ that starts exactly at c.offset. hit
        // records that the write happened, so a case whose offset is never written cannot pass
        // silently.
        SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t offset, std::size_t) {
            const bool fail = op == FileOp::Write && test::IsPartialIn(path, data_) && offset == c.offset;
            hit = hit || fail;
            return fail;
        });
        const EngineRun run = Protect(source);
        SetFileFaultHook(nullptr);
        EXPECT_TRUE(hit);
        EXPECT_EQ(run.Final(), c.expected);
        // No failure gets as far as the erase, so the source must match its Snapshot.
        EXPECT_FALSE(run.Saw(STATUS_ERASE_STARTED));
        EXPECT_EQ(Snapshot(source), before);
        EXPECT_TRUE(DataFiles().empty());
        EXPECT_TRUE(IndexRecords().empty());
    }
}

TEST_F(ProtectEngine, FailedWriteWhileThePackingWaitsEndsCleanly) {
    // Far more content than the buffers between packing and writing hold: when
    // the write fails, the packing thread is waiting for a free buffer.
    const std::string source = dir_ / "large";
    WriteFile(source + "/big.bin", Pattern(24 * 1048576, 5));
    WriteFile(source + "/later.txt", "later");
    const auto before = Snapshot(source);
    // 2994 + 16777216 = 16780210, a byte 16 MiB into the content and well inside the 24 MiB file.
    const std::int64_t failAt = 1922 + 2 * 536 + 16 * 1048576;
    bool hit = false;
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t offset, std::size_t length) {
        // Matches the write whose byte range, from offset up to but not including offset + length,
        // holds failAt, because writes need not start exactly there.
        const bool fail = op == FileOp::Write && test::IsPartialIn(path, data_) && offset <= failAt &&
                          failAt < offset + static_cast<std::int64_t>(length);
        hit = hit || fail;
        return fail;
    });
    const EngineRun run = Protect(source);
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(hit);
    EXPECT_EQ(run.Final(), STATUS_COPY_FAILED);
    EXPECT_FALSE(run.Saw(STATUS_ERASE_STARTED));
    EXPECT_EQ(Snapshot(source), before);
    EXPECT_TRUE(DataFiles().empty());
    EXPECT_TRUE(IndexRecords().empty());
}

// Nested is swapped for a link to decoy at the point the comment below names. The erase must not
// follow that link into decoy. The moved original no longer lies under the source, so it stays as
// well.
TEST_F(ProtectEngine, FolderSwappedForALinkBeforeTheEraseIsNotFollowed) {
    const std::string source = MakeTree();
    WriteFile(dir_ / "decoy/Deeper/日本語.txt", "not yours");
    WriteFile(dir_ / "decoy/Deeper/other.txt", "not yours either");
    const auto decoyBefore = Snapshot(dir_ / "decoy");
    bool swapped = false;
    // The index is opened after the container is proven and before the erase.
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        // swapped makes the swap happen once, at the first open of the index database.
        if (op == FileOp::Open && path == ConfigDatabasePath() && !swapped) {
            swapped = true;
            fs::rename(source + "/Nested", dir_ / "moved");
            fs::create_directory_symlink(dir_ / "decoy", source + "/Nested");
        }
        return false;
    });
    const EngineRun run = Protect(source);
    SetFileFaultHook(nullptr);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(run.Final(), STATUS_PROTECTED);
    EXPECT_EQ(Snapshot(dir_ / "decoy"), decoyBefore);
    // The link itself is left in place, like the links in EraseLeavesLinksAndWhatTheyPointAt.
    EXPECT_TRUE(fs::is_symlink(source + "/Nested"));
    EXPECT_EQ(test::ReadFile(dir_ / "moved/Deeper/日本語.txt"), "konnichiwa");
}

// Bit 0x10 of byte 5000 is flipped when the container is synced. The read-back must then fail the
// run with COPY_FAILED, leave the source as it was, and leave no container in data_.
TEST_F(ProtectEngine, ReadBackCatchesAContainerAlteredOnDisk) {
    const std::string source = MakeTree();
    const auto before = Snapshot(source);
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        if (op == FileOp::Sync && test::IsPartialIn(path, data_)) {
            // A device that loses a bit between the write and the read-back.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(5000);
            char byte = 0;
            file.read(&byte, 1);
            file.seekp(5000);
            byte = static_cast<char>(byte ^ 0x10);
            file.write(&byte, 1);
        }
        return false;
    });
    const EngineRun run = Protect(source);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(run.Final(), STATUS_COPY_FAILED);
    EXPECT_EQ(Snapshot(source), before);
    EXPECT_TRUE(DataFiles().empty());
}

// With the configuration database removed, the index cannot record the container. Protect ends
// INDEX_UPDATE_FAILED, keeps the source, and leaves no container in data_.
TEST_F(ProtectEngine, IndexThatCannotBeUpdatedKeepsTheFolder) {
    const std::string source = MakeTree();
    const auto before = Snapshot(source);
    fs::remove(ConfigDatabasePath());
    const EngineRun run = Protect(source);
    EXPECT_EQ(run.Final(), STATUS_INDEX_UPDATE_FAILED);
    EXPECT_EQ(Snapshot(source), before);
    EXPECT_TRUE(DataFiles().empty());
}

// Action 0 leaves the source in place and skips both erase statuses. Action 2 erases the source,
// and the container restored by Unprotect with 2 as its last argument equals the kept tree.
TEST_F(ProtectEngine, AfterProtectChoiceDecidesTheSourcesFate) {
    SetAfterProtectAction(0);
    const std::string kept = MakeTree("kept");
    const auto before = Snapshot(kept);
    const EngineRun leave = Protect(kept, "{KEPT}.cv");
    EXPECT_EQ(leave.Statuses, (std::vector<std::int32_t>{STATUS_STARTING, STATUS_PROTECTING, STATUS_PROTECTED}));
    EXPECT_EQ(Snapshot(kept), before);
    EXPECT_TRUE(fs::exists(data_ + "/{KEPT}.cv"));

    SetAfterProtectAction(2);
    const std::string wiped = MakeTree("wiped");
    EXPECT_EQ(Protect(wiped, "{WIPED}.cv").Statuses,
              (std::vector<std::int32_t>{STATUS_STARTING, STATUS_PROTECTING, STATUS_ERASE_STARTED, STATUS_ERASE_DONE,
                                         STATUS_PROTECTED}));
    EXPECT_FALSE(fs::exists(wiped));
    const std::string target = dir_ / "restored";
    fs::create_directories(target);
    EXPECT_EQ(Unprotect(data_ + "/{WIPED}.cv", target, 2).Final(), STATUS_UNPROTECTED);
    // Both trees come from the same MakeTree, so the restored one must match the kept source entry
    // for entry.
    EXPECT_EQ(Snapshot(target + "/wiped"), Snapshot(kept));
}

// A file below the source at a relative path too long to store is left in place and listed as an
// error, and so are names holding a backslash outside Windows. Such a folder is listed with a
// trailing slash, while plain.txt is stored and erased.
TEST_F(ProtectEngine, NamesAContainerCannotHoldAreKeptAndListed) {
    const std::string source = dir_ / "names";
    const std::string deep = std::string(200, 'd') + "/" + std::string(60, 'f');
    WriteFile(source + "/plain.txt", "plain");
    WriteFile(source + "/" + deep, "too deep");
    // The deep path is 200 + 1 + 60 = 261 characters below the source.
    std::vector<std::string> expected = {source + "/" + deep};
#ifndef _WIN32
    // On Windows a backslash separates names; only other systems' names hold one.
    WriteFile(source + "/back\\slash.txt", "backslash");
    WriteFile(source + "/odd\\folder/inside.txt", "inside");
    expected.insert(expected.end(),
                    {source + "/back\\slash.txt", source + "/odd\\folder/", source + "/odd\\folder/inside.txt"});
#endif

    const EngineRun run = Protect(source);
    EXPECT_EQ(run.Final(), STATUS_PROTECTED);
    std::vector<std::string> errors = run.Errors;
    // Both sides are sorted, because the order in which errors are reported is not part of the
    // check.
    std::sort(errors.begin(), errors.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(errors, expected);
    const auto left = Snapshot(source);
    EXPECT_EQ(left.count("plain.txt"), 0u);
    EXPECT_EQ(left.at(deep), "rw:too deep");
#ifndef _WIN32
    EXPECT_EQ(left.at("back\\slash.txt"), "rw:backslash");
    EXPECT_EQ(left.at("odd\\folder/inside.txt"), "rw:inside");
#endif
}

} // namespace
} // namespace corvane
