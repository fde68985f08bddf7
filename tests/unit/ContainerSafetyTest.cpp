/*
 * Runs the whole engine (protect, import, export, unprotect) through situations that could lose or
 * misreport data. These include a process killed mid-write, containers cut short or with inflated
 * counts, container paths at the index's length limit, hostile folder names and export paths, a
 * name taken by another program, and a full file system. Each test checks the final status and
 * also what is left on disk and in the index. Fault hooks inject failures and must be reset to
 * nullptr before assertions that run more operations. Some tests move the data location and data_
 * together.
 */
#include "EngineTestSupport.h"
#include "PartialTestSupport.h"
#include "storage/StatusCodes.h"
#include "storage/VerifyContainer.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::EngineRun;
using test::ReadFile;
using test::Snapshot;
using test::WriteFile;

// Returns only the permission bits (including set-id and sticky bits) without following a symlink,
// or 0 if the path cannot be stat'ed.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Lists one level of a folder, sorted, so expected contents can be compared regardless of
// directory order.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Rewrites the header of the container at path as edit leaves it.
void EditHeader(const std::string& path, const std::function<void(StorageHeader&)>& edit) {
    // The read must succeed, so the container must already carry a valid header for the test
    // installation.
    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(path, header));
    edit(header);
    CipherContext context;
    EncryptedHeader encrypted;
    ASSERT_TRUE(InitCipher(context, test::TestInstallation().HeaderPassPhrase));
    // Re-encrypts with the test installation's pass phrase and overwrites the header in place at
    // kHeaderOffset. The body and file length are left unchanged.
    ASSERT_TRUE(ApplyCipher(context, &header, encrypted.data(), encrypted.size()));
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::ReadWrite));
    ASSERT_TRUE(file.Seek(kHeaderOffset));
    ASSERT_TRUE(file.WriteAll(encrypted.data(), encrypted.size()));
}

class ContainerSafety : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        target_ = dir_ / "target";
        fs::create_directories(target_);
    }

    // A folder of two small files and a subfolder with a large one.
    std::string MakeSource(const std::string& name) {
        const std::string source = dir_ / name;
        WriteFile(source + "/a.txt", "alpha");
        WriteFile(source + "/b.txt", "bravo");
        std::string large(256 * 1024 + 5, '\0');
        for (std::size_t i = 0; i < large.size(); ++i) {
            // The bytes vary with position, so a block of the large file written at the wrong
            // place or out of order would not match.
            large[i] = static_cast<char>(i * 31 + i / 7);
        }
        WriteFile(source + "/Sub/c.bin", large);
        return source;
    }

    // Protects a fresh "Photos"; returns its container and keeps what the
    // folder held in sample_.
    std::string ProtectSample(const std::string& storage = "{P}.cv") {
        const std::string source = MakeSource("Photos");
        sample_ = Snapshot(source);
        // The expected status is checked inside a helper, so a failed protect is reported but the
        // test goes on.
        EXPECT_EQ(Protect(source, storage).Final(), STATUS_PROTECTED);
        return data_ + "/" + storage;
    }

    std::string target_;
    std::map<std::string, std::string> sample_;
};

TEST_F(ContainerSafety, KilledOperationLeavesNothingUnderTheFinalNameAndTheRetrySweepsIt) {
    const std::string container = ProtectSample();
    const std::string original = ReadFile(container);
    const std::string fresh = MakeSource("Fresh");
    const std::string exports = dir_ / "exports";
    fs::create_directories(exports);
    const std::string incoming = dir_ / "incoming/Photos";
    fs::create_directories(dir_ / "incoming");
    // A copy of the container under a plain name stands in for an exported one arriving from
    // elsewhere.
    fs::copy_file(container, incoming);
    // A container of its own name: the import takes the name its header gives.
    EditHeader(incoming, [](StorageHeader& header) { header.StorageFileName.Set("{IMPORTED}.cv"); });

    struct Case {
        const char* what;
        std::string folder; // where the operation writes
        std::string finalPath;
        std::function<EngineRun()> run;
        std::int32_t success;
    };
    const std::vector<Case> cases = {
        {"protect", data_, data_ + "/{FRESH}.cv", [&] { return Protect(fresh, "{FRESH}.cv"); }, STATUS_PROTECTED},
        {"import", data_, data_ + "/{IMPORTED}.cv",
         [&] { return Import(incoming, "Photos", data_ + "/{IMPORTED}.cv"); }, STATUS_IMPORTED},
        {"export", exports, exports + "/Photos", [&] { return Export(container, exports + "/Photos"); },
         STATUS_EXPORTED},
        {"unprotect", target_, target_ + "/Photos", [&] { return Unprotect(container, target_); }, STATUS_UNPROTECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The predicate matches any write into the operation's folder; the child runs the
            // operation and must be held at such a write.
            test::StoppedChild child(
                [&](FileOp op, const std::string& path) {
                    return op == FileOp::Write && path.starts_with(c.folder + "/");
                },
                [&] { (void)c.run(); });
            ASSERT_TRUE(child.WaitStopped()) << "the operation never wrote";
            // The operation is alive: its item is not for sweeping.
            SweepPartialItems(c.folder);
            EXPECT_EQ(test::PartialItemsIn(c.folder).size(), 1u);
            child.Kill();
        }
        // After the kill the partial item stays, but nothing exists under the final name.
        EXPECT_FALSE(fs::exists(c.finalPath)) << "a part of it under the final name";
        EXPECT_EQ(test::PartialItemsIn(c.folder).size(), 1u);

        // A rerun must succeed and also clear the leftover from the killed run.
        EXPECT_EQ(c.run().Final(), c.success);
        EXPECT_TRUE(test::PartialItemsIn(c.folder).empty()) << "the leftover was not swept";
    }
    // The exported file must match the container byte for byte, and the restored folder must match
    // what was protected.
    EXPECT_TRUE(ReadFile(exports + "/Photos") == original);
    EXPECT_TRUE(Snapshot(target_ + "/Photos") == sample_);
}

TEST_F(ContainerSafety, IncompleteContainerIsNeverTakenForWhole) {
    // One subfolder holding two files of one size: the entries end at known
    // offsets whatever order the folder lists them in.
    const std::string source = dir_ / "Sample";
    WriteFile(source + "/Sub/one.txt", std::string(1000, '1'));
    WriteFile(source + "/Sub/two.txt", std::string(1000, '2'));
    ASSERT_EQ(Protect(source, "{S}.cv").Final(), STATUS_PROTECTED);
    const std::string container = data_ + "/{S}.cv";
    const std::string whole = ReadFile(container);
    // Three 536-byte records (the folder and two files) after the 1922-byte start, plus 2 × 1000
    // content bytes.
    ASSERT_EQ(whole.size(), 1922u + 3 * 536 + 2000);
    // The folder record, the first file's record and its 1000 bytes: the body ends cleanly between
    // entries, so only the header counts show what is missing.
    const std::size_t afterFirstFile = 1922 + 2 * 536 + 1000;

    struct Case {
        const char* what;
        std::function<void()> damage;
        std::size_t restored; // items the restore can bring back
    };
    const Case cases[] = {
        // As an export killed between two entries leaves it.
        {"cut at an entry boundary", [&] { fs::resize_file(container, afterFirstFile); }, 2},
        // As a protect that left out an unreadable file without counting it
        // out wrote it.
        {"counts a file it does not hold",
         [&] {
             EditHeader(container, [](StorageHeader& header) {
                 // The body is left whole while the header claims one more file of 5 bytes, so the
                 // counts and the body disagree.
                 header.FileCount += 1;
                 header.TotalBytes += 5;
             });
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole container is written back before each case, so the damages do not add up.
        WriteFile(container, whole);
        c.damage();
        const std::string damaged = ReadFile(container);

        const ContainerReport report = VerifyContainer(container);
        EXPECT_FALSE(report.Ok);
        EXPECT_NE(report.Problem.find("incomplete"), std::string::npos) << report.Problem;
        EXPECT_TRUE(report.Incomplete);

        const std::string exported = dir_ / "exported";
        WriteFile(exported, damaged);
        // Importing an incomplete copy is refused. Only the original container and its meta file
        // stay in the data location, and the index keeps its one record.
        EXPECT_EQ(Import(exported, "Sample", dir_ / "{S}.cv").Statuses,
                  (std::vector<std::int32_t>{STATUS_STARTING, STATUS_STORAGE_INCOMPLETE}));
        EXPECT_EQ(Names(data_), (std::vector<std::string>{"{S}.cv", "{S}.cv.meta"}));
        EXPECT_EQ(IndexRecords().size(), 1u);

        // What is there comes back; the container and its record stay.
        const EngineRun run = Unprotect(container, target_);
        EXPECT_EQ(run.Final(), STATUS_STORAGE_INCOMPLETE);
        EXPECT_TRUE(ReadFile(container) == damaged);
        EXPECT_EQ(IndexRecords().size(), 1u);
        // Case one restores the folder and the file before the cut. In case two the body is whole,
        // so all three items come back.
        EXPECT_EQ(Snapshot(target_ + "/Sample").size(), c.restored);
        fs::remove_all(target_ + "/Sample");
    }
}

// A container cut short, however short, is told as incomplete by every
// operation, and stays.
TEST_F(ContainerSafety, ACutContainerIsToldAsIncompleteEverywhere) {
    const std::string container = ProtectSample();
    const std::string whole = ReadFile(container);
    const std::string exports = dir_ / "exports";
    fs::create_directories(exports);
    // Lengths cover one byte short, the lead-in and header with no records, and shorter than the
    // header itself.
    for (const std::size_t length : {whole.size() - 1, std::size_t{1922}, std::size_t{1000}}) {
        SCOPED_TRACE(length);
        WriteFile(container, whole.substr(0, length));
        fs::remove_all(target_ + "/Photos");
        const ContainerReport report = VerifyContainer(container);
        EXPECT_TRUE(report.Incomplete) << report.Problem;
        EXPECT_EQ(Unprotect(container, target_).Final(), STATUS_STORAGE_INCOMPLETE);
        EXPECT_EQ(Export(container, exports + "/Photos", true).Final(), STATUS_STORAGE_INCOMPLETE);
        EXPECT_FALSE(fs::exists(exports + "/Photos"));
        // Every failed operation leaves the cut container at its cut length, and its index record
        // stays.
        EXPECT_EQ(ReadFile(container).size(), length);
        EXPECT_EQ(IndexRecords().size(), 1u);
        const std::string incoming = dir_ / "incoming";
        WriteFile(incoming, whole.substr(0, length));
        EXPECT_EQ(Import(incoming, "Photos", dir_ / "{P}.cv").Final(), STATUS_STORAGE_INCOMPLETE);
    }
    for (const Operation operation : {Operation::Unprotect, Operation::Export, Operation::Import}) {
        EXPECT_NE(StatusMessage(STATUS_STORAGE_INCOMPLETE, operation).find("The storage is incomplete"),
                  std::string::npos);
    }
}

TEST_F(ContainerSafety, HeaderCountsWhatTheContainerHolds) {
    const std::string source = MakeSource("Counted");
    const std::string locked = source + "/b.txt";
    // Failing the open of b.txt makes protect skip it and report it in Errors while still
    // finishing.
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        return op == FileOp::Open && path == locked;
    });
    const EngineRun run = Protect(source, "{C}.cv");
    SetFileFaultHook(nullptr);
    ASSERT_EQ(run.Final(), STATUS_PROTECTED);
    ASSERT_EQ(run.Errors, std::vector<std::string>{locked});

    const std::string container = data_ + "/{C}.cv";
    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(container, header));
    EXPECT_EQ(header.FolderCount, 1);
    EXPECT_EQ(header.FileCount, 2);
    // a.txt (5 bytes) plus c.bin (256 × 1024 + 5 bytes), the two files that were stored.
    EXPECT_EQ(header.TotalBytes, 5 + 256 * 1024 + 5);
    std::int64_t length = 0;
    // The length worked out from the header alone must equal the real file size, which is how a
    // container without the skipped file still verifies.
    ASSERT_TRUE(WholeContainerLength(header, length));
    EXPECT_EQ(length, static_cast<std::int64_t>(fs::file_size(container)));
    const ContainerReport report = VerifyContainer(container);
    EXPECT_TRUE(report.Ok) << report.Problem;
}

TEST_F(ContainerSafety, ContainerPathMustFitTheIndex) {
    const std::string name = "{TEST}.cv";
    // The data location's length that gives a container path of a given length.
    auto locationFor = [&](std::size_t pathLength) {
        // Full dir_ length plus two separators plus the name, so location + "/" + name has exactly
        // pathLength characters.
        const std::size_t fixed = dir_.Path().string().size() + 1 + 1 + name.size();
        return dir_ / std::string(pathLength - fixed, 'd');
    };
    struct Case {
        std::size_t pathLength;
        std::int32_t protect;
        std::int32_t import;
    };
    const Case cases[] = {
        {256, STATUS_PROTECTED, STATUS_IMPORTED},
        {257, STATUS_STORAGE_CREATE_FAILED, STATUS_STORAGE_CREATE_FAILED},
    };
    const std::string exported = dir_ / "Photos.exported";
    fs::copy_file(ProtectSample(), exported);
    // Only the container file is removed; its index record stays, so record counts below are taken
    // relative to recordsBefore.
    fs::remove(data_ + "/{P}.cv");
    EditHeader(exported, [&](StorageHeader& header) { header.StorageFileName.Set(name); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathLength);
        const std::string location = locationFor(c.pathLength);
        fs::create_directories(location);
        // Moving the data location and data_ together keeps later protects, checks and the
        // emptiness test on the same folder.
        CurrentSettings().DataLocation.Set(location);
        data_ = location;
        const std::string storagePath = location + "/" + name;
        ASSERT_EQ(storagePath.size(), c.pathLength);
        const std::size_t recordsBefore = IndexRecords().size();

        const std::string source = MakeSource("Long");
        const auto before = Snapshot(source);
        // A successful protect also erases the source, so its status sequence includes the erase
        // steps. A refused one stops right after starting.
        const std::vector<std::int32_t> expected =
            c.protect == STATUS_PROTECTED
                ? std::vector<std::int32_t>{STATUS_STARTING, STATUS_PROTECTING, STATUS_ERASE_STARTED, STATUS_ERASE_DONE,
                                            STATUS_PROTECTED}
                : std::vector<std::int32_t>{STATUS_STARTING, c.protect};
        EXPECT_EQ(Protect(source, name).Statuses, expected);
        if (c.protect == STATUS_PROTECTED) {
            const auto records = IndexRecords();
            ASSERT_EQ(records.size(), recordsBefore + 1);
            EXPECT_EQ(records.back().StoragePath.Get(), storagePath);
            EXPECT_EQ(Unprotect(records.back().StoragePath.Get(), target_).Final(), STATUS_UNPROTECTED);
            EXPECT_TRUE(Snapshot(target_ + "/Long") == before);
            fs::remove_all(target_ + "/Long");
        } else {
            // On refusal the source is not erased and nothing is created in the location or index.
            EXPECT_TRUE(Snapshot(source) == before);
            EXPECT_TRUE(fs::is_empty(location));
            EXPECT_EQ(IndexRecords().size(), recordsBefore);
            fs::remove_all(source);
        }

        const EngineRun import = Import(exported, "Photos", storagePath);
        EXPECT_EQ(import.Final(), c.import);
        if (c.import == STATUS_IMPORTED) {
            EXPECT_EQ(IndexRecords().back().StoragePath.Get(), storagePath);
        } else {
            EXPECT_TRUE(fs::is_empty(location));
        }
    }
}

TEST_F(ContainerSafety, RestoredFolderIsOpenToItsOwnerOnly) {
    // With umask 022 a new folder would normally get 0755, so 0700 below shows the restore sets
    // the mode itself. The old umask is restored before any assertion can return.
    const mode_t oldMask = ::umask(022);
    const std::string source = dir_ / "Private";
    WriteFile(source + "/secret.txt", "secret");
    fs::permissions(source + "/secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(source, fs::perms::owner_all);
    const EngineRun protect = Protect(source, "{PRIVATE}.cv");
    const EngineRun unprotect = Unprotect(data_ + "/{PRIVATE}.cv", target_);
    ::umask(oldMask);
    ASSERT_EQ(protect.Final(), STATUS_PROTECTED);
    ASSERT_EQ(unprotect.Final(), STATUS_UNPROTECTED);
    EXPECT_EQ(ModeOf(target_ + "/Private"), 0700u);
    EXPECT_EQ(ReadFile(target_ + "/Private/secret.txt"), "secret");
}

TEST_F(ContainerSafety, ImportRefusesAFolderNameThatIsNotAPlainName) {
    const std::string container = ProtectSample();
    // Empty, dot names and names containing a separator are all refused when opening the
    // container, before anything is written.
    for (const std::string name : {"", ".", "..", "Sub/Photos", "../Photos"}) {
        SCOPED_TRACE(name);
        const std::string crafted = dir_ / "crafted";
        fs::copy_file(container, crafted, fs::copy_options::overwrite_existing);
        EditHeader(crafted, [&](StorageHeader& header) { header.FolderName.Set(name); });
        EXPECT_EQ(Import(crafted, name, data_ + "/{X}.cv").Statuses,
                  (std::vector<std::int32_t>{STATUS_STARTING, STATUS_STORAGE_OPEN_FAILED}));
        EXPECT_EQ(Names(data_), (std::vector<std::string>{"{P}.cv", "{P}.cv.meta"}));
        EXPECT_EQ(IndexRecords().size(), 1u);
    }
}

TEST_F(ContainerSafety, ExportWritesOnlyANewFileInTheChosenFolder) {
    const std::string container = ProtectSample();
    const std::string exports = dir_ / "exports";
    fs::create_directories(exports);
    // A snapshot of the whole test folder catches a write anywhere, including outside the exports
    // folder.
    const auto before = Snapshot(dir_.Path());
    for (const std::string& path : {exports + "/../escaped", exports + "/..", exports + "/.", exports + "/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Export(container, path, true).Statuses,
                  (std::vector<std::int32_t>{STATUS_STARTING, STATUS_FILE_CREATE_FAILED}));
        EXPECT_TRUE(Snapshot(dir_.Path()) == before);
        EXPECT_EQ(IndexRecords().size(), 1u);
    }
}

TEST_F(ContainerSafety, ContainerThatCannotBeCreatedIsNotReportedAsExisting) {
    const std::string source = MakeSource("Kept");
    const auto before = Snapshot(source);

    // Refused by the file system (permissions, a read-only mount, ...).
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        // Every open inside the data location fails, as when the folder cannot be written.
        return op == FileOp::Open && fs::path(path).parent_path() == data_;
    });
    EXPECT_EQ(Protect(source, "{NEW}.cv").Final(), STATUS_STORAGE_CREATE_FAILED);
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(fs::is_empty(data_));

    // Another program's file took the name while the container was written:
    // that one really exists, and stays as it is.
    const std::string theirs = data_ + "/{NEW}.cv";
    SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
        // Once the partial item is being written, another file is created under the final name.
        // Protect must then report STORAGE_EXISTS and leave that file.
        if (op == FileOp::Write && test::IsPartialIn(path, data_) && !fs::exists(theirs)) {
            std::ofstream(theirs) << "theirs";
        }
        return false;
    });
    EXPECT_EQ(Protect(source, "{NEW}.cv").Final(), STATUS_STORAGE_EXISTS);
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(ReadFile(theirs) == "theirs");
    // The partial item is gone, the source was not erased, and no index record was added.
    EXPECT_EQ(Names(data_), std::vector<std::string>{"{NEW}.cv"});
    EXPECT_TRUE(Snapshot(source) == before);
    EXPECT_TRUE(IndexRecords().empty());
}

TEST_F(ContainerSafety, FullFileSystemIsReportedAsNoDiskSpaceAndLeavesNothing) {
    const std::string container = ProtectSample();
    const std::string source = MakeSource("Fresh");
    const std::string smallFs = dir_ / "small";
    fs::create_directories(smallFs);

    struct Case {
        const char* what;
        const char* options; // of the small file system
        // The fill runs once, at the first open under the small file system, leaving 65536 bytes
        // free. That is less than the 256 KiB file, so writing must run out of space.
        bool fill;           // taken up to the last few blocks once the operation starts writing
        std::function<EngineRun()> run;
    };
    const std::vector<Case> cases = {
        {"protect", "size=210m", true,
         [&] {
             // Protect writes into the data location, so it is moved onto the small file system;
             // later cases give their paths explicitly.
             CurrentSettings().DataLocation.Set(smallFs);
             data_ = smallFs;
             return Protect(source, "{FRESH}.cv");
         }},
        {"import", "size=210m", true, [&] { return Import(container, "Photos", smallFs + "/{P}.cv"); }},
        {"export", "size=210m", true, [&] { return Export(container, smallFs + "/Photos"); }},
        {"unprotect", "size=210m", true, [&] { return Unprotect(container, smallFs); }},
        {"unprotect out of inodes", "size=210m,nr_inodes=4", false, [&] { return Unprotect(container, smallFs); }},
    };
    const auto sourceBefore = Snapshot(source);
    const std::string containerBefore = ReadFile(container);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mount is made inside a private mount namespace. An empty report means the case
        // passed; a missing report means no namespace was available.
        const auto report = test::RunWithPrivateMounts([&]() -> std::string {
            if (::mount("tmpfs", smallFs.c_str(), "tmpfs", 0, c.options) != 0) {
                return std::string("tmpfs: ") + std::strerror(errno);
            }
            const std::string filler = smallFs + "/filler";
            // Never fails an operation; it only takes up the space at the chosen moment.
            SetFileFaultHook([&](FileOp op, const std::string& path, std::int64_t, std::size_t) {
                struct statvfs space {};
                if (c.fill && op == FileOp::Open && path.starts_with(smallFs + "/") && !fs::exists(filler) &&
                    ::statvfs(smallFs.c_str(), &space) == 0) {
                    const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                    (void)::posix_fallocate(fd, 0, static_cast<off_t>(space.f_bavail * space.f_frsize) - 65536);
                    ::close(fd);
                }
                return false;
            });
            const EngineRun run = c.run();
            SetFileFaultHook(nullptr);
            std::string problems;
            if (run.Final() != STATUS_NO_DISK_SPACE) {
                problems += "ended with " + std::to_string(run.Final()) + "; ";
            }
            // Anything left besides the filler is a leftover of the failed operation.
            for (const std::string& name : Names(smallFs)) {
                if (name != "filler") {
                    problems += "left " + name + "; ";
                }
            }
            return problems;
        });
        if (!report) {
            GTEST_SKIP() << "no private mount namespace on this machine";
        }
        EXPECT_EQ(*report, "");
        EXPECT_TRUE(Snapshot(source) == sourceBefore);
        EXPECT_TRUE(ReadFile(container) == containerBefore);
        // The source, the original container and the single index record must all be unchanged
        // after every case.
        EXPECT_EQ(IndexRecords().size(), 1u);
    }
}

} // namespace
} // namespace corvane
