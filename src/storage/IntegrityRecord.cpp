/*
 * Builds, reads and checks the integrity record kept beside each container, and the MAC that binds
 * the record to the container's bytes. A ContainerMac is keyed first, by Start with a fresh salt
 * and IV or by StartFor with those of an existing record. It is then fed the container's bytes in
 * order, and sealed once over the bytes after the first kDataOffset, that held-back prefix and the
 * encoded record. SealRecord writes a new record under the MAC's salt and IV; CheckRecord decodes
 * one and recomputes its code. Record files go through a PartialItem, synced and read back before
 * a caller commits the name.
 */
#include "storage/IntegrityRecord.h"

#include "crypto/Cipher.h"
#include "storage/ContainerFormat.h"
#include "storage/ContentHash.h"
#include "storage/WriteProof.h"
#include "store/FixedText.h"
#include "store/Installation.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/PartialItem.h"
#include "system/Path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace corvane {
namespace {

constexpr std::string_view kMagic = "CVRECORD";
constexpr std::size_t kSaltOffset = 32;
constexpr std::size_t kIvOffset = kSaltOffset + kRecordSaltSize;
// The fixed part, as DecodeRecord reads it: magic at 0, version at 8, flags at 12, container
// length at 16, entry count at 24, salt from 32, IV after it, and four zero bytes ending at 64.
constexpr std::size_t kFixedSize = 64;
constexpr std::size_t kEntrySize = 24;
constexpr std::size_t kNameSize = 256;
constexpr std::uint32_t kHoldsEntries = 1;
// Far above any folder a container can hold in practice, and small enough to
// read whole.
constexpr std::int64_t kLargestRecord = 256 * 1048576;

// Atomic, so that the switch can be set and read from any thread.
std::atomic<bool> writeRecords{true};

// Host byte order through memcpy, so no alignment is needed; Take reads past nothing only because
// DecodeRecord checks the size first.
template <typename Value> void Put(std::string& out, Value value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

template <typename Value> Value Take(std::string_view bytes, std::size_t offset) {
    Value value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// False when the installation's phrase is not valid, so that no MAC can start without it.
bool IntegrityKey(const RecordSalt& salt, MacKey& key) {
    // The phrase that opens the installation's containers: whoever can open a
    // container can check its record, and an import between installations
    // that share it checks the same way.
    const std::string& phrase = CurrentInstallation().HeaderPassPhrase;
    return IsValidPassPhrase(phrase) &&
           DeriveKey(phrase, std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()),
                     "corvane container record 2", key);
}

} // namespace

std::string RecordPathFor(const std::string& containerPath) {
    return containerPath + std::string(kRecordSuffix);
}

void SetWriteIntegrityRecords(bool on) {
    writeRecords = on;
}

bool WriteIntegrityRecords() {
    return writeRecords;
}

// The record goes only once the container is gone, so a container never loses its record; a record
// that will not go is left, and RemoveOrphanRecord can clear it later.
bool RemoveContainerAndRecord(const std::string& containerPath, HeldBlocks& blocks) {
    if (!RemoveFileFreeingLater(containerPath, blocks)) {
        return false;
    }
    (void)RemoveFile(RecordPathFor(containerPath));
    return true;
}

bool RemoveContainerAndRecord(const std::string& containerPath) {
    HeldBlocks blocks;
    return RemoveContainerAndRecord(containerPath, blocks);
}

void RemoveOrphanRecord(const std::string& containerPath) {
    if (!PathExists(containerPath) && PathExists(RecordPathFor(containerPath))) {
        (void)RemoveFile(RecordPathFor(containerPath));
    }
}

// The MAC is not part of this encoding: SealRecord appends it. Modes keep only their 07777 bits,
// and a record without entries writes a count of 0.
std::string EncodeRecord(const IntegrityRecord& record) {
    std::string out(kMagic);
    Put<std::uint32_t>(out, kRecordVersion);
    Put<std::uint32_t>(out, record.HoldsEntries ? kHoldsEntries : 0);
    Put<std::int64_t>(out, record.ContainerLength);
    Put<std::uint64_t>(out, record.HoldsEntries ? record.Entries.size() : 0);
    out.append(reinterpret_cast<const char*>(record.Salt.data()), record.Salt.size());
    out.append(reinterpret_cast<const char*>(record.Iv.data()), record.Iv.size());
    Put<std::uint32_t>(out, 0);
    if (record.HoldsEntries) {
        out.reserve(out.size() + record.Entries.size() * kEntrySize + kMacSize);
        for (const EntryMeta& entry : record.Entries) {
            Put<std::uint64_t>(out, entry.Number);
            Put<std::uint32_t>(out, entry.Mode & 07777);
            Put<std::uint32_t>(out, 0);
            Put<std::int64_t>(out, entry.ModifiedNs);
        }
    }
    FixedText<kNameSize> name;
    name.Set(record.ContainerName);
    out.append(name.Bytes, sizeof name.Bytes);
    return out;
}

// Accepts only a record DecodeRecord can prove whole. For example, a version-3 record with two
// entries is 64 + 48 + 256 + kMacSize bytes, and its count field must read 2.
bool DecodeRecord(std::string_view bytes, IntegrityRecord& record, MacValue& code) {
    record = {};
    if (bytes.size() < kFixedSize + kMacSize || bytes.substr(0, kMagic.size()) != kMagic) {
        return false;
    }
    const auto version = Take<std::uint32_t>(bytes, 8);
    // Records before version 3 carry no container name field.
    const std::size_t nameSize = version >= 3 ? kNameSize : 0;
    if (version < kOldestRecordVersion || version > kRecordVersion || bytes.size() < kFixedSize + nameSize + kMacSize) {
        return false;
    }
    const auto flags = Take<std::uint32_t>(bytes, 12);
    const auto length = Take<std::int64_t>(bytes, 16);
    const auto count = Take<std::uint64_t>(bytes, 24);
    const std::size_t entriesSize = bytes.size() - kFixedSize - nameSize - kMacSize;
    // Unknown flag bits, a nonzero pad, a length below the data offset, or a count that disagrees
    // with the bytes left for entries all reject the record.
    if ((flags & ~kHoldsEntries) != 0 || Take<std::uint32_t>(bytes, kFixedSize - 4) != 0 || length < kDataOffset ||
        entriesSize % kEntrySize != 0 || count != entriesSize / kEntrySize ||
        ((flags & kHoldsEntries) == 0 && count != 0)) {
        return false;
    }
    record.Version = version;
    std::memcpy(record.Salt.data(), bytes.data() + kSaltOffset, record.Salt.size());
    std::memcpy(record.Iv.data(), bytes.data() + kIvOffset, record.Iv.size());
    record.ContainerLength = length;
    record.HoldsEntries = (flags & kHoldsEntries) != 0;
    record.Entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t at = kFixedSize + i * kEntrySize;
        EntryMeta entry{Take<std::uint64_t>(bytes, at), Take<std::uint32_t>(bytes, at + 8),
                        Take<std::int64_t>(bytes, at + 16)};
        // Entry numbers must rise strictly, so duplicates and reordered entries are refused.
        if ((entry.Mode & ~07777U) != 0 || Take<std::uint32_t>(bytes, at + 12) != 0 ||
            (i > 0 && entry.Number <= record.Entries.back().Number)) {
            return false;
        }
        record.Entries.push_back(entry);
    }
    if (nameSize != 0) {
        FixedText<kNameSize> name;
        std::memcpy(name.Bytes, bytes.data() + kFixedSize + entriesSize, kNameSize);
        record.ContainerName = name.Get();
    }
    std::memcpy(code.data(), bytes.data() + bytes.size() - kMacSize, kMacSize);
    return true;
}

// The derived key is zeroed whether or not Init succeeds.
bool ContainerMac::Key() {
    MacKey key;
    started_ = IntegrityKey(salt_, key) && mac_.Init(key, iv_);
    SecureZero(key.data(), key.size());
    return started_;
}

bool ContainerMac::Start() {
    started_ = false;
    return RandomBytes(salt_.data(), salt_.size()) && RandomBytes(iv_.data(), iv_.size()) && Key();
}

// A record shorter than the fixed part leaves salt and IV zero; DecodeRecord later rejects such a
// record by its size.
bool ContainerMac::StartFor(std::string_view recordBytes) {
    salt_ = {};
    iv_ = {};
    if (recordBytes.size() >= kFixedSize) {
        std::memcpy(salt_.data(), recordBytes.data() + kSaltOffset, salt_.size());
        std::memcpy(iv_.data(), recordBytes.data() + kIvOffset, iv_.size());
    }
    return Key();
}

// The first kDataOffset container bytes are held back in prefix_ and go into the MAC only at Seal.
// A chunk that crosses that offset is split, its tail fed at once.
void ContainerMac::Feed(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (position_ < kDataOffset) {
        const std::size_t held = std::min<std::size_t>(length, static_cast<std::size_t>(kDataOffset - position_));
        prefix_.append(reinterpret_cast<const char*>(bytes), held);
        bytes += held;
        length -= held;
        position_ += static_cast<std::int64_t>(held);
    }
    mac_.Update(bytes, length);
    position_ += static_cast<std::int64_t>(length);
}

void ContainerMac::SetPrefix(const void* data, std::size_t length) {
    prefix_.assign(static_cast<const char*>(data), length);
}

// Fails unless the whole prefix was seen, i.e. the container reached kDataOffset bytes or
// SetPrefix supplied them. Clears started_, so each MAC seals one record only.
bool ContainerMac::Seal(std::string_view recordBytes, MacValue& code) {
    if (!started_ || prefix_.size() != static_cast<std::size_t>(kDataOffset)) {
        return false;
    }
    mac_.Update(prefix_.data(), prefix_.size());
    mac_.Update(recordBytes.data(), recordBytes.size());
    started_ = false;
    return mac_.Final(code);
}

// The record takes the MAC's salt and IV, so that StartFor on the written bytes keys an identical
// MAC.
bool SealRecord(ContainerMac& mac, const IntegrityRecord& record, std::string& bytes) {
    IntegrityRecord keyed = record;
    keyed.Salt = mac.Salt();
    keyed.Iv = mac.Iv();
    bytes = EncodeRecord(keyed);
    MacValue code;
    if (!mac.Seal(bytes, code)) {
        return false;
    }
    bytes.append(reinterpret_cast<const char*>(code.data()), code.size());
    return true;
}

// Unchanged here only means the file was read whole; CheckRecord decides whether it matches.
// ENOENT gives Missing, and any other failure, or a size above kLargestRecord, gives Unreadable.
RecordState LoadRecordFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        return file.LastError() == ENOENT ? RecordState::Missing : RecordState::Unreadable;
    }
    const std::int64_t size = file.Size();
    if (size < 0 || size > kLargestRecord) {
        return RecordState::Unreadable;
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (!file.ReadExact(bytes.data(), bytes.size())) {
        return RecordState::Unreadable;
    }
    return RecordState::Unchanged;
}

// Consumes the MAC through Seal, so it runs once per feed. It must follow feeding every container
// byte, with containerLength the position reached.
RecordState CheckRecord(ContainerMac& mac, std::string_view recordBytes, std::int64_t containerLength,
                        IntegrityRecord& record) {
    MacValue stored;
    MacValue computed;
    if (!DecodeRecord(recordBytes, record, stored)) {
        record = {};
        return RecordState::Changed;
    }
    // Matching salt and IV means the MAC was started with StartFor on these same bytes; the code
    // covers everything except the trailing MAC.
    const bool same = record.Salt == mac.Salt() && record.Iv == mac.Iv() &&
                      mac.Seal(recordBytes.substr(0, recordBytes.size() - kMacSize), computed) &&
                      SameMac(stored, computed) && record.ContainerLength == containerLength;
    if (!same) {
        record = {};
        return RecordState::Changed;
    }
    return RecordState::Unchanged;
}

// A listed container also needs its index name to equal the header's name.
bool BindingHolds(const IntegrityRecord& record, const ContainerBinding& binding) {
    const std::string& name = binding.HeaderName;
    if (name.empty() || (binding.Listed && binding.IndexName != name)) {
        return false;
    }
    // For version 3 the sizes are compared as decimal text: a header total of 1048576 must match
    // an index size of "1048576".
    if (record.Version >= 3) {
        return record.ContainerName == name && (binding.FileName.empty() || binding.FileName == name) &&
               (!binding.Listed || binding.IndexSizeText == std::to_string(binding.HeaderTotalBytes));
    }
    // Older records hold no name, so the file name may be the header's name or that name with
    // ".cv" appended.
    return binding.FileName.empty() || binding.FileName == name || binding.FileName == name + ".cv";
}

// Returns 0 or an errno value, with EIO when none was recorded. The file is left under its
// temporary name for the caller to commit.
int PrepareRecordFile(const std::string& folder, const std::string& bytes, PartialItem& partial) {
    File file;
    if (!partial.CreateNewFile(folder, 0600, file)) {
        return partial.LastError() != 0 ? partial.LastError() : EIO;
    }
    if (!file.WriteAll(bytes.data(), bytes.size()) || !file.Sync()) {
        return file.LastError() != 0 ? file.LastError() : EIO;
    }
    if (!file.Close()) {
        return EIO;
    }
    ContentHash hash;
    hash.Update(bytes.data(), bytes.size());
    return ReadBack(partial.Path(), hash.Digest(), static_cast<std::int64_t>(bytes.size())) == ReadBackResult::Same
               ? 0
               : EIO;
}

} // namespace corvane
