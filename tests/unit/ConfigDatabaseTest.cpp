/*
 * Exercises TConfigDatabase on config.db, a 2404-byte settings area followed by fixed-size
 * records, each encrypted on its own with the test installation's index pass phrase. The fixture
 * writes the settings area directly and appends records through the class. Names reads the records
 * back in a separate read-only open, so each test checks both the bytes on disk and what a later
 * open sees. Further tests cut writes short with a file size limit, run two processes against the
 * file at once, and check the date text the index stores.
 */
#include "store/ConfigDatabase.h"

#include "ChildProcessSupport.h"
#include "StoreTestSupport.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

using test::Crypt;

// The phrase Crypt needs to turn a stored record back into plain bytes.
const std::string kIndexPhrase = test::TestInstallation().IndexPassPhrase;
// Stands for an encrypted settings record: the index never reads it.
const std::string kSettingsBytes = std::string(2404, '\x5C');

// Every field is filled, so a decrypted record shows whether each field lands at its offset; only
// the folder name and the protection kind vary between calls.
IndexRecord MakeRecord(const std::string& folderName, std::int32_t kind = 0) {
    IndexRecord record{};
    record.FolderName.Set(folderName);
    record.SizeText.Set("123456789");
    record.DateText.Set("03/15/24 13:45:26");
    record.StorageFileName.Set("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.cv");
    record.StoragePath.Set("/srv/data/{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.cv");
    record.ProtectionKind = kind;
    return record;
}

class ConfigDatabase : public test::StoreFixture {
protected:
    // config.db with the settings area and one record per name.
    void MakeDatabase(const std::vector<std::string>& names) {
        // The settings bytes go in first, because Open never creates the file and records only
        // follow a complete settings area.
        test::WriteFile(db_, kSettingsBytes);
        TConfigDatabase database;
        ASSERT_TRUE(database.Open());
        for (const std::string& name : names) {
            ASSERT_TRUE(database.AppendRecord(MakeRecord(name)));
        }
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        TConfigDatabase database;
        EXPECT_TRUE(database.Open(TConfigDatabase::Access::Read));
        // Records are numbered from 1 up to RecordCount.
        for (std::int64_t i = 1; i <= database.RecordCount(); ++i) {
            IndexRecord record{};
            EXPECT_TRUE(database.ReadRecord(i, record)) << i;
            names.push_back(record.FolderName.Get());
        }
        return names;
    }

    std::int64_t FileSize() { return static_cast<std::int64_t>(std::filesystem::file_size(db_)); }
};

TEST_F(ConfigDatabase, RecordIsEncryptedOnItsOwnWithEveryFieldAtItsOffset) {
    MakeDatabase({"first"});
    TConfigDatabase database;
    ASSERT_TRUE(database.Open());
    ASSERT_TRUE(database.AppendRecord(MakeRecord("Отчёты 2026", 2)));
    ASSERT_TRUE(database.Close());

    const std::string file = test::ReadFile(db_);
    // Record size 1284 comes from five 256-byte text fields at offsets 0 to 1024 plus a 4-byte
    // protection kind at 1280, so two records after the settings give 2404 + 2568 bytes.
    ASSERT_EQ(file.size(), 2404u + 2 * 1284);
    EXPECT_EQ(file.substr(0, 2404), kSettingsBytes);
    // The second record starts the keystream afresh, like the first.
    const std::string plain = Crypt(file.substr(2404 + 1284), kIndexPhrase);
    auto text = [&](std::size_t offset) {
        const std::string field = plain.substr(offset, 256);
        return field.substr(0, field.find('\0'));
    };
    EXPECT_EQ(text(0), "Отчёты 2026");
    EXPECT_EQ(text(256), "123456789");
    EXPECT_EQ(text(512), "03/15/24 13:45:26");
    EXPECT_EQ(text(768), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.cv");
    EXPECT_EQ(text(1024), "/srv/data/{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.cv");
    EXPECT_EQ(test::LittleEndian(plain, 1280, 4), 2);
    // The first record also decrypts from its own start with the same phrase, and its name ends in
    // a zero byte.
    EXPECT_EQ(Crypt(file.substr(2404, 1284), kIndexPhrase).substr(0, 6), std::string("first") + '\0');
}

TEST_F(ConfigDatabase, SettingsAloneHoldNoRecordsAndShortFilesNone) {
    MakeDatabase({});
    TConfigDatabase database;
    ASSERT_TRUE(database.Open());
    EXPECT_EQ(database.RecordCount(), 0);
    IndexRecord record = MakeRecord("untouched");
    // A failed read leaves the caller's record as it was.
    EXPECT_FALSE(database.ReadRecord(1, record));
    EXPECT_EQ(record.FolderName.Get(), "untouched");
    EXPECT_FALSE(database.DeleteRecord(1));
    // Record 0 is refused just like one past the end.
    EXPECT_FALSE(database.DeleteRecord(0));
    ASSERT_TRUE(database.Close());

    // Appending behind a short settings record would make it look complete.
    test::WriteFile(db_, kSettingsBytes.substr(0, 2000));
    ASSERT_TRUE(database.Open());
    EXPECT_EQ(database.RecordCount(), 0);
    EXPECT_FALSE(database.AppendRecord(MakeRecord("x")));
    ASSERT_TRUE(database.Close());
    // The refused append left the file at exactly its 2000 bytes.
    EXPECT_EQ(FileSize(), 2000);
}

TEST_F(ConfigDatabase, OperationsNeedAnOpenFileAndOpenNeverCreatesIt) {
    TConfigDatabase database;
    EXPECT_EQ(database.FileName(), db_);
    // Opening a missing file fails and leaves no file behind. Every operation after that fails
    // too, with RecordCount giving -1 rather than 0.
    EXPECT_FALSE(database.Open());
    EXPECT_FALSE(std::filesystem::exists(db_));
    EXPECT_EQ(database.RecordCount(), -1);
    EXPECT_FALSE(database.AppendRecord(MakeRecord("x")));
    EXPECT_FALSE(database.Close());

    MakeDatabase({"a"});
    ASSERT_TRUE(database.Open(TConfigDatabase::Access::Read));
    EXPECT_EQ(database.RecordCount(), 1);
    // A read-only open refuses appends and deletes, yet still closes normally.
    EXPECT_FALSE(database.AppendRecord(MakeRecord("b")));
    EXPECT_FALSE(database.DeleteRecord(1));
    EXPECT_TRUE(database.Close());
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
}

TEST_F(ConfigDatabase, WithoutAnInstallationNothingIsWritten) {
    MakeDatabase({"a"});
    // With no current installation the file still opens and closes, but records can be neither
    // written nor read.
    SetCurrentInstallation({});
    TConfigDatabase database;
    ASSERT_TRUE(database.Open());
    EXPECT_FALSE(database.AppendRecord(MakeRecord("b")));
    IndexRecord record{};
    EXPECT_FALSE(database.ReadRecord(1, record));
    ASSERT_TRUE(database.Close());
    // Only the one record written while the installation was set is there.
    EXPECT_EQ(FileSize(), 2404 + 1284);
}

TEST_F(ConfigDatabase, DeletingMovesLaterRecordsDownAsTheyAre) {
    MakeDatabase({"one", "two", "three"});
    const std::string before = test::ReadFile(db_);
    TConfigDatabase database;
    ASSERT_TRUE(database.Open());
    ASSERT_TRUE(database.DeleteRecord(1));
    ASSERT_TRUE(database.Close());

    const std::string after = test::ReadFile(db_);
    ASSERT_EQ(after.size(), 2404u + 2 * 1284);
    EXPECT_EQ(after.substr(0, 2404), kSettingsBytes);
    // Later records can be moved byte for byte because each one is encrypted from its own start.
    EXPECT_EQ(after.substr(2404), before.substr(2404 + 1284)); // moved without re-encryption
    EXPECT_EQ(Names(), (std::vector<std::string>{"two", "three"}));
}

TEST_F(ConfigDatabase, DeletingEachPlaceKeepsTheOthersInOrder) {
    const struct {
        std::int64_t number;
        std::vector<std::string> left;
    } cases[] = {
        {1, {"b", "c", "d"}},
        {2, {"a", "c", "d"}},
        {4, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        // Each case starts again from the same four records.
        MakeDatabase({"a", "b", "c", "d"});
        const std::int64_t sizeBefore = FileSize();
        TConfigDatabase database;
        ASSERT_TRUE(database.Open());
        ASSERT_TRUE(database.DeleteRecord(c.number));
        EXPECT_FALSE(database.DeleteRecord(4)); // only three left
        ASSERT_TRUE(database.Close());
        // Each delete shortens the file by exactly one record.
        EXPECT_EQ(FileSize(), sizeBefore - 1284) << c.number;
        EXPECT_EQ(Names(), c.left) << c.number;
    }
}

TEST_F(ConfigDatabase, PartialTailIsNotCountedAndAnAppendAfterItIsReadable) {
    MakeDatabase({"a", "b"});
    // 100 bytes of junk make a tail shorter than one record.
    std::ofstream(db_, std::ios::binary | std::ios::app) << std::string(100, '\x7F');
    TConfigDatabase database;
    ASSERT_TRUE(database.Open());
    // The tail is not counted: 2 * 1284 + 100 bytes past the settings hold only two whole records.
    EXPECT_EQ(database.RecordCount(), 2);
    ASSERT_TRUE(database.AppendRecord(MakeRecord("c")));
    EXPECT_EQ(database.RecordCount(), 3);
    ASSERT_TRUE(database.Close());
    // The new record took the tail's place: the file ends at three whole records with no 100 bytes
    // left between them.
    EXPECT_EQ(FileSize(), 2404 + 3 * 1284);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
}

// Lets writes reach only up to limit bytes of any file, for this process, so
// that a write fails part-way as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
        // the process.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = limit;
        // Only the soft limit is lowered and the hard limit stays as it was, so the destructor can
        // raise the soft limit back.
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool Ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(ConfigDatabase, FailedAppendLeavesAHarmlessTail) {
    MakeDatabase({"a"});
    TConfigDatabase database;
    ASSERT_TRUE(database.Open());
    {
        // The append can write 500 bytes of the second record before the limit stops it.
        FileSizeLimit limit(static_cast<rlim_t>(IndexRecordOffset(2) + 500));
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(database.AppendRecord(MakeRecord("b")));
    }
    // The partial record stays behind as an uncounted tail, and the next append takes its place.
    EXPECT_EQ(FileSize(), IndexRecordOffset(2) + 500);
    EXPECT_EQ(database.RecordCount(), 1);
    ASSERT_TRUE(database.AppendRecord(MakeRecord("c")));
    ASSERT_TRUE(database.Close());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(ConfigDatabase, FailedDeleteReportsItAndLosesNoRecord) {
    MakeDatabase({"a", "b", "c", "d", "e"});
    TConfigDatabase database;
    ASSERT_TRUE(database.Open());
    {
        // Moving "e" into the fourth place is refused.
        FileSizeLimit limit(static_cast<rlim_t>(IndexRecordOffset(4)));
        ASSERT_TRUE(limit.Ok());
        // Deleting record 2 moves c and d down one place each; e would then go to place 4, whose
        // start is the limit, so the delete stops there and reports false.
        EXPECT_FALSE(database.DeleteRecord(2));
    }
    ASSERT_TRUE(database.Close());
    // "d" stands in two places; nothing but "b" is gone.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "d", "d", "e"}));
}

// Appends tag-0 .. tag-(count-1); after every third append deletes the record
// appended just before it, finding it by name inside the same open. Returns the
// number of operations that went wrong.
int AppendAndDelete(const std::string& tag, int count, bool saveSettingsToo) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        {
            TConfigDatabase database;
            // Each append uses its own open, closed again at the end of the block, so the other
            // process can get in between appends.
            failures += database.Open() && database.AppendRecord(MakeRecord(tag + "-" + std::to_string(i))) ? 0 : 1;
        }
        if (i % 3 == 2) {
            TConfigDatabase database;
            if (!database.Open()) {
                ++failures;
                continue;
            }
            // The victim is looked up by name inside this open, because the other process may have
            // moved it since it was appended.
            const std::string victim = tag + "-" + std::to_string(i - 1);
            std::vector<std::int64_t> found;
            for (std::int64_t n = 1; n <= database.RecordCount(); ++n) {
                IndexRecord record{};
                if (!database.ReadRecord(n, record)) {
                    ++failures;
                } else if (record.FolderName.Get() == victim) {
                    found.push_back(n);
                }
            }
            // Exactly one match is required: no match would mean a lost record, two matches a
            // doubled one.
            failures += found.size() == 1 && database.DeleteRecord(found[0]) ? 0 : 1;
        }
        // Only the child saves settings, every 20th round, so the settings area and the records
        // are being written at the same time.
        if (saveSettingsToo && i % 20 == 0) {
            TAppSettings settings{};
            settings.DropZoneTimeout = i;
            failures += SaveSettings(settings) ? 0 : 1;
        }
    }
    return failures;
}

TEST_F(ConfigDatabase, TwoProcessesAtOnceLoseAndDoubleNothing) {
    MakeDatabase({});
    constexpr int kCount = 300;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    // fork copies only the calling thread, so no other thread may be running when the child is
    // made.
    ASSERT_TRUE(test::WaitUntilSingleThreaded());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go = 0;
        ::close(start[1]);
        // The child blocks on the pipe until the parent writes, so both loops start at about the
        // same time.
        const bool started = ::read(start[0], &go, 1) == 1;
        const int failures = started ? AppendAndDelete("child", kCount, true) : 1;
        ::_exit(failures == 0 ? 0 : 1);
    }
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "g", 1), 1);
    ::close(start[1]);
    const int failures = AppendAndDelete("parent", kCount, false);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::map<std::string, int> seen;
    for (const std::string& name : Names()) {
        ++seen[name];
    }
    std::map<std::string, int> expected;
    for (const std::string tag : {"child", "parent"}) {
        for (int i = 0; i < kCount; ++i) {
            // Each i with i % 3 == 1 is deleted as the record just before a third append, so 200
            // of the 300 names of each tag remain, 400 in all.
            if (i % 3 != 1 || i == kCount - 1) {
                expected[tag + "-" + std::to_string(i)] = 1;
            }
        }
    }
    EXPECT_EQ(seen, expected);
    // 400 records make 2404 + 400 * 1284 bytes.
    EXPECT_EQ(FileSize(), 2404 + static_cast<std::int64_t>(expected.size()) * 1284);
    TAppSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    // The child's last save is at i = 280, the largest multiple of 20 below 300.
    EXPECT_EQ(settings.DropZoneTimeout, 280);
}

// Nanoseconds since the epoch of a local wall-clock time.
std::int64_t LocalNs(int year, int month, int day, int hour, int minute, int second, std::int64_t fraction) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A tm_isdst of -1 lets mktime decide whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1'000'000'000 + fraction;
}

TEST(IndexDate, TwoSecondResolutionAndDateAloneAtMidnight) {
    // The C locale: short date %m/%d/%y, long time %H:%M:%S.
    const struct {
        std::int64_t ns;
        std::string text;
    } cases[] = {
        {LocalNs(2024, 3, 15, 13, 45, 26, 0), "03/15/24 13:45:26"},
        {LocalNs(2024, 3, 15, 13, 45, 27, 999'999'999), "03/15/24 13:45:26"},
        {LocalNs(2024, 3, 15, 23, 59, 59, 500'000'000), "03/15/24 23:59:58"},
        {LocalNs(2024, 3, 15, 0, 0, 0, 0), "03/15/24"},
        {LocalNs(2024, 3, 15, 0, 0, 1, 999'999'999), "03/15/24"},
        {LocalNs(2024, 3, 15, 0, 0, 2, 0), "03/15/24 00:00:02"},
        {LocalNs(2024, 3, 15, 12, 0, 0, 0), "03/15/24 12:00:00"},
        {LocalNs(1969, 12, 31, 23, 59, 59, 250'000'000), "12/31/69 23:59:58"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IndexDateText(c.ns, "C"), c.text) << c.ns;
    }
}

TEST_F(ConfigDatabase, FileDateIsItsLastWriteTime) {
    const std::string path = dir_ / "container.cv";
    test::WriteFile(path, "x");
    const std::int64_t ns = LocalNs(2023, 7, 4, 9, 8, 7, 600'000'000);
    // UTIME_OMIT keeps the access time, so only the last write time is set, to the same instant as
    // ns.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1'000'000'000), 600'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    std::string text;
    ASSERT_TRUE(FileIndexDateText(path, text));
    // The expected text is IndexDateText of the same instant, so it follows whatever formats that
    // call uses.
    EXPECT_EQ(text, IndexDateText(ns));
    EXPECT_FALSE(FileIndexDateText(dir_ / "missing.cv", text));
}

} // namespace
} // namespace corvane
