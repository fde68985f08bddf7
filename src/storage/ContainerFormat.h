#pragma once

#include "crypto/Cipher.h"
#include "store/FixedText.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

class File;
class ContentHash;

// A container file: two plain lead-in bytes, a 1920-byte header encrypted from
// keystream byte 0 under HeaderPassPhrase, and a body of entry records, each
// file's record followed by its content, all one keystream derived from the
// header's BodyKeySource.
inline constexpr std::array<unsigned char, 2> LeadIn{0xFE, 0xFF};
inline constexpr std::int64_t kHeaderOffset = 2;
inline constexpr std::size_t kStorageHeaderSize = 1920;
inline constexpr std::int64_t kDataOffset = kHeaderOffset + kStorageHeaderSize; // 1922
inline constexpr std::size_t kEntryRecordSize = 536;

inline constexpr std::string_view kSignature = "RIV_URI_3.1_ROOT";
inline constexpr std::string_view kSignaturePrefix = "RIV_URI";
inline constexpr std::string_view kMarker = "ZIDIZA";
inline constexpr std::string_view kFormatVersion = "3.1";

// Fixed texts standing in for credentials a container does not use. Frozen:
// every container ever written carries them.
inline constexpr std::string_view NoRecoveryMarker = "{8b3369bb-88f2-4313-a2d2-7dc7f528f4ce}";
inline constexpr std::string_view PasswordModeMarker = "{530ea57c-80a7-488d-b121-f02a8b82e6ce}";
inline constexpr std::string_view SmartUserIdPlaceholder = "{1e2e10b0-4b48-4501-88a1-7e3ff13a933b}";
inline constexpr std::string_view SmartPasswordPlaceholder = "{810c5284-f473-4b85-8aa7-24ec280e0998}";

enum ProtectionKind : std::int32_t {
    PROTECTION_PASSWORD = 0,
    PROTECTION_PASSWORD_RECOVERY = 1,
    PROTECTION_SMART_KEY = 2,
};

static_assert(std::endian::native == std::endian::little, "stored integers are little-endian");

#pragma pack(push, 1)
struct StorageHeader {
    FixedText<21> Signature;
    FixedText<21> Marker;
    FixedText<31> FormatVersion;
    FixedText<256> UserId;
    FixedText<256> Password;
    FixedText<256> RecoveryKey;
    FixedText<256> SmartKeyId;
    FixedText<256> StorageFileName;
    std::uint8_t Reserved1[7];
    std::int64_t TotalBytes;
    FixedText<256> FolderName;
    std::int64_t FolderCount;
    std::int64_t FileCount;
    std::int64_t DataOffset;
    std::int64_t EntryRecordSize;
    std::int32_t ProtectionKind;
    FixedText<256> BodyKeySource;
    std::uint8_t Reserved2[4];
};

struct EntryRecord {
    std::uint8_t IsFolder;
    FixedText<256> Name;
    FixedText<256> RelativePath;
    std::uint8_t Reserved[3];
    std::uint32_t Attributes;
    std::int64_t Size;
    std::int64_t RecordTally;
};
#pragma pack(pop)

static_assert(std::is_trivially_copyable_v<StorageHeader> && std::is_standard_layout_v<StorageHeader>);
static_assert(sizeof(StorageHeader) == kStorageHeaderSize);
static_assert(offsetof(StorageHeader, Signature) == 0);
static_assert(offsetof(StorageHeader, Marker) == 21);
static_assert(offsetof(StorageHeader, FormatVersion) == 42);
static_assert(offsetof(StorageHeader, UserId) == 73);
static_assert(offsetof(StorageHeader, Password) == 329);
static_assert(offsetof(StorageHeader, RecoveryKey) == 585);
static_assert(offsetof(StorageHeader, SmartKeyId) == 841);
static_assert(offsetof(StorageHeader, StorageFileName) == 1097);
static_assert(offsetof(StorageHeader, Reserved1) == 1353);
static_assert(offsetof(StorageHeader, TotalBytes) == 1360);
static_assert(offsetof(StorageHeader, FolderName) == 1368);
static_assert(offsetof(StorageHeader, FolderCount) == 1624);
static_assert(offsetof(StorageHeader, FileCount) == 1632);
static_assert(offsetof(StorageHeader, DataOffset) == 1640);
static_assert(offsetof(StorageHeader, EntryRecordSize) == 1648);
static_assert(offsetof(StorageHeader, ProtectionKind) == 1656);
static_assert(offsetof(StorageHeader, BodyKeySource) == 1660);
static_assert(offsetof(StorageHeader, Reserved2) == 1916);

static_assert(std::is_trivially_copyable_v<EntryRecord> && std::is_standard_layout_v<EntryRecord>);
static_assert(sizeof(EntryRecord) == kEntryRecordSize);
static_assert(offsetof(EntryRecord, IsFolder) == 0);
static_assert(offsetof(EntryRecord, Name) == 1);
static_assert(offsetof(EntryRecord, RelativePath) == 257);
static_assert(offsetof(EntryRecord, Reserved) == 513);
static_assert(offsetof(EntryRecord, Attributes) == 516);
static_assert(offsetof(EntryRecord, Size) == 520);
static_assert(offsetof(EntryRecord, RecordTally) == 528);

// A stored record that wipes itself when it goes, for decrypted headers that
// hold credentials.
template <typename Record> struct Wiped : Record {
    Wiped() { SecureZero(static_cast<Record*>(this), sizeof(Record)); }
    Wiped(const Wiped& other) = default;
    Wiped& operator=(const Wiped& other) = default;
    ~Wiped() { SecureZero(static_cast<Record*>(this), sizeof(Record)); }
};

using EncryptedHeader = std::array<unsigned char, kStorageHeaderSize>;

// What the writer of a container puts into its header.
struct StorageHeaderInput {
    std::string UserId;
    std::string Password;
    std::string RecoveryKey;
    std::string SmartKeyId;
    std::int32_t ProtectionKind = PROTECTION_PASSWORD;
    std::int64_t FolderCount = 0;
    std::int64_t FileCount = 0;
    std::int64_t TotalBytes = 0;
    std::string StorageFileName;
    std::string FolderName;
    std::string BodyKeySource;

    ~StorageHeaderInput();
};

// Fills the plain header for input, with the fixed texts, DataOffset 1922 and
// EntryRecordSize 536.
void FillStorageHeader(const StorageHeaderInput& input, StorageHeader& header);

// The 1920 header bytes encrypted under HeaderPassPhrase. False when no
// context can be derived (no installation loaded).
[[nodiscard]] bool BuildStorageHeader(const StorageHeaderInput& input, EncryptedHeader& encrypted);

enum class HeaderReadResult {
    Ok,
    OpenFailed,
    TooShort,
    NoKey, // no header pass phrase could be derived
};

// Reads and decrypts the header of the container at path without judging it.
// On anything but Ok, header is all zero.
[[nodiscard]] HeaderReadResult ReadStorageHeaderBytes(const std::string& path, StorageHeader& header);

// ReadStorageHeaderBytes, then true only when the signature starts with
// "RIV_URI". A wrong signature still leaves the decrypted bytes in header.
[[nodiscard]] bool ReadStorageHeader(const std::string& path, StorageHeader& header);

// Reads the header of the container or exported file at path for an engine:
// only a readable, well-formed header of this installation passes.
[[nodiscard]] bool ReadHeaderForEngine(const std::string& path, StorageHeader& header);

// The length of the container whose header this is, when its body holds every
// entry the header counts: the records, and TotalBytes of content. False for
// counts no container can have.
[[nodiscard]] bool WholeContainerLength(const StorageHeader& header, std::int64_t& length);

// True when the file at path ends before the container it begins: inside its
// lead-in or header, or, with its header given, before the end of the entries
// the header counts. Such a container was cut short (or written by a version
// that counted files it left out): it is incomplete, not damaged.
[[nodiscard]] bool IsCutShort(const std::string& path, const StorageHeader* header);

// True for a name that stays a single item inside its folder.
[[nodiscard]] bool IsPlainName(const std::string& name);

// True when a relative path read from a container ("/" separated) has a ".."
// component, which would lead out of the restored folder.
[[nodiscard]] bool LeavesFolder(const std::string& relative);

// Containers store relative paths with "\" so that they read the same on every
// system; the disk uses "/".
[[nodiscard]] std::string ToContainerPath(std::string_view diskPath);
[[nodiscard]] std::string FromContainerPath(std::string_view containerPath);

// Writes the body of a container: entry records and contents through one
// continuous keystream. Every write is checked. With a hash, every byte written
// also goes into it.
class ContainerBodyWriter {
public:
    ContainerBodyWriter(File& file, CipherContext& body, ContentHash* hash = nullptr)
        : file_(file), body_(body), hash_(hash) {}

    [[nodiscard]] bool WriteRecord(const EntryRecord& record);
    // Encrypts data in place, then writes it.
    [[nodiscard]] bool WriteContent(unsigned char* data, std::size_t length);
    [[nodiscard]] std::uint64_t BytesWritten() const { return written_; }

private:
    File& file_;
    CipherContext& body_;
    ContentHash* hash_;
    std::uint64_t written_ = 0;
};

enum class BodyReadResult {
    Ok,
    End,       // the body ended exactly before this record
    Truncated, // the body ended inside a record or a content
    Failed,    // a read or the cipher failed
};

// Reads a body written by ContainerBodyWriter, strictly in order.
class ContainerBodyReader {
public:
    ContainerBodyReader(File& file, CipherContext& body) : file_(file), body_(body) {}

    [[nodiscard]] BodyReadResult ReadRecord(EntryRecord& record);
    [[nodiscard]] BodyReadResult ReadContent(unsigned char* data, std::size_t length);
    // Passes over length bytes of content: the file position and the keystream
    // both move on, so the next record decrypts.
    [[nodiscard]] BodyReadResult SkipContent(std::uint64_t length);

private:
    File& file_;
    CipherContext& body_;
};

} // namespace corvane
