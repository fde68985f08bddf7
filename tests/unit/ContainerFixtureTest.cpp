/*
 * Checks the container format against a frozen fixture written outside the project and against a
 * container the protect engine writes. The fixture tests read its header field by field, walk its
 * body record by record through ContainerBodyReader, run VerifyContainer, and restore it through
 * import and unprotect. The engine test decrypts a fresh container with the shared Crypt helper
 * and raw offsets alone, so a wrong layout shared by reader and writer cannot pass unnoticed. The
 * fixture tests first make the fixture's header pass phrase the current installation's.
 */
#include "EngineTestSupport.h"
#include "StoreTestSupport.h"
#include "storage/ContainerFormat.h"
#include "storage/EngineEnvironment.h"
#include "storage/StatusCodes.h"
#include "storage/VerifyContainer.h"
#include "system/FileAttributes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// The frozen container of tests/data/container, written by make-fixture.py with
// openssl alone; these are the values that script packs.
const std::string kFixturePath = std::string(CORVANE_TEST_DATA) + "/container/fixture.cv";
// FixtureInstallation sets this as the installation's header pass phrase, because the fixture's
// header is encrypted with it rather than with the test installation's.
const std::string kFixtureHeaderPassPhrase = "Frozen fixture: header pass phrase, blanks & symbols ~{|}!#$%^()";
const std::string kFixtureNotes = "Frozen fixture content.\nSecond line, \xC3\xA4\xC3\xB6\xC3\xBC.\n";
const std::string kFixtureBodyKeySource = "3c21f6682ad948618e78f51df3cf87c0ac032c7cd9b1a6b126a350a839c1b585";
const std::string kFixtureFolderName = "Gefrorene Ablage \xE2\x80\x93 Fixture";
const std::string kFixtureNotesName = "Notiz \xC3\xA4.txt";

// The test installation with only the header pass phrase replaced.
InstallationSettings FixtureInstallation() {
    InstallationSettings settings = test::TestInstallation();
    settings.HeaderPassPhrase = kFixtureHeaderPassPhrase;
    return settings;
}

struct ExpectedEntry {
    std::uint8_t IsFolder;
    std::string Name;
    std::string RelativePath;
    std::uint32_t Attributes;
    std::int64_t Size;
    std::int64_t RecordTally;
    std::string Content;
};

// RecordTally of the nth record is 1922 + 536 * n and counts records only: 2458, then 2994 and
// 3530, with nothing added for the notes content between the second and third records.
const std::vector<ExpectedEntry>& FixtureEntries() {
    static const std::vector<ExpectedEntry> entries = {
        {1, "Sub", "\\Sub\\", kAttributeDirectory, -1, 2458, ""},
        {0, kFixtureNotesName, "\\Sub\\" + kFixtureNotesName, kAttributeArchive,
         static_cast<std::int64_t>(kFixtureNotes.size()), 2994, kFixtureNotes},
        {0, "empty.txt", "\\empty.txt", kAttributeArchive | kAttributeReadOnly, 0, 3530, ""},
    };
    return entries;
}

bool AllZero(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + length, [](unsigned char b) { return b == 0; });
}

class ContainerFixture : public ::testing::Test {
protected:
    // TearDown clears the installation again after each test.
    void SetUp() override { SetCurrentInstallation(FixtureInstallation()); }
    void TearDown() override { SetCurrentInstallation({}); }
};

TEST_F(ContainerFixture, HeaderReadsFieldByField) {
    // 2 leading bytes, a 1920-byte header, three 536-byte entry records and the notes content; the
    // folder and the empty file add no content.
    ASSERT_EQ(fs::file_size(kFixturePath), 2u + 1920 + 3 * 536 + kFixtureNotes.size());
    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(kFixturePath, header));
    EXPECT_EQ(header.Signature.Get(), "RIV_URI_3.1_ROOT");
    EXPECT_EQ(header.Marker.Get(), "ZIDIZA");
    EXPECT_EQ(header.FormatVersion.Get(), "3.1");
    EXPECT_EQ(header.UserId.Get(), "fixture-user");
    EXPECT_EQ(header.Password.Get(), "Fixture pass 7");
    EXPECT_EQ(header.RecoveryKey.Get(), "fixture recovery key");
    EXPECT_EQ(header.SmartKeyId.Get(), PasswordModeMarker);
    EXPECT_EQ(header.StorageFileName.Get(), "{5F0C2A8E-3B7D-4E19-9A6C-1D2E3F405162}.cv");
    EXPECT_TRUE(AllZero(header.Reserved1, sizeof header.Reserved1));
    EXPECT_EQ(header.TotalBytes, static_cast<std::int64_t>(kFixtureNotes.size()));
    EXPECT_EQ(header.FolderName.Get(), kFixtureFolderName);
    EXPECT_EQ(header.FolderCount, 1);
    EXPECT_EQ(header.FileCount, 2);
    // 1922 is the 2 leading bytes plus the 1920-byte header.
    EXPECT_EQ(header.DataOffset, 1922);
    EXPECT_EQ(header.EntryRecordSize, 536);
    EXPECT_EQ(header.ProtectionKind, PROTECTION_PASSWORD_RECOVERY);
    EXPECT_EQ(header.BodyKeySource.Get(), kFixtureBodyKeySource);
    EXPECT_TRUE(AllZero(header.Reserved2, sizeof header.Reserved2));
    // fixture-user takes 12 bytes, so the remaining 244 bytes of its 256-byte field must be zero.
    EXPECT_TRUE(AllZero(header.UserId.Bytes + 12, 256 - 12)) << "text fields are zero-padded";
}

TEST_F(ContainerFixture, BodyReadsRecordByRecordWithContents) {
    Wiped<StorageHeader> header;
    ASSERT_TRUE(ReadStorageHeader(kFixturePath, header));
    File file;
    ASSERT_TRUE(file.Open(kFixturePath, File::Mode::Read));
    // The body starts at kDataOffset, and one cipher context runs through all records and contents
    // in the order they were written.
    ASSERT_TRUE(file.Seek(kDataOffset));
    CipherContext body;
    ASSERT_TRUE(InitCipher(body, header.BodyKeySource.Get()));
    ContainerBodyReader reader(file, body);
    for (const ExpectedEntry& expected : FixtureEntries()) {
        SCOPED_TRACE(expected.RelativePath);
        EntryRecord record;
        ASSERT_EQ(reader.ReadRecord(record), BodyReadResult::Ok);
        EXPECT_EQ(record.IsFolder, expected.IsFolder);
        EXPECT_EQ(record.Name.Get(), expected.Name);
        EXPECT_EQ(record.RelativePath.Get(), expected.RelativePath);
        EXPECT_TRUE(AllZero(record.Reserved, sizeof record.Reserved));
        EXPECT_EQ(record.Attributes, expected.Attributes);
        EXPECT_EQ(record.Size, expected.Size);
        EXPECT_EQ(record.RecordTally, expected.RecordTally);
        // Only files have content after their record; a folder's record is followed directly by
        // the next record.
        if (expected.IsFolder == 0) {
            std::string content(static_cast<std::size_t>(record.Size), '\0');
            ASSERT_EQ(reader.ReadContent(reinterpret_cast<unsigned char*>(content.data()), content.size()),
                      BodyReadResult::Ok);
            EXPECT_EQ(content, expected.Content);
        }
    }
    EntryRecord after;
    // After the last content the reader reports End, not an error.
    EXPECT_EQ(reader.ReadRecord(after), BodyReadResult::End);

    const ContainerReport report = VerifyContainer(kFixturePath);
    EXPECT_TRUE(report.Ok) << report.Problem;
    EXPECT_EQ(report.FolderName, kFixtureFolderName);
    EXPECT_EQ(report.Folders, 1);
    EXPECT_EQ(report.Files, 2);
    EXPECT_EQ(report.Bytes, static_cast<std::int64_t>(kFixtureNotes.size()));
}

class FrozenContainerRestore : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetCurrentInstallation(FixtureInstallation());
    }
};

TEST_F(FrozenContainerRestore, UnprotectRestoresTheFrozenContainer) {
    // Made by another program, it comes without a record: imported, it gets
    // one and its index record.
    const std::string container = data_ + "/{5F0C2A8E-3B7D-4E19-9A6C-1D2E3F405162}.cv";
    const std::string incoming = dir_ / "incoming";
    fs::copy_file(kFixturePath, incoming);
    ASSERT_EQ(Import(incoming, kFixtureFolderName, container).Final(), STATUS_IMPORTED);
    const std::string target = dir_ / "target";
    fs::create_directories(target);
    const test::EngineRun run = Unprotect(container, target);
    EXPECT_EQ(run.Final(), STATUS_UNPROTECTED);
    const std::map<std::string, std::string> expected = {
        {"Sub", "folder"},
        {"Sub/" + kFixtureNotesName, "rw:" + kFixtureNotes},
        {"empty.txt", "ro:"},
    };
    // The read-only attribute of empty.txt must come back as well as the contents.
    EXPECT_EQ(test::Snapshot(target + "/" + kFixtureFolderName), expected);
    // A successful unprotect removes the container.
    EXPECT_FALSE(fs::exists(container));
}

// Reads the container the protect engine wrote with nothing but the cipher
// primitives and the offsets of the format, so that a mistake shared by the
// project's writer and reader shows.
class EngineContainer : public test::EngineFixture {};

// Reads a zero-terminated text from a fixed-width field; a field with no zero byte is taken whole.
std::string Text(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// Given the same pass phrase, Crypt undoes the encryption, which every read here relies on.
std::string Decrypt(const std::string& bytes, const std::string& passPhrase) {
    return test::Crypt(bytes, passPhrase);
}

TEST_F(EngineContainer, DecryptsIndependentlyFieldByField) {
    const std::string source = dir_ / "Reise 2026";
    const std::string notes = "notes of the trip\n" + std::string(3000, 'x');
    test::WriteFile(source + "/Bilder/notes.txt", notes);
    test::WriteFile(source + "/empty.txt", "");
    ASSERT_EQ(Protect(source, "{ENGINE}.cv").Final(), STATUS_PROTECTED);
    const std::string bytes = test::ReadFile(data_ + "/{ENGINE}.cv");
    // Same layout as the fixture: three records, one each for the folder, the notes file and the
    // empty file.
    ASSERT_EQ(bytes.size(), 2u + 1920 + 3 * 536 + notes.size());
    EXPECT_EQ(bytes.substr(0, 2), "\xFE\xFF");

    // The header is decrypted on its own with the header pass phrase, starting after the two
    // leading bytes.
    const std::string header = Decrypt(bytes.substr(2, 1920), test::TestInstallation().HeaderPassPhrase);
    auto number = [&](std::size_t offset, std::size_t width) { return test::LittleEndian(header, offset, width); };
    EXPECT_EQ(Text(header, 0, 21), "RIV_URI_3.1_ROOT");
    EXPECT_EQ(Text(header, 21, 21), "ZIDIZA");
    EXPECT_EQ(Text(header, 42, 31), "3.1");
    EXPECT_EQ(Text(header, 73, 256), "user");
    EXPECT_EQ(Text(header, 329, 256), "password");
    EXPECT_EQ(Text(header, 585, 256), NoRecoveryMarker);
    EXPECT_EQ(Text(header, 841, 256), PasswordModeMarker);
    EXPECT_EQ(Text(header, 1097, 256), "{ENGINE}.cv");
    // Text fields of 21, 21 and 31 bytes and then five of 256 bytes end at 1353. Seven zero bytes
    // pad to 1360, where the 8-byte numbers begin.
    EXPECT_EQ(header.substr(1353, 7), std::string(7, '\0'));
    EXPECT_EQ(number(1360, 8), static_cast<std::int64_t>(notes.size()));
    EXPECT_EQ(Text(header, 1368, 256), "Reise 2026");
    EXPECT_EQ(number(1624, 8), 1);
    EXPECT_EQ(number(1632, 8), 2);
    EXPECT_EQ(number(1640, 8), 1922);
    EXPECT_EQ(number(1648, 8), 536);
    EXPECT_EQ(number(1656, 4), PROTECTION_PASSWORD);
    // Once the header is decrypted, this text is the phrase for the body.
    const std::string bodyKeySource = Text(header, 1660, 256);
    EXPECT_EQ(bodyKeySource, MachineBodyKeySource());
    EXPECT_EQ(header.substr(1916, 4), std::string(4, '\0'));

    // One keystream from the first record to the last byte.
    const std::string body = Decrypt(bytes.substr(1922), bodyKeySource);
    struct Found {
        std::uint8_t IsFolder;
        std::string Name;
        std::uint32_t Attributes;
        std::int64_t Size;
        std::string Content;
    };
    std::map<std::string, Found> found;
    std::vector<std::string> order;
    std::size_t at = 0;
    // n counts records so that each tally can be checked, while at steps over a record and then
    // its content.
    for (std::int64_t n = 1; at < body.size(); ++n) {
        ASSERT_LE(at + 536, body.size());
        const std::string record = body.substr(at, 536);
        const std::string relative = Text(record, 257, 256);
        EXPECT_EQ(record.substr(513, 3), std::string(3, '\0')) << relative;
        // The nth record's tally is 1922 + 536 * n whatever content lies between records, e.g.
        // 2458 for the first.
        EXPECT_EQ(test::LittleEndian(record, 528, 8), 1922 + 536 * n) << relative;
        const std::int64_t size = test::LittleEndian(record, 520, 8);
        at += 536;
        // A folder's size is -1, which must not be taken as a content length, so it counts as 0.
        const std::size_t contentSize = size > 0 ? static_cast<std::size_t>(size) : 0;
        ASSERT_LE(at + contentSize, body.size());
        found[relative] = {static_cast<std::uint8_t>(record[0]), Text(record, 1, 256),
                           static_cast<std::uint32_t>(test::LittleEndian(record, 516, 4)), size,
                           body.substr(at, contentSize)};
        order.push_back(relative);
        at += contentSize;
    }
    // Three distinct relative paths show that each entry has exactly one record.
    ASSERT_EQ(found.size(), 3u);
    const Found& folder = found["\\Bilder\\"];
    EXPECT_EQ(folder.IsFolder, 1);
    EXPECT_EQ(folder.Name, "Bilder");
    EXPECT_EQ(folder.Attributes, kAttributeDirectory);
    EXPECT_EQ(folder.Size, -1);
    const Found& file = found["\\Bilder\\notes.txt"];
    EXPECT_EQ(file.IsFolder, 0);
    EXPECT_EQ(file.Name, "notes.txt");
    EXPECT_EQ(file.Attributes, kAttributeArchive);
    EXPECT_EQ(file.Size, static_cast<std::int64_t>(notes.size()));
    EXPECT_EQ(file.Content, notes);
    const Found& empty = found["\\empty.txt"];
    EXPECT_EQ(empty.IsFolder, 0);
    EXPECT_EQ(empty.Name, "empty.txt");
    EXPECT_EQ(empty.Attributes, kAttributeArchive);
    EXPECT_EQ(empty.Size, 0);
    // A folder's record comes before the records of what it holds.
    EXPECT_LT(std::find(order.begin(), order.end(), "\\Bilder\\"),
              std::find(order.begin(), order.end(), "\\Bilder\\notes.txt"));
}

} // namespace
} // namespace corvane
