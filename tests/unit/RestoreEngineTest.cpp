/*
 * Drives the engine's restore, export and import runs against real containers in a temporary
 * folder, and checks both the reported statuses and what is left on disk. RestoreEngine adds an
 * empty target folder to the shared engine fixture, along with helpers that protect sample
 * folders. WriteCraftedContainer builds a container record by record, so tests can feed paths and
 * folder names that protecting a real folder would not produce. Many tests install a file fault
 * hook to fail or alter one chosen open, read or write. Each of those tests clears the hook right
 * after the engine run, before checking results.
 */
#include "EngineTestSupport.h"
#include "PartialTestSupport.h"
#include "storage/StatusCodes.h"

#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::EngineRun;
using test::Snapshot;
using test::WriteFile;

// One record of a crafted container: a folder entry is written with size -1 and no content bytes,
// a file entry with the length of Content.
struct CraftedEntry {
    bool IsFolder;
    std::string RelativePath; // as stored, with "\"
    std::string Content;
};

// A container as someone else might have written it: the header and records
// exactly as given.
void WriteCraftedContainer(const std::string& path, const std::string& folderName,
                           const std::vector<CraftedEntry>& entries, const std::string& storageFileName = "{C}.cv") {
    StorageHeaderInput input;
    input.UserId = "user";
    input.Password = "password";
    input.RecoveryKey = std::string(NoRecoveryMarker);
    input.SmartKeyId = std::string(PasswordModeMarker);
    input.StorageFileName = storageFileName;
    input.FolderName = folderName;
    // The same key source seeds the body cipher below, so header and body are built from one
    // input.
    input.BodyKeySource = std::string(64, 'b');
    // The header's folder count, file count and total bytes are summed from the entries
    // themselves, so only the paths and names differ from a real container; e.g. files of 2 and 4
    // bytes give FileCount 2 and TotalBytes 6.
    for (const CraftedEntry& e : entries) {
        (e.IsFolder ? input.FolderCount : input.FileCount) += 1;
        input.TotalBytes += static_cast<std::int64_t>(e.Content.size());
    }
    EncryptedHeader header;
    ASSERT_TRUE(BuildStorageHeader(input, header));
    File file;
    // Opened create-new, so each caller passes a path that does not exist yet.
    ASSERT_TRUE(file.Open(path, File::Mode::CreateNew));
    // Written in order: the lead-in, the encrypted header, then the cipher body in which each
    // record is followed by its content.
    ASSERT_TRUE(file.WriteAll(LeadIn.data(), LeadIn.size()));
    ASSERT_TRUE(file.WriteAll(header.data(), header.size()));
    CipherContext body;
    ASSERT_TRUE(InitCipher(body, input.BodyKeySource));
    ContainerBodyWriter writer(file, body);
    for (const CraftedEntry& e : entries) {
        EntryRecord record{};
        record.IsFolder = e.IsFolder ? 1 : 0;
        record.RelativePath.Set(e.RelativePath);
        record.Size = e.IsFolder ? -1 : static_cast<std::int64_t>(e.Content.size());
        ASSERT_TRUE(writer.WriteRecord(record));
        // Copied because WriteContent takes a mutable buffer while the entry is const.
        std::string content = e.Content;
        ASSERT_TRUE(writer.WriteContent(reinterpret_cast<unsigned char*>(content.data()), content.size()));
    }
    ASSERT_TRUE(file.Close());
}

// Gives every test an existing, empty target folder under the test directory; restores create
// their folder inside it.
class RestoreEngine : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        target_ = dir_ / "target";
        fs::create_directories(target_);
    }

    // A protected folder "Photos" in the data location; returns its container.
    std::string ProtectSample(const std::string& name = "Photos", const std::string& storage = "{P}.cv") {
        const std::string source = dir_ / name;
        WriteFile(source + "/a.txt", "alpha");
        WriteFile(source + "/b.txt", "bravo");
        // 2 MiB + 5 bytes, so c.bin does not end on a mebibyte boundary; the sample totals 5 + 5 +
        // 2097157 = 2097167 bytes, which the export test expects as the record's size.
        WriteFile(source + "/Sub/c.bin", std::string(2 * 1048576 + 5, 'c'));
        EXPECT_EQ(Protect(source, storage).Final(), STATUS_PROTECTED);
        // The container lands in the data location under the storage name given, e.g. data_ +
        // "/{P}.cv" by default.
        return data_ + "/" + storage;
    }

    // A protected folder with a file far larger than the buffers between
    // reading the container and restoring it.
    std::string ProtectLarge() {
        const std::string source = dir_ / "Large";
        WriteFile(source + "/small.txt", "small");
        std::string big(20 * 1048576, '\0');
        for (std::size_t i = 0; i < big.size(); ++i) {
            // Each byte depends on its position (i * 7 plus a drift that steps every 4093 bytes),
            // so a misplaced or repeated chunk changes the content instead of reading back the
            // same.
            big[i] = static_cast<char>(i * 7 + i / 4093);
        }
        WriteFile(source + "/big.bin", big);
        EXPECT_EQ(Protect(source, "{L}.cv").Final(), STATUS_PROTECTED);
        return data_ + "/{L}.cv";
    }

    std::string target_;
};

TEST_F(RestoreEngine, ContainerThatWouldEscapeTheTargetIsRefused) {
    struct Case {
        const char* what;
        std::string folderName;
        std::vector<CraftedEntry> entries;
        std::int32_t expected;
    };
    // Records that climb out with .. fail while copying, after earlier records may already be
    // restored; a folder name that is empty, a dot, two dots or holds a separator is refused
    // before any folder is made.
    const std::vector<Case> cases = {
        {"climbs out with ..",
         "Safe",
         {{false, "\\ok.txt", "ok"}, {false, "\\..\\evil.txt", "evil"}},
         STATUS_COPY_FAILED},
        {"climbs out from a subfolder",
         "Safe",
         {{true, "\\Sub\\", ""}, {false, "\\Sub\\..\\..\\evil.txt", "evil"}},
         STATUS_COPY_FAILED},
        {"empty folder name", "", {{false, "\\x.txt", "x"}}, STATUS_FOLDER_CREATE_FAILED},
        {"dot folder name", ".", {{false, "\\x.txt", "x"}}, STATUS_FOLDER_CREATE_FAILED},
        {"dot-dot folder name", "..", {{false, "\\evil.txt", "x"}}, STATUS_FOLDER_CREATE_FAILED},
        {"folder name with a separator", "../evil", {{false, "\\x.txt", "x"}}, STATUS_FOLDER_CREATE_FAILED},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name per case ({C1}.cv, {C2}.cv, ...) because WriteCraftedContainer creates the
        // file new.
        const std::string container = data_ + "/{C" + std::to_string(++n) + "}.cv";
        WriteCraftedContainer(container, c.folderName, c.entries);
        // Compared afterwards only for folder-name refusals, where nothing at all may change; the
        // .. cases may leave Safe/ok.txt behind.
        const auto outsideBefore = Snapshot(dir_.Path());
        const EngineRun run = Unprotect(container, target_);
        EXPECT_EQ(run.Final(), c.expected);
        EXPECT_TRUE(fs::exists(container)) << "a container not restored whole is kept";
        EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir_ / "target/evil.txt"));
        if (c.expected == STATUS_FOLDER_CREATE_FAILED) {
            EXPECT_EQ(Snapshot(dir_.Path()), outsideBefore) << "nothing written anywhere";
        }
        // Clears what a .. case restored, so the next case's Safe folder does not already exist.
        fs::remove_all(target_ + "/Safe");
    }
}

TEST_F(RestoreEngine, ContainerNamingAFileTwiceIsKept) {
    const std::string container = data_ + "/{TWICE}.cv";
    WriteCraftedContainer(
        container, "Twice",
        {{false, "\\same.txt", "first"}, {false, "\\other.txt", "other"}, {false, "\\same.txt", "second"}});
    const EngineRun run = Unprotect(container, target_);
    // The second same.txt cannot be created over the first, so the run stops with a create failure
    // and the file keeps its first content.
    EXPECT_EQ(run.Final(), STATUS_FILE_CREATE_FAILED);
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(test::ReadFile(target_ + "/Twice/same.txt"), "first");
}

TEST_F(RestoreEngine, FileThatCannotBeCreatedKeepsTheContainer) {
    const std::string container = ProtectSample();
    const std::string blocked = target_ + "/Photos/b.txt";
    // Fails only the open of b.txt under a partial item in the target, so a.txt and Sub/c.bin
    // still restore in full.
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        return op == FileOp::Open && test::IsInsidePartialIn(path, target_) && path.ends_with("/b.txt");
    });
    const EngineRun run = Unprotect(container, target_);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(run.Final(), STATUS_FILE_CREATE_FAILED);
    EXPECT_EQ(test::ReadFile(target_ + "/Photos/a.txt"), "alpha");
    EXPECT_EQ(fs::file_size(target_ + "/Photos/Sub/c.bin"), 2u * 1048576 + 5);
    EXPECT_FALSE(fs::exists(blocked));
    EXPECT_TRUE(fs::exists(container));
    // The index still lists the one record, since the container was not restored whole.
    EXPECT_EQ(IndexRecords().size(), 1u);
}

TEST_F(RestoreEngine, FailedWriteOrReadKeepsTheContainerAndLeavesNothing) {
    struct Case {
        const char* what;
        std::function<std::string()> protect;
        FileOp op;
        const char* file;  // the restored file that fails, or none for the container
        std::int64_t from; // the first offset that fails
    };
    // Faults in turn: writes to big.bin from 12 MiB on, writes to b.txt from its first byte, and
    // reads of the container from 8 MiB on; each must end as a copy failure with the target left
    // empty.
    const std::vector<Case> cases = {
        {"a large file's write, while the reading waits", [&] { return ProtectLarge(); }, FileOp::Write, "/big.bin",
         12 * 1048576},
        {"a small file's write, beside the restore", [&] { return ProtectSample(); }, FileOp::Write, "/b.txt", 0},
        {"the container's read, half-way", [&] { return ProtectLarge(); }, FileOp::Read, nullptr, 8 * 1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string container = c.protect();
        bool hit = false;
        // Fails every matching operation at or past c.from and records that one did, so a run that
        // finished before reaching the offset cannot pass.
        SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t offset, std::size_t) {
            // With no file named, the fault matches the container path; otherwise it matches a
            // path under a partial item in the target that ends with the file name.
            const bool target = c.file == nullptr ? path == container
                                                  : test::IsInsidePartialIn(path, target_) && path.ends_with(c.file);
            const bool fail = op == c.op && target && offset >= c.from;
            hit = hit || fail;
            return fail;
        });
        const EngineRun run = Unprotect(container, target_);
        SetFileFaultHook(nullptr);
        EXPECT_TRUE(hit);
        EXPECT_EQ(run.Final(), STATUS_COPY_FAILED);
        EXPECT_TRUE(fs::exists(container));
        EXPECT_EQ(IndexRecords().size(), 1u);
        // Not even files completed before the failure remain in the target.
        EXPECT_TRUE(fs::is_empty(target_));
        // The next case starts from an empty data location.
        ASSERT_TRUE(RemoveContainerAndRecord(container));
        TConfigDatabase database;
        ASSERT_TRUE(database.Open(TConfigDatabase::Access::Write) && database.DeleteRecord(1));
    }
}

TEST_F(RestoreEngine, RestoredFileThatReadsBackDifferentKeepsTheContainer) {
    const std::string container = ProtectSample();
    int opens = 0;
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        // The first open writes the file; the second reads it back, and meets
        // other bytes than were written (a third tells a changed file from an
        // unreadable one).
        if (op == FileOp::Open && test::IsInsidePartialIn(path, target_) && path.ends_with("/b.txt") && ++opens == 2) {
            // Same length, other bytes ("bravo" against "BRAVO"), so only comparing the content
            // read back can notice the change.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "BRAVO";
        }
        return false;
    });
    const EngineRun run = Unprotect(container, target_);
    SetFileFaultHook(nullptr);
    // At least two opens show that the read-back happened; a third is allowed.
    EXPECT_GE(opens, 2);
    EXPECT_EQ(run.Final(), STATUS_COPY_FAILED);
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(IndexRecords().size(), 1u);
}

TEST_F(RestoreEngine, TruncatedBodyKeepsTheContainer) {
    const std::string container = ProtectSample();
    const auto size = fs::file_size(container);
    // One cut drops only the final byte, the other keeps a fixed short prefix; both must be
    // reported as an incomplete container.
    for (std::uintmax_t cut : {size - 1, std::uintmax_t{1922 + 536 + 3}}) {
        SCOPED_TRACE(cut);
        // The whole file is set aside and renamed back after each cut, so the next cut starts from
        // the full container.
        fs::copy_file(container, container + ".full");
        fs::resize_file(container, cut);
        EXPECT_EQ(Unprotect(container, target_).Final(), STATUS_STORAGE_INCOMPLETE);
        EXPECT_TRUE(fs::exists(container));
        EXPECT_EQ(IndexRecords().size(), 1u);
        fs::remove_all(target_ + "/Photos");
        fs::rename(container + ".full", container);
    }
}

TEST_F(RestoreEngine, ShortOrForeignHeaderIsReportedNotSwallowed) {
    // Shorter than any header: cut short.
    WriteFile(data_ + "/short.cv", std::string(1000, 'x'));
    // A 1000-byte file is reported as incomplete, while 5000 bytes of noise fail to open instead;
    // neither writes into the target.
    EXPECT_EQ(Unprotect(data_ + "/short.cv", target_).Statuses,
              (std::vector<std::int32_t>{STATUS_STARTING, STATUS_STORAGE_INCOMPLETE}));
    WriteFile(data_ + "/noise.cv", std::string(5000, 'x'));
    EXPECT_EQ(Unprotect(data_ + "/noise.cv", target_).Statuses,
              (std::vector<std::int32_t>{STATUS_STARTING, STATUS_STORAGE_OPEN_FAILED}));
    EXPECT_TRUE(fs::is_empty(target_));
}

TEST_F(RestoreEngine, TargetFolderPreChecks) {
    const std::string container = ProtectSample();
    // In call order: a missing container, a missing target folder, and a target already holding a
    // folder with the container's folder name.
    EXPECT_EQ(Unprotect(data_ + "/absent.cv", target_).Final(), STATUS_STORAGE_MISSING);
    EXPECT_EQ(Unprotect(container, dir_ / "no-such-folder").Final(), STATUS_SOURCE_MISSING);
    fs::create_directories(target_ + "/Photos");
    EXPECT_EQ(Unprotect(container, target_).Final(), STATUS_TARGET_FOLDER_EXISTS);
    EXPECT_TRUE(fs::is_empty(target_ + "/Photos"));
    EXPECT_TRUE(fs::exists(container));
}

TEST_F(RestoreEngine, DeletesTheRecordOfItsOwnContainerEvenWhenTheNumberIsStale) {
    const std::string first = ProtectSample("First", "{1}.cv");
    const std::string second = ProtectSample("Second", "{2}.cv");
    ASSERT_EQ(IndexRecords().size(), 2u);
    // The console chose record 1 before another program changed the order.
    EXPECT_EQ(Unprotect(second, target_, 1).Final(), STATUS_UNPROTECTED);
    const auto records = IndexRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].StoragePath.Get(), first);
}

TEST_F(RestoreEngine, ExportThenImportIsByteIdentical) {
    const std::string container = ProtectSample();
    const std::string original = test::ReadFile(container);
    const std::string exported = dir_ / "exported/Photos";
    fs::create_directories(dir_ / "exported");

    // Exporting with false copies the container out byte for byte and leaves container and record
    // in place; exporting again meets the file already there.
    EXPECT_EQ(Export(container, exported, false).Statuses,
              (std::vector<std::int32_t>{STATUS_STARTING, STATUS_EXPORTING, STATUS_EXPORTED}));
    EXPECT_EQ(test::ReadFile(exported), original);
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(Export(container, exported, false).Final(), STATUS_TARGET_FILE_EXISTS);

    // The record beside the exported file is in the way too.
    fs::remove(exported);
    EXPECT_EQ(Export(container, exported, false).Final(), STATUS_TARGET_FILE_EXISTS);
    fs::remove(exported + ".meta");
    // Exporting with true moves the container, so afterwards the container and its index record
    // are both gone.
    EXPECT_EQ(Export(container, exported, true).Final(), STATUS_EXPORTED);
    EXPECT_FALSE(fs::exists(container));
    EXPECT_TRUE(IndexRecords().empty());

    // Under the name its header gives, listed with the folder's size, as
    // protect lists it.
    const std::string imported = container;
    // Importing to the former container path gives back the same bytes and one record whose size
    // text is 5 + 5 + 2097157 = 2097167.
    EXPECT_EQ(Import(exported, "Photos", imported).Statuses,
              (std::vector<std::int32_t>{STATUS_STARTING, STATUS_IMPORTING, STATUS_IMPORTED}));
    EXPECT_EQ(test::ReadFile(imported), original);
    const auto records = IndexRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].SizeText.Get(), std::to_string(5 + 5 + 2 * 1048576 + 5));
    EXPECT_EQ(records[0].StorageFileName.Get(), "{P}.cv");
    EXPECT_EQ(records[0].StoragePath.Get(), imported);
    // A second import onto the container now present is refused.
    EXPECT_EQ(Import(exported, "Photos", imported).Final(), STATUS_STORAGE_EXISTS);

    EXPECT_EQ(Unprotect(imported, target_).Final(), STATUS_UNPROTECTED);
    EXPECT_EQ(test::ReadFile(target_ + "/Photos/b.txt"), "bravo");
}

TEST_F(RestoreEngine, ImportRefusesAHeaderNamingAnotherPlace) {
    const std::string crafted = dir_ / "crafted";
    // The header names the storage file ../../evil; import refuses to open it and writes nothing
    // at the requested destination.
    WriteCraftedContainer(crafted, "Photos", {{false, "\\a.txt", "a"}}, "../../evil");
    EXPECT_EQ(Import(crafted, "Photos", data_ + "/x.cv").Statuses,
              (std::vector<std::int32_t>{STATUS_STARTING, STATUS_STORAGE_OPEN_FAILED}));
    EXPECT_FALSE(fs::exists(data_ + "/x.cv"));
    EXPECT_EQ(Import(dir_ / "missing", "Photos", data_ + "/x.cv").Final(), STATUS_IMPORT_FILE_MISSING);
}

TEST_F(RestoreEngine, FailedCopyLeavesNoPartialFileAndKeepsTheSource) {
    const std::string container = ProtectSample();
    const std::string exported = dir_ / "Photos.out";
    // Fails every write past offset 0 to a partial item directly in the test directory, where the
    // exported file is built, so the copy starts and then breaks.
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t offset, std::size_t) {
        return op == FileOp::Write && test::IsPartialIn(path, dir_.Path().string()) && offset > 0;
    });
    EXPECT_EQ(Export(container, exported, true).Final(), STATUS_COPY_FAILED);
    SetFileFaultHook(nullptr);
    // Neither the final name nor any partial item remains, and the move did not delete the source
    // or its record.
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_TRUE(test::PartialItemsIn(dir_.Path().string()).empty());
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(IndexRecords().size(), 1u);
}

} // namespace
} // namespace corvane
