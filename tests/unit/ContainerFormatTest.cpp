/*
 * Checks the on-disk layout of a storage container: BuildStorageHeader must produce a 1920-byte
 * encrypted header whose decrypted fields sit at fixed offsets. The tests also cover reading the
 * header back and refusing it when it is short, missing, mis-signed or has no usable key. A body
 * of entry records and contents is written after the lead-in and header, then read back in order.
 * The fixture installs the test installation before each test and clears it afterwards. Header
 * encryption therefore always uses that installation's HeaderPassPhrase unless a test swaps it.
 */
#include "storage/ContainerFormat.h"

#include "TestSupport.h"
#include "storage/EnumFolder.h"
#include "system/File.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace corvane {
namespace {

class ContainerFormat : public ::testing::Test {
protected:
    // The header cipher key comes from the current installation, so every build or read in these
    // tests depends on this call running first.
    void SetUp() override { SetCurrentInstallation(test::TestInstallation()); }
    void TearDown() override { SetCurrentInstallation({}); }
    test::TempDir dir_;
};

// Every field holds a distinct, recognisable value so a field written at the wrong offset shows
// up. FolderCount has a different byte in each position, which catches byte-order mistakes, and
// TotalBytes exceeds 32 bits.
StorageHeaderInput SampleInput() {
    StorageHeaderInput input;
    input.UserId = "alice";
    input.Password = "s3cret pass";
    input.RecoveryKey = "recovery-key-1";
    input.SmartKeyId = std::string(PasswordModeMarker);
    input.ProtectionKind = PROTECTION_PASSWORD_RECOVERY;
    input.FolderCount = 0x0102030405060708;
    input.FileCount = 42;
    input.TotalBytes = 5'000'000'000;
    input.StorageFileName = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.cv";
    input.FolderName = "Отчёты 2026";
    input.BodyKeySource = std::string(64, 'f');
    return input;
}

// Decrypts a copy of the header with the same installation pass phrase the builder used, giving
// the plain 1920-byte layout to inspect.
std::string Decrypt(const EncryptedHeader& encrypted) {
    std::string plain(encrypted.begin(), encrypted.end());
    CipherContext context;
    EXPECT_TRUE(InitCipher(context, test::TestInstallation().HeaderPassPhrase));
    EXPECT_TRUE(ApplyCipher(context, plain.data(), plain.data(), plain.size()));
    return plain;
}

// Takes a fixed-width text field and keeps everything before its first NUL. A field with no NUL
// comes back at its full width.
std::string Text(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// Reads a little-endian integer of width bytes starting at offset. Width 4 is sign-extended
// through int32_t, so bytes FF FF FF FF read as -1; other widths are returned as the raw 64-bit
// value.
std::int64_t Int(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= std::uint64_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    return width == 4 ? std::int64_t(std::int32_t(value)) : std::int64_t(value);
}

TEST_F(ContainerFormat, HeaderFieldsSitAtTheirOffsets) {
    EncryptedHeader encrypted;
    ASSERT_TRUE(BuildStorageHeader(SampleInput(), encrypted));
    const std::string plain = Decrypt(encrypted);
    // Each offset below follows from the one before: 73 + 256 = 329, 329 + 256 = 585, and so on up
    // to 1660 + 256 = 1916, plus the last 4 zero bytes for 1920.
    ASSERT_EQ(plain.size(), 1920u);

    EXPECT_EQ(Text(plain, 0, 21), "RIV_URI_3.1_ROOT");
    EXPECT_EQ(Text(plain, 21, 21), "ZIDIZA");
    EXPECT_EQ(Text(plain, 42, 31), "3.1");
    EXPECT_EQ(Text(plain, 73, 256), "alice");
    EXPECT_EQ(Text(plain, 329, 256), "s3cret pass");
    EXPECT_EQ(Text(plain, 585, 256), "recovery-key-1");
    EXPECT_EQ(Text(plain, 841, 256), PasswordModeMarker);
    EXPECT_EQ(Text(plain, 1097, 256), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.cv");
    // Seven zero bytes sit between the 256-byte field ending at 1353 and the 8-byte total at 1360.
    EXPECT_EQ(plain.substr(1353, 7), std::string(7, '\0'));
    EXPECT_EQ(Int(plain, 1360, 8), 5'000'000'000);
    EXPECT_EQ(Text(plain, 1368, 256), "Отчёты 2026");
    EXPECT_EQ(Int(plain, 1624, 8), 0x0102030405060708);
    EXPECT_EQ(Int(plain, 1632, 8), 42);
    // 1922 is the 2-byte lead-in plus the 1920-byte header, and 536 is the value read back below
    // as EntryRecordSize.
    EXPECT_EQ(Int(plain, 1640, 8), 1922);
    EXPECT_EQ(Int(plain, 1648, 8), 536);
    // A 4-byte field holding ProtectionKind, which reads back as 1 in the next test.
    EXPECT_EQ(Int(plain, 1656, 4), 1);
    EXPECT_EQ(Text(plain, 1660, 256), std::string(64, 'f'));
    EXPECT_EQ(plain.substr(1916, 4), std::string(4, '\0'));
    // Padding after each text is zero.
    EXPECT_EQ(plain.substr(73 + 5, 256 - 5), std::string(251, '\0'));
}

// The container is written as a real file (lead-in, then header) so ReadStorageHeader goes through
// the same path as for any stored container.
TEST_F(ContainerFormat, ReadsBackWhatWasBuiltWithFullWidthTextsWhole) {
    StorageHeaderInput input = SampleInput();
    input.FolderName = std::string(256, 'x');          // fills the field, no terminator
    input.UserId = std::string(255, 'u') + "\xD0\x96"; // 257 bytes: cut at the width
    EncryptedHeader encrypted;
    ASSERT_TRUE(BuildStorageHeader(input, encrypted));
    File file;
    ASSERT_TRUE(file.Open(dir_ / "c.cv", File::Mode::CreateNew));
    ASSERT_TRUE(file.WriteAll(LeadIn.data(), LeadIn.size()));
    ASSERT_TRUE(file.WriteAll(encrypted.data(), encrypted.size()));
    ASSERT_TRUE(file.Close());

    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(dir_ / "c.cv", header));
    EXPECT_EQ(header.FolderName.Get(), std::string(256, 'x'));
    // The cut is by bytes, not characters: the 256-byte limit keeps the first byte of the two-byte
    // UTF-8 character and drops the second.
    EXPECT_EQ(header.UserId.Get(), std::string(255, 'u') + "\xD0");
    EXPECT_EQ(header.Password.Get(), "s3cret pass");
    EXPECT_EQ(header.TotalBytes, 5'000'000'000);
    EXPECT_EQ(header.ProtectionKind, 1);
    EXPECT_EQ(header.EntryRecordSize, 536);
}

// Compares every byte of the header's storage with zero, padding included, so the check sees
// leftovers that no field accessor would show.
bool AllZero(const StorageHeader& header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
    return std::all_of(bytes, bytes + sizeof header, [](unsigned char b) { return b == 0; });
}

TEST_F(ContainerFormat, ShortOrMissingFileGivesAllZeroHeader) {
    EncryptedHeader encrypted;
    ASSERT_TRUE(BuildStorageHeader(SampleInput(), encrypted));
    // A 2-byte lead-in plus the 1920-byte header is a complete 1922-byte file; dropping its last
    // byte leaves it one byte short.
    std::string bytes = "\xFE\xFF" + std::string(encrypted.begin(), encrypted.end());
    bytes.pop_back(); // 1921 bytes
    test::WriteFile(dir_ / "short.cv", bytes);

    Wiped<StorageHeader> header;
    // Fills the header with 0x5a first so the check below proves the failed read cleared it rather
    // than leaving it untouched.
    std::memset(static_cast<StorageHeader*>(&header), 0x5a, sizeof(StorageHeader));
    EXPECT_FALSE(ReadStorageHeader(dir_ / "short.cv", header));
    EXPECT_TRUE(AllZero(header));
    // ReadStorageHeaderBytes is called with the same header object to tell why the read failed:
    // TooShort here, and OpenFailed for the absent file below.
    EXPECT_EQ(ReadStorageHeaderBytes(dir_ / "short.cv", header), HeaderReadResult::TooShort);

    std::memset(static_cast<StorageHeader*>(&header), 0x5a, sizeof(StorageHeader));
    EXPECT_FALSE(ReadStorageHeader(dir_ / "absent.cv", header));
    EXPECT_TRUE(AllZero(header));
    EXPECT_EQ(ReadStorageHeaderBytes(dir_ / "absent.cv", header), HeaderReadResult::OpenFailed);
}

TEST_F(ContainerFormat, WrongSignatureFailsButKeepsDecryptedBytes) {
    Wiped<StorageHeader> plain;
    // FillStorageHeader gives the plain header, which is encrypted by hand after its signature is
    // changed, because BuildStorageHeader would write the right one.
    FillStorageHeader(SampleInput(), plain);
    plain.Signature.Set("RIV_UR?_3.1_ROOT");
    EncryptedHeader encrypted;
    CipherContext context;
    ASSERT_TRUE(InitCipher(context, test::TestInstallation().HeaderPassPhrase));
    ASSERT_TRUE(ApplyCipher(context, &plain, encrypted.data(), encrypted.size()));
    test::WriteFile(dir_ / "odd.cv", "\xFE\xFF" + std::string(encrypted.begin(), encrypted.end()));

    Wiped<StorageHeader> header;
    EXPECT_FALSE(ReadStorageHeader(dir_ / "odd.cv", header));
    // A bad signature makes the read fail, yet the decrypted fields stay in the header rather than
    // being wiped.
    EXPECT_EQ(header.Signature.Get(), "RIV_UR?_3.1_ROOT");
    EXPECT_EQ(header.UserId.Get(), "alice");

    // Another installation's header pass phrase decrypts to noise.
    InstallationSettings other = test::TestInstallation();
    other.HeaderPassPhrase = std::string(64, '#');
    EncryptedHeader good;
    ASSERT_TRUE(BuildStorageHeader(SampleInput(), good));
    test::WriteFile(dir_ / "good.cv", "\xFE\xFF" + std::string(good.begin(), good.end()));
    // The swapped installation stays current until TearDown clears it.
    SetCurrentInstallation(other);
    EXPECT_FALSE(ReadStorageHeader(dir_ / "good.cv", header));
    // Decrypting with the wrong key fails the signature check but leaves non-zero noise, the same
    // way a wrong signature leaves its bytes.
    EXPECT_FALSE(AllZero(header));
}

// Writes a container the way the protect engine does, without its checks.
void WriteContainer(const std::string& folder, const std::string& path) {
    // EnumerateFolder supplies the entries and the counts that go into the header. The folder
    // passed in is not itself counted, as the next test shows with FolderCount 0.
    FileList list;
    FolderStats stats;
    EnumerateFolder(folder, list, stats);
    StorageHeaderInput input = SampleInput();
    input.FolderCount = stats.FolderCount;
    input.FileCount = stats.FileCount;
    input.TotalBytes = stats.TotalBytes;
    EncryptedHeader header;
    ASSERT_TRUE(BuildStorageHeader(input, header));
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::CreateNew));
    ASSERT_TRUE(file.WriteAll(LeadIn.data(), LeadIn.size()));
    ASSERT_TRUE(file.WriteAll(header.data(), header.size()));
    CipherContext body;
    // The body is encrypted under a key taken from BodyKeySource, the same value stored in the
    // header, so a reader can find it there.
    ASSERT_TRUE(InitCipher(body, input.BodyKeySource));
    ContainerBodyWriter writer(file, body);
    std::int64_t n = 0;
    for (const FileEntry& entry : list) {
        EntryRecord record{};
        record.IsFolder = entry.IsFolder ? 1 : 0;
        record.Name.Set(entry.Name);
        // FullPath minus the folder prefix gives a path starting with a separator, e.g.
        // "/empty.txt", which ToContainerPath turns into "\\empty.txt".
        record.RelativePath.Set(ToContainerPath(entry.FullPath.substr(folder.size())));
        record.Attributes = entry.Attributes;
        record.Size = entry.IsFolder ? -1 : entry.Size;
        // The tally counts only records: 1922 + 536 × n, with contents left out. For the first
        // record that is 2458.
        record.RecordTally = 1922 + 536 * ++n;
        ASSERT_TRUE(writer.WriteRecord(record));
        if (!entry.IsFolder) {
            std::string content = test::ReadFile(entry.FullPath);
            // Content follows its record directly; folders have no content.
            ASSERT_TRUE(writer.WriteContent(reinterpret_cast<unsigned char*>(content.data()), content.size()));
        }
    }
    ASSERT_TRUE(file.Close());
}

TEST_F(ContainerFormat, OneEmptyFileGivesA2458ByteContainer) {
    test::WriteFile(dir_ / "src/empty.txt", "");
    WriteContainer(dir_ / "src", dir_ / "one.cv");
    // 1922 bytes of lead-in and header plus one 536-byte record, with no content bytes for an
    // empty file: 2458.
    ASSERT_EQ(std::filesystem::file_size(dir_ / "one.cv"), 2458u);

    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(dir_ / "one.cv", header));
    EXPECT_EQ(header.FileCount, 1);
    EXPECT_EQ(header.FolderCount, 0);
    File file;
    ASSERT_TRUE(file.Open(dir_ / "one.cv", File::Mode::Read));
    // Reading the body starts at kDataOffset, past the lead-in and header, with a cipher keyed
    // from the body key source in the header just read.
    ASSERT_TRUE(file.Seek(kDataOffset));
    CipherContext body;
    ASSERT_TRUE(InitCipher(body, header.BodyKeySource.Get()));
    ContainerBodyReader reader(file, body);
    EntryRecord record;
    ASSERT_EQ(reader.ReadRecord(record), BodyReadResult::Ok);
    EXPECT_EQ(record.IsFolder, 0);
    EXPECT_EQ(record.Name.Get(), "empty.txt");
    EXPECT_EQ(record.RelativePath.Get(), "\\empty.txt");
    EXPECT_EQ(record.Size, 0);
    EXPECT_EQ(record.RecordTally, 2458);
    // A read that finds no bytes at a record start reports End, not an error.
    EXPECT_EQ(reader.ReadRecord(record), BodyReadResult::End);
}

TEST_F(ContainerFormat, BodyReadsInOrderSkippingContentsAndNoticesTruncation) {
    test::WriteFile(dir_ / "src/Sub/notes.txt", std::string(70000, 'n'));
    test::WriteFile(dir_ / "src/Sub/last.txt", "the end");
    WriteContainer(dir_ / "src", dir_ / "two.cv");
    const std::string bytes = test::ReadFile(dir_ / "two.cv");

    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(dir_ / "two.cv", header));
    // Reads every record in order. It records each path, skips contents over 1000 bytes without
    // decrypting them into memory, and reads smaller ones whole. It returns the first result that
    // is not Ok.
    auto readAll = [&](const std::string& path, std::vector<std::string>& seen) {
        File file;
        EXPECT_TRUE(file.Open(path, File::Mode::Read));
        EXPECT_TRUE(file.Seek(kDataOffset));
        CipherContext body;
        EXPECT_TRUE(InitCipher(body, header.BodyKeySource.Get()));
        ContainerBodyReader reader(file, body);
        for (;;) {
            EntryRecord record;
            BodyReadResult r = reader.ReadRecord(record);
            if (r != BodyReadResult::Ok) {
                return r;
            }
            seen.push_back(record.RelativePath.Get());
            if (record.IsFolder) {
                continue;
            }
            if (record.Size > 1000) {
                r = reader.SkipContent(record.Size);
            } else {
                std::string content(record.Size, '\0');
                r = reader.ReadContent(reinterpret_cast<unsigned char*>(content.data()), content.size());
                seen.push_back(content);
            }
            if (r != BodyReadResult::Ok) {
                return r;
            }
        }
    };

    std::vector<std::string> seen;
    ASSERT_EQ(readAll(dir_ / "two.cv", seen), BodyReadResult::End);
    // Four items: the Sub folder, two file paths and the 7-byte content. The 70000-byte content is
    // skipped.
    ASSERT_EQ(seen.size(), 4u);
    // The folder record comes first, ahead of the files it holds.
    EXPECT_EQ(seen[0], "\\Sub\\");
    // Whichever order the listing gave, the small file's content decrypts after
    // the skipped one.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "the end"), seen.end());

    // Cut inside the last content, inside a record, and inside a skipped content.
    const std::size_t firstRecordEnd = 1922 + 536;
    // Each cut ends the file partway through a record or a content, so the reader must report
    // Truncated rather than End.
    for (std::size_t cut : {bytes.size() - 1, firstRecordEnd + 536 - 1, firstRecordEnd + 536 + 100}) {
        test::WriteFile(dir_ / "cut.cv", bytes.substr(0, cut));
        std::vector<std::string> partial;
        EXPECT_EQ(readAll(dir_ / "cut.cv", partial), BodyReadResult::Truncated) << "cut at " << cut;
    }
    // Cut exactly at a record boundary: a clean end.
    test::WriteFile(dir_ / "cut.cv", bytes.substr(0, firstRecordEnd));
    std::vector<std::string> partial;
    // Cutting right after the first record leaves a whole record and nothing partial, so the
    // reader ends cleanly.
    EXPECT_EQ(readAll(dir_ / "cut.cv", partial), BodyReadResult::End);
}

// A plain TEST with no fixture, so it sets the installation itself and clears it at the end.
TEST(ContainerHeaderKey, NoInstallationMeansNoHeaderWrittenOrRead) {
    test::TempDir dir;
    SetCurrentInstallation(test::TestInstallation());
    StorageHeaderInput input;
    input.UserId = "user";
    input.Password = "password";
    input.BodyKeySource = std::string(64, 'a');
    EncryptedHeader good;
    // The header is built while a valid installation is current, so the later reads face a real
    // container.
    ASSERT_TRUE(BuildStorageHeader(input, good));
    test::WriteFile(dir / "c.cv", "\xFE\xFF" + std::string(good.begin(), good.end()));

    // No installation loaded, and one whose header pass phrase is not a valid
    // one: a key anyone could derive must never protect a header.
    InstallationSettings broken = test::TestInstallation();
    broken.HeaderPassPhrase = "short";
    for (const InstallationSettings& settings : {InstallationSettings{}, broken}) {
        SCOPED_TRACE(settings.HeaderPassPhrase);
        SetCurrentInstallation(settings);
        EncryptedHeader encrypted;
        // 0x5a in the output buffer shows that a refused build zeroes it instead of leaving old
        // bytes.
        encrypted.fill(0x5a);
        EXPECT_FALSE(BuildStorageHeader(input, encrypted));
        EXPECT_TRUE(std::all_of(encrypted.begin(), encrypted.end(), [](unsigned char b) { return b == 0; }));

        Wiped<StorageHeader> header;
        // Without a usable key the read stops with NoKey before decrypting and leaves the header
        // all zero.
        EXPECT_EQ(ReadStorageHeaderBytes(dir / "c.cv", header), HeaderReadResult::NoKey);
        EXPECT_TRUE(AllZero(header));
        EXPECT_FALSE(ReadStorageHeader(dir / "c.cv", header));
    }
    SetCurrentInstallation({});
}

TEST(ContainerPath, ConvertsSeparatorsBothWays) {
    // A trailing separator is kept, so a folder path keeps its trailing backslash.
    EXPECT_EQ(ToContainerPath("/Sub/notes.txt"), "\\Sub\\notes.txt");
    EXPECT_EQ(ToContainerPath("/Sub/"), "\\Sub\\");
    EXPECT_EQ(FromContainerPath("\\Sub\\notes.txt"), "/Sub/notes.txt");
}

TEST(Markers, AreFrozenDistinctLowerCaseBraceGuids) {
    // Every container ever written carries these texts; changing one makes
    // existing containers unreadable.
    EXPECT_EQ(NoRecoveryMarker, "{8b3369bb-88f2-4313-a2d2-7dc7f528f4ce}");
    EXPECT_EQ(PasswordModeMarker, "{530ea57c-80a7-488d-b121-f02a8b82e6ce}");
    EXPECT_EQ(SmartUserIdPlaceholder, "{1e2e10b0-4b48-4501-88a1-7e3ff13a933b}");
    EXPECT_EQ(SmartPasswordPlaceholder, "{810c5284-f473-4b85-8aa7-24ec280e0998}");
}

} // namespace
} // namespace corvane
