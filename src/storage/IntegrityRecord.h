#pragma once

#include "crypto/Mac.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class PartialItem;

// The record beside a container (its path + ".meta", mode 0600). The container
// format has no room for an integrity code, permissions or dates, so the
// record carries them:
//  - a GMAC (AES-256-GCM) over the container's body (from byte 1922 to its
//    end), then its lead-in and header (bytes 0 to 1921), then the record's
//    own bytes before the code. The header is the last part of a container to
//    be written, hence this order: every engine computes the code in the one
//    pass it makes over the container. Its key comes by HKDF from the
//    installation's header pass phrase and the record's own random salt, so
//    no two records share a key; the random IV is stored beside it;
//  - the length of the container;
//  - each entry's permission bits and last-write time, by entry number (the
//    folder itself is entry 0, the body's records count from 1). A record made
//    for a container that came without one holds no entries;
//  - from version 3, the container's file name in the data location, which
//    the header and the index record carry too: a record and container put
//    back under another container's name do not pass for it.
//
// Layout, little-endian: "CVRECORD", version (u32), flags (u32: 1 = holds
// entries), container length (i64), entry count (u64), salt (16 bytes), IV (12
// bytes), zero (u32), the entries (number u64, mode u32, zero u32, last-write
// time in ns i64), from version 3 the container's file name (256 bytes, UTF-8,
// zero-padded), then the 16-byte code. Version 2 records are still read.
inline constexpr std::string_view kRecordSuffix = ".meta";
inline constexpr std::uint32_t kRecordVersion = 3;
inline constexpr std::uint32_t kOldestRecordVersion = 2;
inline constexpr std::size_t kRecordSaltSize = 16;
using RecordSalt = std::array<unsigned char, kRecordSaltSize>;

[[nodiscard]] std::string RecordPathFor(const std::string& containerPath);

// Whether protect writes a record. Always on in the programs; the benchmark
// driver turns it off to measure what the record costs.
void SetWriteIntegrityRecords(bool on);
[[nodiscard]] bool WriteIntegrityRecords();

class HeldBlocks;

// Removes a container and then its record; false when the container stays.
// The container's blocks come back once blocks lets go.
[[nodiscard]] bool RemoveContainerAndRecord(const std::string& containerPath, HeldBlocks& blocks);
[[nodiscard]] bool RemoveContainerAndRecord(const std::string& containerPath);

// Removes the record at a container's path in the data location when no
// container is there: one left by a removal cut short between the two, or by
// a container deleted by hand, which would otherwise keep the name from being
// used again. Only for the data location, whose records are all Corvane's.
void RemoveOrphanRecord(const std::string& containerPath);

struct EntryMeta {
    std::uint64_t Number = 0;
    std::uint32_t Mode = 0; // permission bits, 07777
    std::int64_t ModifiedNs = 0;
};

struct IntegrityRecord {
    std::uint32_t Version = kRecordVersion; // as read; a record is always written in the current one
    RecordSalt Salt{};                      // what the code's key is derived with
    MacIv Iv{};
    std::int64_t ContainerLength = 0;
    bool HoldsEntries = false;
    std::vector<EntryMeta> Entries; // ascending numbers
    std::string ContainerName;      // from version 3
};

// The record's bytes before the code.
[[nodiscard]] std::string EncodeRecord(const IntegrityRecord& record);
// Splits a record file into its fields and its code. False for anything that is
// not a record of a known version, whole.
[[nodiscard]] bool DecodeRecord(std::string_view bytes, IntegrityRecord& record, MacValue& code);

// The code of a container, fed with its bytes in file order from a given
// position on: the lead-in and header are held back and come after the body,
// as the record's code takes them. A writer that finishes the header last
// gives it with SetPrefix instead.
class ContainerMac {
public:
    explicit ContainerMac(std::int64_t position = 0) : position_(position) {}

    // Keys the code for a new record: from the current installation's header
    // pass phrase (by HKDF) with a fresh random salt, under a fresh random IV.
    // False when no installation is loaded or the library fails.
    [[nodiscard]] bool Start();
    // Keys the code to check the record file recordBytes, with its salt and
    // IV. A record too short to hold them starts too; CheckRecord then finds
    // it changed.
    [[nodiscard]] bool StartFor(std::string_view recordBytes);
    void Feed(const void* data, std::size_t length);
    void SetPrefix(const void* data, std::size_t length);
    // The code of the container followed by recordBytes. False when the
    // container was shorter than its header, or the library failed.
    [[nodiscard]] bool Seal(std::string_view recordBytes, MacValue& code);
    // The number of container bytes fed, the position given included.
    [[nodiscard]] std::int64_t Position() const { return position_; }
    [[nodiscard]] const RecordSalt& Salt() const { return salt_; }
    [[nodiscard]] const MacIv& Iv() const { return iv_; }

private:
    [[nodiscard]] bool Key();

    Gmac mac_;
    RecordSalt salt_{};
    MacIv iv_{};
    std::string prefix_;
    std::int64_t position_;
    bool started_ = false;
};

// The complete record file: fields, mac's salt and IV, and code.
[[nodiscard]] bool SealRecord(ContainerMac& mac, const IntegrityRecord& record, std::string& bytes);

enum class RecordState {
    Missing,   // no record beside the container
    Unchanged, // the record holds, and the container is as it was written
    Changed,   // the container or the record changed since it was written
    Unreadable,
};

// Reads the record file at path: Missing, Unreadable, or Unchanged with its
// bytes (not yet checked).
[[nodiscard]] RecordState LoadRecordFile(const std::string& path, std::string& bytes);

// Checks a loaded record against the code of the container that mac was fed
// with, whose length was containerLength. Unchanged only when the code and the
// length both agree; record then holds its fields.
[[nodiscard]] RecordState CheckRecord(ContainerMac& mac, std::string_view recordBytes, std::int64_t containerLength,
                                      IntegrityRecord& record);

// What a record that holds must agree with besides the container's bytes: the
// names the container goes by, and the index record of a container reached
// through the index.
struct ContainerBinding {
    std::string HeaderName;            // the header's StorageFileName
    std::int64_t HeaderTotalBytes = 0; // the header's TotalBytes
    std::string FileName;              // the container's own file name; empty: not one to compare
    bool Listed = false;               // reached through the index record below
    std::string IndexName;             // its StorageFileName
    std::string IndexSizeText;         // its SizeText
};

// True when a record that holds is bound to the container it was checked
// with. Version 3: the record's, the header's, the file's and the index
// record's names are one, and the index record's size is the header's. Version
// 2 records carry no name; the header's, which their code covers, is bound to
// the file's (an import of earlier versions named a container after it with
// ".cv" added) and the index record's.
[[nodiscard]] bool BindingHolds(const IntegrityRecord& record, const ContainerBinding& binding);

// Writes bytes under a temporary name in folder, flushed and read back from
// the device, for the caller to commit beside its container. Returns 0 or the
// error number of what failed (EIO when the read-back differed).
[[nodiscard]] int PrepareRecordFile(const std::string& folder, const std::string& bytes, PartialItem& partial);

} // namespace corvane
