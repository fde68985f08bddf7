/*
 * Builds, encrypts and reads back the fixed container header with the installation's header pass
 * phrase, and checks a file's size against the counts that header holds. The body is streamed
 * through one cipher context for records and content alike, so writes, reads and skips must follow
 * the order the body was written in. Small path helpers check for ".." components and plain names
 * and swap slashes between the disk form and the container form.
 */
#include "storage/ContainerFormat.h"

#include "storage/ContentHash.h"
#include "store/Installation.h"
#include "system/Directory.h"
#include "system/File.h"

#include <algorithm>
#include <cstring>

namespace corvane {

// Only the three secrets are wiped when the input is destroyed.
StorageHeaderInput::~StorageHeaderInput() {
    SecureZero(UserId.data(), UserId.size());
    SecureZero(Password.data(), Password.size());
    SecureZero(RecoveryKey.data(), RecoveryKey.size());
}

void FillStorageHeader(const StorageHeaderInput& input, StorageHeader& header) {
    // Zeroing first makes every byte not set below, padding included, zero instead of leftover
    // memory.
    SecureZero(&header, sizeof header);
    header.Signature.Set(kSignature);
    header.Marker.Set(kMarker);
    header.FormatVersion.Set(kFormatVersion);
    header.UserId.Set(input.UserId);
    header.Password.Set(input.Password);
    header.RecoveryKey.Set(input.RecoveryKey);
    header.SmartKeyId.Set(input.SmartKeyId);
    header.StorageFileName.Set(input.StorageFileName);
    header.TotalBytes = input.TotalBytes;
    header.FolderName.Set(input.FolderName);
    header.FolderCount = input.FolderCount;
    header.FileCount = input.FileCount;
    header.DataOffset = kDataOffset;
    header.EntryRecordSize = kEntryRecordSize;
    header.ProtectionKind = input.ProtectionKind;
    header.BodyKeySource.Set(input.BodyKeySource);
}

bool BuildStorageHeader(const StorageHeaderInput& input, EncryptedHeader& encrypted) {
    Wiped<StorageHeader> header;
    FillStorageHeader(input, header);
    CipherContext context;
    // A fresh local context ciphers the header from the start of its keystream each time. On
    // failure the output is zeroed, so no partial ciphertext remains.
    const bool ok = InitInstallationCipher(context, CurrentInstallation().HeaderPassPhrase) &&
                    ApplyCipher(context, &header, encrypted.data(), encrypted.size());
    if (!ok) {
        encrypted.fill(0);
    }
    return ok;
}

HeaderReadResult ReadStorageHeaderBytes(const std::string& path, StorageHeader& header) {
    SecureZero(&header, sizeof header);
    File file;
    if (!file.Open(path, File::Mode::Read, 0, true)) {
        return HeaderReadResult::OpenFailed;
    }
    Wiped<StorageHeader> raw;
    if (!file.Seek(kHeaderOffset) || !file.ReadExact(&raw, sizeof raw)) {
        return HeaderReadResult::TooShort;
    }
    (void)file.Close();
    CipherContext context;
    if (!InitInstallationCipher(context, CurrentInstallation().HeaderPassPhrase) ||
        !ApplyCipher(context, &raw, &header, sizeof header)) {
        SecureZero(&header, sizeof header);
        return HeaderReadResult::NoKey;
    }
    return HeaderReadResult::Ok;
}

bool ReadStorageHeader(const std::string& path, StorageHeader& header) {
    if (ReadStorageHeaderBytes(path, header) != HeaderReadResult::Ok) {
        return false;
    }
    // Only the first kSignaturePrefix.size() bytes are compared, not the whole signature that
    // FillStorageHeader writes.
    return std::memcmp(header.Signature.Bytes, kSignaturePrefix.data(), kSignaturePrefix.size()) == 0;
}

bool WholeContainerLength(const StorageHeader& header, std::int64_t& length) {
    std::int64_t entries = 0;
    std::int64_t records = 0;
    // The length is kDataOffset + (FolderCount + FileCount) * kEntryRecordSize + TotalBytes. For
    // example, 2 folders, 3 files and 1000 content bytes give kDataOffset + 5 * kEntryRecordSize +
    // 1000. A negative field or any overflow gives false.
    return header.FolderCount >= 0 && header.FileCount >= 0 && header.TotalBytes >= 0 &&
           !__builtin_add_overflow(header.FolderCount, header.FileCount, &entries) &&
           !__builtin_mul_overflow(entries, static_cast<std::int64_t>(kEntryRecordSize), &records) &&
           !__builtin_add_overflow(records, header.TotalBytes, &length) &&
           !__builtin_add_overflow(length, kDataOffset, &length);
}

bool IsCutShort(const std::string& path, const StorageHeader* header) {
    DirectoryItem item;
    std::int64_t whole = 0;
    // A missing path or a non-file is never cut short. A file is cut short if it is smaller than
    // the data offset, or, with a header whose length can be computed, smaller than that length.
    return StatItem(path, item) && item.Kind == ItemKind::File &&
           (item.Size < kDataOffset ||
            (header != nullptr && WholeContainerLength(*header, whole) && item.Size < whole));
}

bool LeavesFolder(const std::string& relative) {
    std::size_t start = 0;
    // Checks each slash-separated component; the <= also reaches the last component. "a/../b"
    // finds ".." at 2..4, while "a/..b" does not match.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool IsPlainName(const std::string& name) {
    // A backslash is allowed; only '/' counts as a separator here.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool ReadHeaderForEngine(const std::string& path, StorageHeader& header) {
    // A header that does not decrypt to our signature, or describes records of
    // another size, belongs to no container this installation can read.
    return ReadStorageHeader(path, header) && header.EntryRecordSize == static_cast<std::int64_t>(kEntryRecordSize);
}

std::string ToContainerPath(std::string_view diskPath) {
    std::string text(diskPath);
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string FromContainerPath(std::string_view containerPath) {
    std::string text(containerPath);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool ContainerBodyWriter::WriteRecord(const EntryRecord& record) {
    EntryRecord encrypted;
    const bool ok =
        ApplyCipher(body_, &record, &encrypted, sizeof encrypted) && file_.WriteAll(&encrypted, sizeof encrypted);
    if (ok) {
        written_ += sizeof encrypted;
        if (hash_ != nullptr) {
            hash_->Update(&encrypted, sizeof encrypted);
        }
    }
    return ok;
}

bool ContainerBodyWriter::WriteContent(unsigned char* data, std::size_t length) {
    // Content is ciphered in place, so data holds ciphertext afterward even if the write fails.
    const bool ok = ApplyCipher(body_, data, data, length) && file_.WriteAll(data, length);
    if (ok) {
        written_ += length;
        if (hash_ != nullptr) {
            hash_->Update(data, length);
        }
    }
    return ok;
}

namespace {

BodyReadResult ReadAndDecrypt(File& file, CipherContext& body, void* data, std::size_t length, bool atBoundary) {
    const std::int64_t got = file.Read(data, length);
    if (got < 0) {
        return BodyReadResult::Failed;
    }
    if (static_cast<std::size_t>(got) != length) {
        // A short read counts as End only if nothing was read where a record could start. A
        // partial record, or any short content, is Truncated.
        return got == 0 && atBoundary ? BodyReadResult::End : BodyReadResult::Truncated;
    }
    return ApplyCipher(body, data, data, length) ? BodyReadResult::Ok : BodyReadResult::Failed;
}

} // namespace

BodyReadResult ContainerBodyReader::ReadRecord(EntryRecord& record) {
    return ReadAndDecrypt(file_, body_, &record, sizeof record, true);
}

BodyReadResult ContainerBodyReader::ReadContent(unsigned char* data, std::size_t length) {
    // A zero-length read touches neither the file nor the keystream.
    if (length == 0) {
        return BodyReadResult::Ok;
    }
    return ReadAndDecrypt(file_, body_, data, length, false);
}

BodyReadResult ContainerBodyReader::SkipContent(std::uint64_t length) {
    const std::int64_t position = file_.Position();
    const std::int64_t size = file_.Size();
    if (position < 0 || size < 0) {
        return BodyReadResult::Failed;
    }
    // A skip past the end of the file is reported as Truncated before any seek.
    if (length > static_cast<std::uint64_t>(size - position)) {
        return BodyReadResult::Truncated;
    }
    // The keystream advances by the same length, so the next read deciphers from the matching
    // position.
    if (!file_.Seek(position + static_cast<std::int64_t>(length)) || !AdvanceCipher(body_, length)) {
        return BodyReadResult::Failed;
    }
    return BodyReadResult::Ok;
}

} // namespace corvane
