#include "storage/IntegrityRecord.h"

#include "EngineTestSupport.h"
#include "crypto/Mac.h"
#include "storage/StatusCodes.h"
#include "storage/VerifyContainer.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

using test::EngineRun;
using test::HexToBytes;
using test::ReadFile;
using test::WriteFile;

std::string Hex(const unsigned char* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0xF];
    }
    return text;
}

// Known answers from RFC 5869 (test case 1, the first 32 bytes) and NIST's
// GCM vectors (gcmEncryptExtIV256, PTlen 0, AADlen 128, Count 0: a tag over
// authenticated data alone, which is what GMAC is).
TEST(IntegrityCrypto, HkdfAndGmacGiveTheStandardsAnswers) {
    MacKey key{};
    ASSERT_TRUE(DeriveKey(std::string(22, '\x0b'), HexToBytes("000102030405060708090a0b0c"),
                          HexToBytes("f0f1f2f3f4f5f6f7f8f9"), key));
    EXPECT_EQ(Hex(key.data(), key.size()), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");

    const std::string nistKey = HexToBytes("78dc4e0aaf52d935c3c01eea57428f00ca1fd475f5da86a49c8dd73d68c8e223");
    const std::string nistIv = HexToBytes("d79cf22d504cc793c3fb6c8a");
    const std::string data = HexToBytes("b96baa8c1c75a671bfb2d08d06be5f36");
    MacKey gcmKey{};
    MacIv iv{};
    ASSERT_EQ(nistKey.size(), gcmKey.size());
    ASSERT_EQ(nistIv.size(), iv.size());
    std::memcpy(gcmKey.data(), nistKey.data(), gcmKey.size());
    std::memcpy(iv.data(), nistIv.data(), iv.size());
    Gmac mac;
    ASSERT_TRUE(mac.Init(gcmKey, iv));
    // Fed in two uneven pieces: the split must not matter.
    mac.Update(data.data(), 5);
    mac.Update(data.data() + 5, data.size() - 5);
    MacValue value{};
    ASSERT_TRUE(mac.Final(value));
    EXPECT_EQ(Hex(value.data(), value.size()), "3e5d486aa2e30b22e040b85723a06e76");

    // Init starts over: the same key and IV over the same bytes agree.
    ASSERT_TRUE(mac.Init(gcmKey, iv));
    mac.Update(data.data(), data.size());
    MacValue again{};
    ASSERT_TRUE(mac.Final(again));
    EXPECT_TRUE(SameMac(value, again));
}

TEST(IntegrityRecordFormat, EncodedRecordsReadBackAndBrokenOnesAreRefused) {
    IntegrityRecord record;
    record.ContainerLength = 123456;
    record.HoldsEntries = true;
    record.Entries = {{0, 0750, 1577836800LL * 1'000'000'000}, {1, 0600, -5}, {7, 04755, 42}};
    record.ContainerName = "{6F1C0000-0000-0000-0000-000000000001}.cv";
    for (std::size_t i = 0; i < record.Salt.size(); ++i) {
        record.Salt[i] = static_cast<unsigned char>(0xA0 + i);
    }
    for (std::size_t i = 0; i < record.Iv.size(); ++i) {
        record.Iv[i] = static_cast<unsigned char>(0x10 + i);
    }
    std::string bytes = EncodeRecord(record) + std::string(kMacSize, 'm');

    IntegrityRecord read;
    MacValue code{};
    ASSERT_TRUE(DecodeRecord(bytes, read, code));
    EXPECT_EQ(read.ContainerLength, 123456);
    EXPECT_EQ(read.Salt, record.Salt);
    EXPECT_EQ(read.Iv, record.Iv);
    ASSERT_EQ(read.Entries.size(), 3u);
    EXPECT_EQ(read.Entries[1].Mode, 0600u);
    EXPECT_EQ(read.Entries[1].ModifiedNs, -5);
    EXPECT_EQ(read.Entries[2].Number, 7u);
    EXPECT_EQ(read.Entries[2].Mode, 04755u);
    EXPECT_EQ(std::string(code.begin(), code.end()), std::string(kMacSize, 'm'));
    EXPECT_EQ(read.Version, 3u);
    EXPECT_EQ(read.ContainerName, record.ContainerName);

    // A version 2 record, written before records named their container,
    // still reads.
    std::string older = bytes.substr(0, bytes.size() - kMacSize - 256) + std::string(kMacSize, 'm');
    older[8] = 2;
    ASSERT_TRUE(DecodeRecord(older, read, code));
    EXPECT_EQ(read.Version, 2u);
    EXPECT_EQ(read.ContainerName, "");
    EXPECT_EQ(read.Entries.size(), 3u);

    const auto patched = [&](std::size_t at, char value) {
        std::string copy = bytes;
        copy[at] = value;
        return copy;
    };
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"empty", ""},
        {"cut inside the code", bytes.substr(0, bytes.size() - 1)},
        {"one byte more", bytes + "x"},
        {"another magic", patched(0, 'X')},
        {"a later version", patched(8, 4)},
        {"an earlier version", patched(8, 1)},
        {"an unknown flag", patched(12, 3)},
        {"a count that disagrees", patched(24, 4)},
        {"a reserved field not zero", patched(60, 1)},
        {"a mode beyond 07777", patched(64 + 24 + 9, 0x10)},
        {"numbers out of order", patched(64 + 48, 0)},
    };
    for (const auto& item : broken) {
        EXPECT_FALSE(DecodeRecord(item.bytes, read, code)) << item.what;
    }
}

struct KeptItem {
    std::string path; // below the folder; empty for the folder itself
    unsigned mode;
    std::int64_t time;
    bool folder = false;
};

// A folder whose items have modes and times of their own, among them a file
// its owner may not read and a read-only one.
std::vector<KeptItem> KeptItems() {
    const std::int64_t t2020 = 1577836800LL * 1'000'000'000 + 123456789; // 2020-01-01
    return {
        {"/secret.txt", 0600, t2020},
        {"/run.sh", 0755, t2020 + 86'400'000'000'000},
        {"/drop-box", 0200, t2020 + 1'000'000'000},
        {"/frozen.txt", 0444, t2020 + 1'500'000'000},
        {"/Private/inner.txt", 0640, t2020 + 2'000'000'000},
        {"/Private/Empty", 0500, t2020 + 3'000'000'000, true},
        {"/Private", 0700, t2020 + 4'000'000'000, true},
        {"", 0750, t2020 + 5'000'000'000, true},
    };
}

// While it lives, this thread and the threads it starts meet permission bits
// as any owner does, root or not: a file its owner may not read cannot be
// read. Capabilities belong to each thread; the engines start their own.
class OwnerPermissionsOnly {
public:
    OwnerPermissionsOnly() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~OwnerPermissionsOnly() {
        if (lowered_) {
            (void)::syscall(SYS_capset, &header_, saved_);
        }
    }
    OwnerPermissionsOnly(const OwnerPermissionsOnly&) = delete;
    OwnerPermissionsOnly& operator=(const OwnerPermissionsOnly&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

class IntegrityEngine : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        target_ = dir_ / "target";
        fs::create_directories(target_);
    }

    // "Docs" with files and a subfolder, protected; returns its container.
    std::string ProtectSample(const std::string& storage = "{R}.cv") {
        const std::string source = dir_ / "Docs";
        WriteFile(source + "/a.txt", "alpha");
        WriteFile(source + "/Sub/b.bin", std::string(1048576 + 77, 'b'));
        WriteFile(source + "/Sub/c.txt", "charlie");
        EXPECT_EQ(Protect(source, storage).Final(), STATUS_PROTECTED);
        return data_ + "/" + storage;
    }

    static void FlipByte(const std::string& path, std::int64_t offset) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(offset);
        const char byte = static_cast<char>(file.get());
        file.seekp(offset);
        file.put(static_cast<char>(byte ^ 0x20));
    }

    static unsigned ModeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    static std::int64_t TimeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }

    static void SetTime(const std::string& path, std::int64_t ns) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, static_cast<long>(ns % 1'000'000'000)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    // "Kept", made of KeptItems(), protected into "{M}.cv".
    void ProtectKept() {
        const std::string source = dir_ / "Kept";
        for (const KeptItem& item : KeptItems()) {
            if (!item.folder) {
                WriteFile(source + item.path, "content of " + item.path);
            }
        }
        fs::create_directories(source + "/Private/Empty");
        for (const KeptItem& item : KeptItems()) {
            ASSERT_EQ(::chmod((source + item.path).c_str(), item.mode), 0);
            SetTime(source + item.path, item.time);
        }
        ASSERT_EQ(Protect(source, "{M}.cv").Final(), STATUS_PROTECTED);
    }

    std::string target_;
};

TEST_F(IntegrityEngine, ProtectWritesAPrivateRecordThatVerifyAccepts) {
    const std::string container = ProtectSample();
    const std::string record = RecordPathFor(container);
    ASSERT_TRUE(fs::exists(record));
    EXPECT_EQ(ModeOf(record), 0600u);
    // Fixed part, five entries (the folder and four items), the container's
    // name and the code.
    EXPECT_EQ(fs::file_size(record), 64u + 5 * 24 + 256 + 16);

    const ContainerReport report = VerifyContainer(container);
    EXPECT_TRUE(report.Ok) << report.Problem;
    EXPECT_EQ(report.Record, RecordState::Unchanged);
}

// One flipped byte anywhere is found, even where the structure still reads
// well: the lead-in, the header, an entry record, the content.
TEST_F(IntegrityEngine, AFlippedByteAnywhereIsReportedAsAChange) {
    const std::string container = ProtectSample();
    const std::string pristine = ReadFile(container);
    const std::int64_t length = static_cast<std::int64_t>(pristine.size());
    const struct {
        const char* where;
        std::int64_t offset;
    } places[] = {
        {"lead-in", 0},
        {"header", kHeaderOffset + 600},
        {"entry record name", kDataOffset + 5},
        {"content, first byte", kDataOffset + static_cast<std::int64_t>(kEntryRecordSize)},
        {"content, last byte", length - 1},
    };
    for (const auto& place : places) {
        WriteFile(container, pristine);
        FlipByte(container, place.offset);
        const ContainerReport report = VerifyContainer(container);
        EXPECT_FALSE(report.Ok) << place.where;
        EXPECT_EQ(report.Record, RecordState::Changed) << place.where << ": " << report.Problem;
    }
    WriteFile(container, pristine);
    EXPECT_TRUE(VerifyContainer(container).Ok);
}

// Each record is keyed with its own salt and IV: two records of the same
// container bytes differ in salt, IV and code, each holds on its own, and one's
// fields under the other's code do not.
TEST_F(IntegrityEngine, TwoRecordsOfTheSameBytesHaveTheirOwnKeys) {
    std::string container(static_cast<std::size_t>(kDataOffset) + 100000, '\0');
    for (std::size_t i = 0; i < container.size(); ++i) {
        container[i] = static_cast<char>(i * 131 % 251);
    }
    IntegrityRecord fields;
    fields.ContainerLength = static_cast<std::int64_t>(container.size());
    fields.HoldsEntries = true;
    fields.Entries = {{0, 0700, 1}, {1, 0644, 2}};
    const auto seal = [&] {
        ContainerMac mac;
        EXPECT_TRUE(mac.Start());
        mac.Feed(container.data(), container.size());
        std::string bytes;
        EXPECT_TRUE(SealRecord(mac, fields, bytes));
        return bytes;
    };
    const auto check = [&](const std::string& bytes) {
        ContainerMac mac;
        EXPECT_TRUE(mac.StartFor(bytes));
        // In another split than the writer's.
        mac.Feed(container.data(), 1000);
        mac.Feed(container.data() + 1000, container.size() - 1000);
        IntegrityRecord read;
        return CheckRecord(mac, bytes, mac.Position(), read);
    };
    const std::string first = seal();
    const std::string second = seal();
    IntegrityRecord a;
    IntegrityRecord b;
    MacValue codeA{};
    MacValue codeB{};
    ASSERT_TRUE(DecodeRecord(first, a, codeA));
    ASSERT_TRUE(DecodeRecord(second, b, codeB));
    EXPECT_NE(a.Salt, b.Salt);
    EXPECT_NE(a.Iv, b.Iv);
    EXPECT_FALSE(SameMac(codeA, codeB));
    EXPECT_EQ(check(first), RecordState::Unchanged);
    EXPECT_EQ(check(second), RecordState::Unchanged);
    const std::string crossed = first.substr(0, first.size() - kMacSize) + second.substr(second.size() - kMacSize);
    EXPECT_EQ(check(crossed), RecordState::Changed);

    // Two protects of one folder: each record with its own salt and IV, each
    // verified.
    const std::string one = ProtectSample("{A}.cv");
    const std::string two = ProtectSample("{B}.cv");
    ASSERT_TRUE(DecodeRecord(ReadFile(RecordPathFor(one)), a, codeA));
    ASSERT_TRUE(DecodeRecord(ReadFile(RecordPathFor(two)), b, codeB));
    EXPECT_NE(a.Salt, b.Salt);
    EXPECT_NE(a.Iv, b.Iv);
    EXPECT_EQ(VerifyContainer(one).Record, RecordState::Unchanged);
    EXPECT_EQ(VerifyContainer(two).Record, RecordState::Unchanged);
}

TEST_F(IntegrityEngine, AnEditedRecordIsReportedAsAChange) {
    const std::string container = ProtectSample();
    const std::string record = RecordPathFor(container);
    const std::string pristine = ReadFile(record);
    // An entry's mode, the container length, the salt, the IV, the code itself.
    for (const std::int64_t offset : {64 + 24 + 8, 16, 32, 48 + 11, static_cast<int>(pristine.size()) - 1}) {
        WriteFile(record, pristine);
        FlipByte(record, offset);
        const ContainerReport report = VerifyContainer(container);
        EXPECT_FALSE(report.Ok) << offset;
        EXPECT_EQ(report.Record, RecordState::Changed) << offset;
    }
    // A record that is no record at all reads the same way.
    WriteFile(record, "garbage");
    EXPECT_EQ(VerifyContainer(container).Record, RecordState::Changed);
}

TEST_F(IntegrityEngine, AChangedContainerIsRestoredAsFarAsItGoesAndKept) {
    const std::string container = ProtectSample();
    FlipByte(container, static_cast<std::int64_t>(fs::file_size(container)) - 1);

    const EngineRun run = Unprotect(container, target_);
    EXPECT_EQ(run.Final(), STATUS_STORAGE_CHANGED);
    EXPECT_TRUE(fs::exists(container));
    EXPECT_TRUE(fs::exists(RecordPathFor(container)));
    EXPECT_EQ(IndexRecords().size(), 1u);
    // What it held is there, the changed byte included (in whichever file
    // the body holds last); a record that does not hold gives no modes back,
    // so the folder stays private.
    const std::string restored = ReadFile(target_ + "/Docs/a.txt") + ReadFile(target_ + "/Docs/Sub/b.bin") +
                                 ReadFile(target_ + "/Docs/Sub/c.txt");
    const std::string original = "alpha" + std::string(1048576 + 77, 'b') + "charlie";
    ASSERT_EQ(restored.size(), original.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < restored.size(); ++i) {
        differing += restored[i] != original[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 1u);
    EXPECT_EQ(ModeOf(target_ + "/Docs"), 0700u);
    EXPECT_EQ(StatusMessage(STATUS_STORAGE_CHANGED, Operation::Unprotect),
              "The storage was changed since it was protected; it was kept");
}

// Wherever the byte is, unprotect keeps the container and its index record:
// a header that no longer decrypts stops it before it starts, anything else
// is restored as far as it goes and ends with its own status.
TEST_F(IntegrityEngine, AFlippedByteAnywhereKeepsTheContainerOnUnprotect) {
    const std::string container = ProtectSample();
    const std::string pristine = ReadFile(container);
    const struct {
        const char* where;
        std::int64_t offset;
        std::int32_t status;
    } places[] = {
        {"lead-in", 1, STATUS_STORAGE_CHANGED},
        {"header signature", kHeaderOffset + 3, STATUS_STORAGE_OPEN_FAILED},
        {"header, a field nothing else checks", kHeaderOffset + 600, STATUS_STORAGE_CHANGED},
        {"entry record name", kDataOffset + 5, STATUS_STORAGE_CHANGED},
        {"content", static_cast<std::int64_t>(pristine.size()) - 1, STATUS_STORAGE_CHANGED},
    };
    int n = 0;
    for (const auto& place : places) {
        WriteFile(container, pristine);
        FlipByte(container, place.offset);
        const std::string into = target_ + "/" + std::to_string(++n);
        fs::create_directories(into);
        EXPECT_EQ(Unprotect(container, into).Final(), place.status) << place.where;
        EXPECT_EQ(ReadFile(container).size(), pristine.size()) << place.where;
        EXPECT_TRUE(fs::exists(RecordPathFor(container))) << place.where;
        EXPECT_EQ(IndexRecords().size(), 1u) << place.where;
    }
}

TEST_F(IntegrityEngine, AnEditedRecordKeepsTheContainerOnUnprotect) {
    const std::string container = ProtectSample();
    FlipByte(RecordPathFor(container), 64 + 8);

    EXPECT_EQ(Unprotect(container, target_).Final(), STATUS_STORAGE_CHANGED);
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(IndexRecords().size(), 1u);
}

// The index lists only containers that were given a record: one whose record
// is gone counts as changed, not as one made elsewhere. Outside the index
// (a file to import) it is one made elsewhere.
TEST_F(IntegrityEngine, AListedContainerWithoutItsRecordIsChangedUnlessAccepted) {
    const std::string container = ProtectSample();
    FlipByte(container, static_cast<std::int64_t>(fs::file_size(container)) - 1);
    ASSERT_TRUE(fs::remove(RecordPathFor(container)));

    const IndexRecord listed = IndexRecords().at(0);
    const ContainerReport report = VerifyContainer(container, {}, &listed);
    EXPECT_FALSE(report.Ok);
    EXPECT_EQ(report.Record, RecordState::Missing);
    EXPECT_NE(report.Problem.find("its record is missing"), std::string::npos) << report.Problem;
    EXPECT_TRUE(VerifyContainer(container).Ok) << "a file outside the index may come without";

    EXPECT_EQ(Unprotect(container, target_).Final(), STATUS_STORAGE_CHANGED);
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(IndexRecords().size(), 1u);

    // Asked for, the restore takes it as it is: no modes or times to trust.
    fs::remove_all(target_ + "/Docs");
    const EngineRun accepted = Unprotect(container, target_, 1, true);
    EXPECT_TRUE(accepted.Saw(STATUS_CHANGE_ACCEPTED));
    EXPECT_EQ(accepted.Final(), STATUS_UNPROTECTED);
    EXPECT_FALSE(fs::exists(container));
    EXPECT_TRUE(IndexRecords().empty());
    EXPECT_EQ(ReadFile(target_ + "/Docs/Sub/c.txt").size(), 7u);
    EXPECT_EQ(ModeOf(target_ + "/Docs"), 0700u);
}

TEST_F(IntegrityEngine, ModesAndTimesComeBackFromTheRecord) {
    ProtectKept();
    ASSERT_FALSE(fs::exists(dir_ / "Kept"));

    {
        // "drop-box" gets its mode only once it has been read back.
        const OwnerPermissionsOnly owner;
        ASSERT_EQ(Unprotect(data_ + "/{M}.cv", target_).Final(), STATUS_UNPROTECTED);
    }
    EXPECT_FALSE(fs::exists(RecordPathFor(data_ + "/{M}.cv")));
    for (const KeptItem& item : KeptItems()) {
        const std::string restored = target_ + "/Kept" + item.path;
        EXPECT_EQ(ModeOf(restored), item.mode) << restored;
        EXPECT_EQ(TimeOf(restored), item.time) << restored;
    }
    EXPECT_EQ(ReadFile(target_ + "/Kept/drop-box"), "content of /drop-box");
}

// The modes and times go on as the files are written, before the record is
// checked at the end of the body: a record that then fails takes them back.
TEST_F(IntegrityEngine, ARecordThatDoesNotHoldGivesNoModesOrTimesBack) {
    ProtectKept();
    const std::string container = data_ + "/{M}.cv";
    FlipByte(container, static_cast<std::int64_t>(fs::file_size(container)) - 1);

    const std::int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    (std::chrono::system_clock::now() - std::chrono::seconds(1)).time_since_epoch())
                                    .count();
    ASSERT_EQ(Unprotect(container, target_).Final(), STATUS_STORAGE_CHANGED);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(target_ + "/Kept"), 0700u);
    for (const KeptItem& item : KeptItems()) {
        const std::string restored = target_ + "/Kept" + item.path;
        if (item.folder) {
            continue; // folders are made as any new folder, and never given the record's modes
        }
        const unsigned expected = item.mode == 0444 ? 0666u & ~mask & ~0222u : 0666u & ~mask;
        EXPECT_EQ(ModeOf(restored), expected) << restored;
        EXPECT_GE(TimeOf(restored), before) << restored;
    }
}

TEST_F(IntegrityEngine, ExportCarriesTheRecordAndImportChecksIt) {
    const std::string container = ProtectSample();
    const std::string out = dir_ / "out";
    fs::create_directories(out);
    const std::string record = ReadFile(RecordPathFor(container));
    ASSERT_EQ(Export(container, out + "/docs.cv", true).Final(), STATUS_EXPORTED);
    ASSERT_EQ(ReadFile(RecordPathFor(out + "/docs.cv")), record);

    ASSERT_EQ(Import(out + "/docs.cv", "Docs again", container).Final(), STATUS_IMPORTED);
    const IndexRecord listed = IndexRecords().at(0);
    const ContainerReport report = VerifyContainer(container, {}, &listed);
    EXPECT_TRUE(report.Ok) << report.Problem;
    EXPECT_EQ(report.Record, RecordState::Unchanged);
    EXPECT_EQ(ModeOf(RecordPathFor(container)), 0600u);

    // The imported container restores the modes too.
    EXPECT_EQ(Unprotect(container, target_, 1).Final(), STATUS_UNPROTECTED);
    EXPECT_EQ(ReadFile(target_ + "/Docs/a.txt"), "alpha");
}

TEST_F(IntegrityEngine, ImportRefusesAFileThatDoesNotMatchItsRecord) {
    const std::string container = ProtectSample();
    const std::string out = dir_ / "out";
    fs::create_directories(out);
    ASSERT_EQ(Export(container, out + "/docs.cv", true).Final(), STATUS_EXPORTED);
    FlipByte(out + "/docs.cv", kDataOffset + 700);

    EXPECT_EQ(Import(out + "/docs.cv", "Docs", container).Final(), STATUS_STORAGE_CHANGED);
    EXPECT_FALSE(fs::exists(container));
    EXPECT_FALSE(fs::exists(RecordPathFor(container)));
    EXPECT_TRUE(IndexRecords().empty());
    EXPECT_TRUE(fs::is_empty(data_)) << "nothing left behind";
}

// A record whose container was deleted by hand is Corvane's own leftover:
// it does not keep the container's name from being used again.
TEST_F(IntegrityEngine, ARecordLeftWithoutItsContainerGivesWayToAnImport) {
    const std::string container = ProtectSample();
    const std::string out = dir_ / "out";
    fs::create_directories(out);
    ASSERT_EQ(Export(container, out + "/docs.cv").Final(), STATUS_EXPORTED);
    ASSERT_TRUE(fs::remove(container));
    WriteFile(RecordPathFor(container), "left over");

    ASSERT_EQ(Import(out + "/docs.cv", "Docs", container).Final(), STATUS_IMPORTED);
    EXPECT_EQ(ReadFile(RecordPathFor(container)), ReadFile(RecordPathFor(out + "/docs.cv")));
    EXPECT_EQ(VerifyContainer(container).Record, RecordState::Unchanged);
}

TEST_F(IntegrityEngine, AFileWithoutARecordIsImportedAndGetsOne) {
    const std::string container = ProtectSample();
    const std::string out = dir_ / "out";
    fs::create_directories(out);
    ASSERT_EQ(Export(container, out + "/docs.cv", true).Final(), STATUS_EXPORTED);
    ASSERT_TRUE(fs::remove(RecordPathFor(out + "/docs.cv")));

    ASSERT_EQ(Import(out + "/docs.cv", "Docs", container).Final(), STATUS_IMPORTED);
    const IndexRecord listed = IndexRecords().at(0);
    const ContainerReport report = VerifyContainer(container, {}, &listed);
    EXPECT_TRUE(report.Ok) << report.Problem;
    EXPECT_EQ(report.Record, RecordState::Unchanged);
    // It guards the bytes, and gives back no modes it never had.
    FlipByte(container, kDataOffset + 700);
    EXPECT_EQ(VerifyContainer(container, {}, &listed).Record, RecordState::Changed);
}

// Whoever opens the container checks its record; an installation with
// another header pass phrase can neither open nor vouch for it.
TEST_F(IntegrityEngine, TheHeaderPassPhraseKeysTheRecord) {
    const std::string container = ProtectSample();
    InstallationSettings sharing = test::TestInstallation();
    sharing.IndexPassPhrase = std::string(64, 'x');
    sharing.SettingsPassPhrase = std::string(64, 'y');
    SetCurrentInstallation(sharing);
    EXPECT_EQ(VerifyContainer(container).Record, RecordState::Unchanged);

    InstallationSettings other = test::TestInstallation();
    other.HeaderPassPhrase = std::string(64, 'z');
    SetCurrentInstallation(other);
    const ContainerReport report = VerifyContainer(container);
    EXPECT_FALSE(report.Ok);
    EXPECT_EQ(report.Record, RecordState::Changed);
    SetCurrentInstallation(test::TestInstallation());
}

// The benchmark's protect without a record: its container restores only as
// one accepted as it is.
TEST_F(IntegrityEngine, ARecordlessProtectRestoresOnlyWhenAccepted) {
    SetWriteIntegrityRecords(false);
    const std::string container = ProtectSample();
    SetWriteIntegrityRecords(true);
    EXPECT_FALSE(fs::exists(RecordPathFor(container)));
    EXPECT_EQ(Unprotect(container, target_).Final(), STATUS_STORAGE_CHANGED);
    fs::remove_all(target_ + "/Docs");
    EXPECT_EQ(Unprotect(container, target_, 1, true).Final(), STATUS_UNPROTECTED);
    EXPECT_EQ(ReadFile(target_ + "/Docs/a.txt"), "alpha");
}

// An older container and its record, put back under a newer container's
// names, hold together but are not the container the index lists.
TEST_F(IntegrityEngine, AnOlderContainerPutBackIsChanged) {
    const std::string older = ProtectSample("{OLD}.cv");
    const std::string olderBytes = ReadFile(older);
    const std::string olderRecord = ReadFile(RecordPathFor(older));
    ASSERT_EQ(Unprotect(older, target_).Final(), STATUS_UNPROTECTED);
    fs::rename(target_ + "/Docs", dir_ / "Docs");
    WriteFile(dir_ / "Docs/a.txt", "alpha, later");
    const std::string newer = ProtectSample("{NEW}.cv");
    WriteFile(newer, olderBytes);
    WriteFile(RecordPathFor(newer), olderRecord);

    const IndexRecord listed = IndexRecords().at(0);
    const ContainerReport report = VerifyContainer(newer, {}, &listed);
    EXPECT_FALSE(report.Ok);
    EXPECT_EQ(report.Record, RecordState::Changed) << report.Problem;
    EXPECT_EQ(Unprotect(newer, target_).Final(), STATUS_STORAGE_CHANGED);
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_EQ(IndexRecords().size(), 1u);
    const std::string out = dir_ / "out";
    fs::create_directories(out);
    EXPECT_EQ(Export(newer, out + "/Docs", true).Final(), STATUS_STORAGE_CHANGED);
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_EQ(IndexRecords().size(), 1u);
}

// The binding rules themselves, for both record versions.
TEST(IntegrityBinding, NamesAndSizeMustAgree) {
    const std::string name = "{AB}.cv";
    const auto binding = [&](std::string file, std::string index, std::string size) {
        ContainerBinding b;
        b.HeaderName = name;
        b.HeaderTotalBytes = 1234;
        b.FileName = std::move(file);
        b.Listed = true;
        b.IndexName = std::move(index);
        b.IndexSizeText = std::move(size);
        return b;
    };
    IntegrityRecord current;
    current.ContainerName = name;
    IntegrityRecord older;
    older.Version = 2;
    const struct {
        const char* what;
        const IntegrityRecord& record;
        ContainerBinding binding;
        bool holds;
    } cases[] = {
        {"all agree", current, binding(name, name, "1234"), true},
        {"another file name", current, binding("{CD}.cv", name, "1234"), false},
        {"another index name", current, binding(name, "{CD}.cv", "1234"), false},
        {"another size", current, binding(name, name, "1235"), false},
        {"the container's length as size", current, binding(name, name, "99999"), false},
        {"not listed, no file name", current, ContainerBinding{name, 1234, "", false, "", ""}, true},
        {"version 2, all agree", older, binding(name, name, "777"), true},
        {"version 2, imported as .cv.cv", older, binding(name + ".cv", name, "777"), true},
        {"version 2, another file name", older, binding("{CD}.cv", name, "777"), false},
        {"version 2, another index name", older, binding(name, "{CD}.cv", "777"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BindingHolds(c.record, c.binding), c.holds) << c.what;
    }
    IntegrityRecord renamed = current;
    renamed.ContainerName = "{CD}.cv";
    EXPECT_FALSE(BindingHolds(renamed, binding(name, name, "1234")));
}

// Export checks the record in its copy's pass: a changed container is
// exported as it is, but neither it nor its index record goes.
TEST_F(IntegrityEngine, ExportWithRemovalKeepsAChangedContainer) {
    const std::string container = ProtectSample();
    const std::string pristine = ReadFile(container);
    const std::string pristineRecord = ReadFile(RecordPathFor(container));
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a content byte", [&] { FlipByte(container, kDataOffset + 600); }},
        {"the record's last byte",
         [&] { FlipByte(RecordPathFor(container), static_cast<std::int64_t>(pristineRecord.size()) - 1); }},
        {"the record deleted", [&] { fs::remove(RecordPathFor(container)); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(container, pristine);
        WriteFile(RecordPathFor(container), pristineRecord);
        c.change();
        const std::string changed = ReadFile(container);
        const std::string out = dir_ / ("out" + std::to_string(++n));
        fs::create_directories(out);
        const EngineRun run = Export(container, out + "/Docs", true);
        EXPECT_EQ(run.Final(), STATUS_STORAGE_CHANGED);
        EXPECT_EQ(ReadFile(out + "/Docs"), changed);
        EXPECT_EQ(fs::exists(RecordPathFor(out + "/Docs")), fs::exists(RecordPathFor(container)));
        EXPECT_EQ(ReadFile(container), changed);
        EXPECT_EQ(IndexRecords().size(), 1u);
    }
    EXPECT_EQ(StatusMessage(STATUS_STORAGE_CHANGED, Operation::Export),
              "The storage was changed since it was protected; it was exported as it is and kept");
}

// The copy of a changed container is refused on import unless accepted; then
// it gets a record of its own and a container of its header's name.
TEST_F(IntegrityEngine, AChangedExportImportsOnlyWhenAccepted) {
    const std::string container = ProtectSample();
    const std::string out = dir_ / "out";
    fs::create_directories(out);
    ASSERT_EQ(Export(container, out + "/Docs", true).Final(), STATUS_EXPORTED);
    FlipByte(out + "/Docs", kDataOffset + 700);

    EXPECT_EQ(Import(out + "/Docs", "Docs", container).Final(), STATUS_STORAGE_CHANGED);
    EXPECT_FALSE(fs::exists(container));
    const EngineRun accepted = Import(out + "/Docs", "Docs", container, true);
    EXPECT_TRUE(accepted.Saw(STATUS_CHANGE_ACCEPTED));
    ASSERT_EQ(accepted.Final(), STATUS_IMPORTED);
    const IndexRecord listed = IndexRecords().at(0);
    const ContainerReport report = VerifyContainer(container, {}, &listed);
    EXPECT_TRUE(report.Ok) << report.Problem;
    EXPECT_EQ(report.Record, RecordState::Unchanged);
}

// Owners are not restored, so no set-id bit comes back: a file of another
// user with its set-user-ID or set-group-ID bit, restored by root, must not
// become root's with that bit.
TEST_F(IntegrityEngine, RestoredFilesNeverGetASetIdBit) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    const std::string source = dir_ / "Owned";
    const struct {
        const char* name;
        unsigned mode;
    } files[] = {{"setuid", 04755}, {"setgid", 02755}, {"both", 06711}};
    for (const auto& f : files) {
        WriteFile(source + "/" + f.name, "#!/bin/sh\n");
        ASSERT_EQ(::chown((source + "/" + f.name).c_str(), 4321, 4321), 0);
        ASSERT_EQ(::chmod((source + "/" + f.name).c_str(), f.mode), 0);
        ASSERT_EQ(ModeOf(source + "/" + f.name), f.mode);
    }
    fs::create_directories(source + "/Shared");
    ASSERT_EQ(::chmod((source + "/Shared").c_str(), 02775), 0);
    ASSERT_EQ(Protect(source, "{O}.cv").Final(), STATUS_PROTECTED);
    ASSERT_EQ(Unprotect(data_ + "/{O}.cv", target_).Final(), STATUS_UNPROTECTED);
    for (const auto& f : files) {
        EXPECT_EQ(ModeOf(target_ + "/Owned/" + f.name), f.mode & 0777u) << f.name;
    }
    EXPECT_EQ(ModeOf(target_ + "/Owned/Shared"), 0775u);
}

} // namespace
} // namespace corvane
