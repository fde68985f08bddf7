#pragma once

#include "store/AppSettings.h"
#include "store/FixedText.h"
#include "system/File.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

// The index of protected folders: 1284-byte records behind the settings record
// of config.db, numbered from 1 in file order, each encrypted on its own from
// keystream byte 0 under IndexPassPhrase, so encrypted records move as raw
// bytes. No count is stored: it follows from the file size.
inline constexpr std::size_t kIndexRecordSize = 1284;
inline constexpr std::int64_t kIndexOffset = kSettingsRecordSize; // 2404

static_assert(std::endian::native == std::endian::little, "stored integers are little-endian");

#pragma pack(push, 1)
struct IndexRecord {
    FixedText<256> FolderName;
    FixedText<256> SizeText;
    FixedText<256> DateText;
    FixedText<256> StorageFileName;
    FixedText<256> StoragePath;
    std::int32_t ProtectionKind;
};
#pragma pack(pop)

static_assert(std::is_trivially_copyable_v<IndexRecord> && std::is_standard_layout_v<IndexRecord>);
static_assert(sizeof(IndexRecord) == kIndexRecordSize);
static_assert(offsetof(IndexRecord, FolderName) == 0);
static_assert(offsetof(IndexRecord, SizeText) == 256);
static_assert(offsetof(IndexRecord, DateText) == 512);
static_assert(offsetof(IndexRecord, StorageFileName) == 768);
static_assert(offsetof(IndexRecord, StoragePath) == 1024);
static_assert(offsetof(IndexRecord, ProtectionKind) == 1280);

// The longest path a container of a data location can have: the location, a
// "/" and a name of a 38-character GUID with ".cv". It has to fit StoragePath
// of the index record, whose 256 bytes keep at most 255 of text, or the record
// would name another file than the container.
inline constexpr std::size_t kMaximumStoragePathBytes = 255;
inline constexpr std::size_t kLongestContainerNameBytes = 38 + 3;
inline constexpr std::size_t kMaximumDataLocationBytes = kMaximumStoragePathBytes - 1 - kLongestContainerNameBytes;

// True when every container path in location fits the index record.
[[nodiscard]] constexpr bool DataLocationFitsIndex(std::string_view location) {
    const std::size_t separator = !location.empty() && location.back() == '/' ? 0 : 1;
    return location.size() + separator + kLongestContainerNameBytes <= kMaximumStoragePathBytes;
}

// Offset of record number (1-based).
[[nodiscard]] constexpr std::int64_t IndexRecordOffset(std::int64_t number) {
    return kIndexOffset + (number - 1) * static_cast<std::int64_t>(kIndexRecordSize);
}

// One open-operate-close sequence on the index of ConfigDatabasePath(). The
// file is locked from Open to Close (exclusively for writing, shared for
// reading), so an operation of another process never interleaves with this
// one: no record is lost or doubled.
class TConfigDatabase {
public:
    enum class Access {
        Write, // every operation; exclusive lock
        Read,  // RecordCount and ReadRecord only; shared lock
    };

    TConfigDatabase();
    ~TConfigDatabase();
    TConfigDatabase(const TConfigDatabase&) = delete;
    TConfigDatabase& operator=(const TConfigDatabase&) = delete;

    // Opens the existing file (it is never created here) and takes the lock.
    // False when the file is missing, cannot be opened or stays locked by
    // another process for too long.
    [[nodiscard]] bool Open(Access access = Access::Write);
    // Closes and releases the lock; returns whether it was open.
    bool Close();
    [[nodiscard]] bool IsOpen() const { return opened_; }

    // Whole records behind the settings record; a partial record at the end is
    // not counted, a file shorter than 2404 bytes holds none. -1 when not open.
    [[nodiscard]] std::int64_t RecordCount() const;

    // Encrypts record and writes it right behind the last whole record (a
    // partial tail is cut first), then flushes. False when not open for
    // writing, when the file has no complete settings record, or when a write
    // fails.
    [[nodiscard]] bool AppendRecord(const IndexRecord& record);

    // Decrypts record number (1 to RecordCount) into record. On failure record
    // is left untouched.
    [[nodiscard]] bool ReadRecord(std::int64_t number, IndexRecord& record);

    // Moves the records behind number down by one place and cuts the file by
    // one record. Every read and write is checked: on a failure the result is
    // false and the file may hold one record twice, but never loses one.
    [[nodiscard]] bool DeleteRecord(std::int64_t number);

    [[nodiscard]] const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    File file_;
    bool opened_ = false;
    bool writable_ = false;
};

// The text the index shows as a container's date: its last-write time in local
// time at the two-second resolution of the stored file times (odd seconds and
// fractions are dropped), as the user's short date, a blank and the long time;
// only the date when the time is exactly midnight. localeName as for
// FormatLocalDateTime: empty for the user's own. Empty when the time has no
// local form.
[[nodiscard]] std::string IndexDateText(std::int64_t modifiedNs, const std::string& localeName = {});

// IndexDateText of the last-write time of the file at path; false when the
// file cannot be examined.
[[nodiscard]] bool FileIndexDateText(const std::string& path, std::string& text);

} // namespace corvane
