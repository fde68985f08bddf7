#include "storage/UnProtectCoreManager.h"

#include "storage/EngineEnvironment.h"
#include "storage/StatusCodes.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileAttributes.h"
#include "system/FileOps.h"

#include <vector>

namespace corvane {
namespace {

bool IsFolderAt(const std::string& path) {
    std::string canonical;
    DirectoryItem item;
    return CanonicalPath(path, canonical) && StatItem(canonical, item) && item.Kind == ItemKind::Folder;
}

bool IsFileAt(const std::string& path) {
    DirectoryItem item;
    return StatItem(path, item) && item.Kind == ItemKind::File;
}

struct RestoredFile {
    std::string Path;
    std::uint64_t Hash;
    std::int64_t Size;
    bool ReadOnly;
};

} // namespace

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool LeavesFolder(const std::string& relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool ReadHeaderForEngine(const std::string& path, StorageHeader& header) {
    // A header that does not decrypt to our signature, or describes records of
    // another size, belongs to no container this installation can read.
    return ReadStorageHeader(path, header) && header.EntryRecordSize == static_cast<std::int64_t>(kEntryRecordSize);
}

TUnProtectCoreManager::TUnProtectCoreManager(const UnprotectJob& job) : job_(job) {}

void TUnProtectCoreManager::Execute() {
    ReportStatus(STATUS_STARTING);
    if (!IsFileAt(job_.StoragePath)) {
        ReportStatus(STATUS_STORAGE_MISSING);
        return;
    }
    if (!IsFolderAt(job_.TargetFolder)) {
        ReportStatus(STATUS_SOURCE_MISSING);
        return;
    }
    const std::int64_t freeSpace = FreeSpaceAt(job_.TargetFolder);
    if (!ReadHeaderForEngine(job_.StoragePath, header_)) {
        ReportStatus(STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    if (freeSpace - header_.TotalBytes < kFreeSpaceReserve) {
        ReportStatus(STATUS_NO_DISK_SPACE);
        return;
    }
    ReportStatus(STATUS_UNPROTECTING);
    const std::int32_t result = Restore();
    if (result != 0) {
        ReportStatus(result);
        return;
    }
    if (!RemoveFile(job_.StoragePath)) {
        ReportStatus(STATUS_STORAGE_DELETE_FAILED);
        return;
    }
    (void)SyncDirectory(ParentPath(job_.StoragePath));
    (void)RemoveIndexEntry(job_.SelectedIndexRecord, job_.StoragePath);
    ClearCurrentIndexRecord();
    ReportStatus(STATUS_UNPROTECTED);
}

std::int32_t TUnProtectCoreManager::Restore() {
    const std::string folderName = header_.FolderName.Get();
    if (!IsPlainName(folderName)) {
        return STATUS_FOLDER_CREATE_FAILED;
    }
    std::string target = job_.TargetFolder;
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    const std::string output = (target == "/" ? "" : target) + "/" + folderName;
    DirectoryItem existing;
    if (StatItem(output, existing)) {
        return STATUS_TARGET_FOLDER_EXISTS;
    }
    if (!MakeFolder(output)) {
        return STATUS_FOLDER_CREATE_FAILED;
    }

    File container;
    // An exclusive lock keeps a second engine off the same container.
    if (!container.Open(job_.StoragePath, File::Mode::Read) || !container.LockWithin(true, 0) ||
        !container.Seek(kDataOffset)) {
        (void)RemoveEmptyFolder(output);
        return STATUS_STORAGE_OPEN_FAILED;
    }
    container.AdviseSequential();
    CipherContext body;
    if (!InitCipher(body, header_.BodyKeySource.Get())) {
        (void)RemoveEmptyFolder(output);
        return STATUS_STORAGE_OPEN_FAILED;
    }

    ContainerBodyReader reader(container, body);
    std::vector<unsigned char> buffer(kChunkSize);
    std::vector<RestoredFile> restored;
    bool createFailed = false;
    std::int64_t done = 0;
    const std::int64_t count = header_.FolderCount + header_.FileCount;
    for (std::int64_t i = 0; i < count; ++i) {
        Wiped<EntryRecord> record;
        const BodyReadResult read = reader.ReadRecord(record);
        if (read == BodyReadResult::End) {
            break; // files skipped when the folder was protected
        }
        if (read != BodyReadResult::Ok) {
            return STATUS_COPY_FAILED;
        }
        std::string relative = FromContainerPath(record.RelativePath.Get());
        if (!relative.starts_with("/")) {
            relative = "/" + relative;
        }
        if (LeavesFolder(relative)) {
            return STATUS_COPY_FAILED;
        }
        const std::string path = output + relative;
        if (record.IsFolder != 0) {
            (void)MakeFolder(path);
            continue;
        }
        if (record.Size < 0) {
            return STATUS_COPY_FAILED;
        }
        File file;
        if (!file.Open(path, File::Mode::CreateAlways, 0666)) {
            // Restore everything else; the container stays for another try.
            createFailed = true;
            if (reader.SkipContent(static_cast<std::uint64_t>(record.Size)) != BodyReadResult::Ok) {
                return STATUS_COPY_FAILED;
            }
            continue;
        }
        ContentHash hash;
        for (std::int64_t remaining = record.Size; remaining > 0;) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kChunkSize));
            if (reader.ReadContent(buffer.data(), chunk) != BodyReadResult::Ok ||
                !file.WriteAll(buffer.data(), chunk)) {
                return STATUS_COPY_FAILED;
            }
            hash.Update(buffer.data(), chunk);
            remaining -= static_cast<std::int64_t>(chunk);
            done += static_cast<std::int64_t>(chunk);
            ReportProgress(done, header_.TotalBytes);
        }
        if (!file.Close()) {
            return STATUS_COPY_FAILED;
        }
        restored.push_back({path, hash.Digest(), record.Size, (record.Attributes & FILE_ATTRIBUTE_READONLY) != 0});
    }
    SecureZero(buffer.data(), buffer.size());
    (void)container.Close();

    // The container goes only once every restored byte is proven on the device.
    if (!SyncFileSystem(output)) {
        return STATUS_COPY_FAILED;
    }
    for (const RestoredFile& file : restored) {
        if (ReadBack(file.Path, file.Hash, file.Size) != ReadBackResult::Same) {
            return STATUS_COPY_FAILED;
        }
        if (file.ReadOnly) {
            (void)MakeReadOnly(file.Path);
        }
    }
    return createFailed ? STATUS_FILE_CREATE_FAILED : 0;
}

} // namespace corvane
