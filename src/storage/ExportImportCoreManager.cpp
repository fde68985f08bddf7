#include "storage/ExportImportCoreManager.h"

#include "storage/EngineEnvironment.h"
#include "storage/StatusCodes.h"
#include "storage/UnProtectCoreManager.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"

#include <vector>

namespace corvane {
namespace {

bool Exists(const std::string& path) {
    DirectoryItem item;
    return StatItem(path, item);
}

bool IsFileAt(const std::string& path, bool followLink) {
    std::string resolved = path;
    DirectoryItem item;
    return (!followLink || CanonicalPath(path, resolved)) && StatItem(resolved, item) && item.Kind == ItemKind::File;
}

// Copies source to a new file destination and proves the copy on the device.
// Returns 0, or the code to report; a failed copy leaves no destination behind.
std::int32_t RawCopy(const std::string& source, const std::string& destination, std::int32_t openFailed,
                     std::int32_t createFailed, std::int32_t copying, const std::function<void(std::int32_t)>& report,
                     const std::function<void(std::int64_t, std::int64_t)>& progress) {
    File in;
    if (!in.Open(source, File::Mode::Read, 0, true) || !in.LockWithin(true, 0)) {
        return openFailed;
    }
    in.AdviseSequential();
    File out;
    if (!out.Open(destination, File::Mode::CreateNew, 0600)) {
        return createFailed;
    }
    out.AdviseSequential();
    const std::int64_t length = in.Size();
    report(copying);

    auto fail = [&] {
        (void)out.Close();
        (void)RemoveFile(destination);
        return STATUS_COPY_FAILED;
    };
    ContentHash hash;
    std::vector<unsigned char> buffer(kChunkSize);
    std::int64_t done = 0;
    for (std::int64_t remaining = length; remaining > 0;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kChunkSize));
        if (in.Read(buffer.data(), chunk) != static_cast<std::int64_t>(chunk) || !out.WriteAll(buffer.data(), chunk)) {
            return fail();
        }
        hash.Update(buffer.data(), chunk);
        remaining -= static_cast<std::int64_t>(chunk);
        done += static_cast<std::int64_t>(chunk);
        progress(done, length);
    }
    if (length < 0 || !out.Sync() || !out.Close() || !SyncDirectory(ParentPath(destination)) ||
        ReadBack(destination, hash.Digest(), length) != ReadBackResult::Same) {
        return fail();
    }
    return 0;
}

} // namespace

TExportCoreManager::TExportCoreManager(const ExportJob& job) : job_(job) {}

void TExportCoreManager::Execute() {
    ReportStatus(STATUS_STARTING);
    if (Exists(job_.ExportPath)) {
        ReportStatus(STATUS_TARGET_FILE_EXISTS);
        return;
    }
    if (!IsFileAt(job_.StoragePath, false)) {
        ReportStatus(STATUS_STORAGE_MISSING);
        return;
    }
    const std::int64_t freeSpace = FreeSpaceAt(ParentPath(job_.ExportPath));
    if (!ReadHeaderForEngine(job_.StoragePath, header_)) {
        ReportStatus(STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    if (freeSpace - header_.TotalBytes < kFreeSpaceReserve) {
        ReportStatus(STATUS_NO_DISK_SPACE);
        return;
    }
    const std::int32_t copied = RawCopy(
        job_.StoragePath, job_.ExportPath, STATUS_STORAGE_OPEN_FAILED, STATUS_FILE_CREATE_FAILED, STATUS_EXPORTING,
        [this](std::int32_t code) { ReportStatus(code); },
        [this](std::int64_t done, std::int64_t total) { ReportProgress(done, total); });
    if (copied != 0) {
        ReportStatus(copied);
        return;
    }
    if (job_.RemoveAfterExport) {
        // A container that could not be deleted keeps its record, so that no
        // console loses sight of it; one whose record cannot go stays too.
        IndexEntryRemoval record;
        if (!record.Prepare(job_.SelectedIndexRecord, job_.StoragePath)) {
            ReportStatus(STATUS_INDEX_UPDATE_FAILED);
            return;
        }
        if (!RemoveFile(job_.StoragePath)) {
            ReportStatus(STATUS_STORAGE_DELETE_FAILED);
            return;
        }
        (void)SyncDirectory(ParentPath(job_.StoragePath));
        if (!record.Commit()) {
            ReportStatus(STATUS_INDEX_UPDATE_FAILED);
            return;
        }
    }
    ReportStatus(STATUS_EXPORTED);
}

TImportCoreManager::TImportCoreManager(const ImportJob& job) : job_(job) {}

void TImportCoreManager::Execute() {
    ReportStatus(STATUS_STARTING);
    if (!IsFileAt(job_.ImportPath, true)) {
        ReportStatus(STATUS_IMPORT_FILE_MISSING);
        return;
    }
    if (Exists(job_.StoragePath)) {
        ReportStatus(STATUS_STORAGE_EXISTS);
        return;
    }
    const std::int64_t freeSpace = FreeSpaceAt(ParentPath(job_.StoragePath));
    // The container's own file name comes from outside: it must not name a
    // place other than a file in the data location.
    if (!ReadHeaderForEngine(job_.ImportPath, header_) || !IsPlainName(header_.StorageFileName.Get())) {
        ReportStatus(STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    if (freeSpace - header_.TotalBytes < kFreeSpaceReserve) {
        ReportStatus(STATUS_NO_DISK_SPACE);
        return;
    }
    const std::int32_t copied = RawCopy(
        job_.ImportPath, job_.StoragePath, STATUS_IMPORT_OPEN_FAILED, STATUS_STORAGE_CREATE_FAILED, STATUS_IMPORTING,
        [this](std::int32_t code) { ReportStatus(code); },
        [this](std::int64_t done, std::int64_t total) { ReportProgress(done, total); });
    if (copied != 0) {
        ReportStatus(copied);
        return;
    }
    DirectoryItem container;
    NewIndexEntry entry;
    entry.FolderName = job_.FolderName;
    entry.SizeText = StatItem(job_.StoragePath, container) ? std::to_string(container.Size) : "-1";
    entry.StorageFileName = header_.StorageFileName.Get();
    entry.StoragePath = job_.StoragePath;
    entry.ProtectionKind = header_.ProtectionKind;
    if (!AppendIndexEntry(entry)) {
        (void)RemoveFile(job_.StoragePath);
        ReportStatus(STATUS_INDEX_UPDATE_FAILED);
        return;
    }
    // Only now is the imported file redundant.
    if (job_.RemoveImportFile) {
        (void)RemoveFile(job_.ImportPath);
    }
    ReportStatus(STATUS_IMPORTED);
}

} // namespace corvane
