#include "storage/ExportImportCoreManager.h"

#include "storage/EngineEnvironment.h"
#include "storage/IntegrityRecord.h"
#include "storage/StatusCodes.h"
#include "storage/UnProtectCoreManager.h"
#include "store/ConfigDatabase.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/PartialItem.h"
#include "system/Path.h"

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

// The length of the file at path, after following links; -1 when unknown.
std::int64_t FileLength(const std::string& path) {
    std::string resolved;
    DirectoryItem item;
    return CanonicalPath(path, resolved) && StatItem(resolved, item) && item.Kind == ItemKind::File ? item.Size : -1;
}

struct CopyCodes {
    std::int32_t OpenFailed;   // the source cannot be opened
    std::int32_t CreateFailed; // the destination cannot be created
    std::int32_t Exists;       // something is at the destination already
    std::int32_t Copying;
};

// Copies source to a new file destination and proves the copy on the device
// before it takes its name. Returns 0, or the code to report; a failed copy
// leaves no destination behind, and one cut short leaves only a temporary file
// that the next copy into the same folder sweeps away. Each of macs hears
// every byte copied; beforeCommit runs once the copy is proven and, returning
// a code, stops it from taking its name.
std::int32_t RawCopy(const std::string& source, const std::string& destination, const CopyCodes& codes,
                     const std::function<void(std::int32_t)>& report,
                     const std::function<void(std::int64_t, std::int64_t)>& progress,
                     const std::vector<ContainerMac*>& macs = {},
                     const std::function<std::int32_t()>& beforeCommit = {}) {
    File in;
    if (!in.Open(source, File::Mode::Read, 0, true) || !in.LockWithin(true, 0)) {
        return codes.OpenFailed;
    }
    in.AdviseSequential();
    PartialItem partial;
    File out;
    if (!partial.CreateNewFile(ParentPath(destination), 0600, out)) {
        return FailureStatus(codes.CreateFailed, partial.LastError());
    }
    out.AdviseSequential();
    const std::int64_t length = in.Size();
    report(codes.Copying);

    auto writeFailed = [&] { return FailureStatus(STATUS_COPY_FAILED, out.LastError()); };
    ContentHash hash;
    std::vector<unsigned char> buffer(kChunkSize);
    std::int64_t done = 0;
    for (std::int64_t remaining = length; remaining > 0;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kChunkSize));
        if (in.Read(buffer.data(), chunk) != static_cast<std::int64_t>(chunk)) {
            return STATUS_COPY_FAILED;
        }
        if (!out.WriteAll(buffer.data(), chunk)) {
            return writeFailed();
        }
        hash.Update(buffer.data(), chunk);
        for (ContainerMac* mac : macs) {
            mac->Feed(buffer.data(), chunk);
        }
        remaining -= static_cast<std::int64_t>(chunk);
        done += static_cast<std::int64_t>(chunk);
        progress(done, length);
    }
    if (length < 0) {
        return STATUS_COPY_FAILED;
    }
    if (!out.Sync()) {
        return writeFailed();
    }
    if (!out.Close() || ReadBack(partial.Path(), hash.Digest(), length) != ReadBackResult::Same) {
        return STATUS_COPY_FAILED;
    }
    if (beforeCommit) {
        if (const std::int32_t refused = beforeCommit(); refused != 0) {
            return refused;
        }
    }
    switch (partial.Commit(LastComponent(destination))) {
    case CommitResult::Committed:
        return 0;
    case CommitResult::Exists:
        return codes.Exists;
    case CommitResult::Failed:
        break;
    }
    return FailureStatus(codes.CreateFailed, partial.LastError());
}

// Gives a prepared record the name beside its container; the container goes
// again when the record cannot follow, so that the two arrive together.
std::int32_t CommitRecord(PartialItem& record, const std::string& containerPath, std::int32_t existsCode,
                          std::int32_t failedCode) {
    switch (record.Commit(LastComponent(RecordPathFor(containerPath)))) {
    case CommitResult::Committed:
        return 0;
    case CommitResult::Exists:
        (void)RemoveFile(containerPath);
        return existsCode;
    case CommitResult::Failed:
        break;
    }
    (void)RemoveFile(containerPath);
    return FailureStatus(failedCode, record.LastError());
}

} // namespace

TExportCoreManager::TExportCoreManager(const ExportJob& job) : job_(job) {}

void TExportCoreManager::Execute() {
    ReportStatus(STATUS_STARTING);
    // The file's name comes from the index, which may hold a name from an
    // imported header: it must name a new file in the folder the user chose.
    if (!IsPlainName(LastComponent(job_.ExportPath)) || LeavesFolder(job_.ExportPath)) {
        ReportStatus(STATUS_FILE_CREATE_FAILED);
        return;
    }
    if (Exists(job_.ExportPath) || Exists(RecordPathFor(job_.ExportPath))) {
        ReportStatus(STATUS_TARGET_FILE_EXISTS);
        return;
    }
    if (!IsFileAt(job_.StoragePath, false)) {
        ReportStatus(STATUS_STORAGE_MISSING);
        return;
    }
    const std::int64_t freeSpace = FreeSpaceAt(ParentPath(job_.ExportPath));
    const bool headerRead = ReadHeaderForEngine(job_.StoragePath, header_);
    // A copy of a container cut short could never be imported again.
    if (IsCutShort(job_.StoragePath, headerRead ? &header_ : nullptr)) {
        ReportStatus(STATUS_STORAGE_INCOMPLETE);
        return;
    }
    if (!headerRead) {
        ReportStatus(STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    if (freeSpace - header_.TotalBytes < kFreeSpaceReserve) {
        ReportStatus(STATUS_NO_DISK_SPACE);
        return;
    }
    // Copies of exports that died half-way.
    SweepPartialItems(ParentPath(job_.ExportPath));
    // The record travels with the container, as it is: the importing
    // installation checks it.
    std::string recordBytes;
    const RecordState record = LoadRecordFile(RecordPathFor(job_.StoragePath), recordBytes);
    if (record == RecordState::Unreadable) {
        ReportStatus(STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    // The record is checked in the copy's pass, before anything is removed.
    // Every container the index lists was given one: a container without is
    // as changed as one that does not match it.
    ContainerMac mac;
    if (record == RecordState::Unchanged && !mac.StartFor(recordBytes)) {
        ReportStatus(STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    ContainerBinding binding;
    binding.HeaderName = header_.StorageFileName.Get();
    binding.HeaderTotalBytes = header_.TotalBytes;
    binding.FileName = LastComponent(job_.StoragePath);
    BindToIndex(job_.SelectedIndexRecord, job_.StoragePath, binding);
    bool changed = record != RecordState::Unchanged;
    PartialItem recordCopy;
    const auto prepareRecord = [&]() -> std::int32_t {
        if (record != RecordState::Unchanged) {
            return 0;
        }
        IntegrityRecord fields;
        changed = CheckRecord(mac, recordBytes, mac.Position(), fields) != RecordState::Unchanged ||
                  !BindingHolds(fields, binding);
        const int error = PrepareRecordFile(ParentPath(job_.ExportPath), recordBytes, recordCopy);
        return error == 0 ? 0 : FailureStatus(STATUS_FILE_CREATE_FAILED, error);
    };
    std::vector<ContainerMac*> macs;
    if (record == RecordState::Unchanged) {
        macs.push_back(&mac);
    }
    const std::int32_t copied = RawCopy(
        job_.StoragePath, job_.ExportPath,
        {STATUS_STORAGE_OPEN_FAILED, STATUS_FILE_CREATE_FAILED, STATUS_TARGET_FILE_EXISTS, STATUS_EXPORTING},
        [this](std::int32_t code) { ReportStatus(code); },
        [this](std::int64_t done, std::int64_t total) { ReportProgress(done, total); }, macs, prepareRecord);
    if (copied != 0) {
        ReportStatus(copied);
        return;
    }
    if (record == RecordState::Unchanged) {
        if (const std::int32_t failed =
                CommitRecord(recordCopy, job_.ExportPath, STATUS_TARGET_FILE_EXISTS, STATUS_FILE_CREATE_FAILED);
            failed != 0) {
            ReportStatus(failed);
            return;
        }
    }
    // The copy is the container as it is, with its record as it is; the
    // container and its index record stay, whatever was asked.
    if (changed) {
        ReportStatus(STATUS_STORAGE_CHANGED);
        return;
    }
    if (job_.RemoveAfterExport) {
        // A container that could not be deleted keeps its record, so that no
        // console loses sight of it; one whose record cannot go stays too.
        switch (RemoveContainerWithEntry(job_.SelectedIndexRecord, job_.StoragePath)) {
        case ContainerRemoval::Done:
            break;
        case ContainerRemoval::ContainerStays:
            ReportStatus(STATUS_STORAGE_DELETE_FAILED);
            return;
        case ContainerRemoval::IndexUnwritable:
        case ContainerRemoval::EntryStays:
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
    RemoveOrphanRecord(job_.StoragePath);
    // A path the index cannot hold whole would give a record that leads
    // nowhere.
    if (!decltype(IndexRecord::StoragePath)::Fits(job_.StoragePath)) {
        ReportStatus(STATUS_STORAGE_CREATE_FAILED);
        return;
    }
    const std::int64_t freeSpace = FreeSpaceAt(ParentPath(job_.StoragePath));
    // The header comes from outside: its names must name a file in the data
    // location and a folder inside the one it is restored to, and its body must
    // hold every entry the header counts.
    std::int64_t wholeLength = 0;
    std::string importFile;
    const bool headerRead = CanonicalPath(job_.ImportPath, importFile) && ReadHeaderForEngine(job_.ImportPath, header_);
    if (IsCutShort(importFile, headerRead ? &header_ : nullptr)) {
        ReportStatus(STATUS_STORAGE_INCOMPLETE);
        return;
    }
    if (!headerRead || !IsPlainName(header_.StorageFileName.Get()) || !IsPlainName(header_.FolderName.Get()) ||
        !IsPlainName(job_.FolderName) || !WholeContainerLength(header_, wholeLength) ||
        FileLength(job_.ImportPath) != wholeLength) {
        ReportStatus(STATUS_STORAGE_OPEN_FAILED);
        return;
    }
    // The container takes the name its header gives it, as its record and
    // index record do.
    const std::string storageName = header_.StorageFileName.Get();
    if (LastComponent(job_.StoragePath) != storageName) {
        ReportStatus(STATUS_STORAGE_CREATE_FAILED);
        return;
    }
    if (freeSpace - header_.TotalBytes < kFreeSpaceReserve) {
        ReportStatus(STATUS_NO_DISK_SPACE);
        return;
    }
    // Containers of imports that died half-way.
    SweepPartialItems(ParentPath(job_.StoragePath));
    // A record beside the file is checked against every byte as it is copied,
    // and a file that does not match it is refused. The imported container
    // gets a record either way: the same one, or one that guards its bytes
    // alone when the file came without.
    std::string recordBytes;
    const RecordState sourceRecord = LoadRecordFile(RecordPathFor(job_.ImportPath), recordBytes);
    // A record that came with the file is checked under its own salt and IV;
    // one made here gets fresh ones. A file accepted as changed may need both.
    const bool came = sourceRecord == RecordState::Unchanged;
    const bool mayNeedNew = !came || job_.AcceptChanged;
    ContainerMac check;
    ContainerMac fresh;
    if (sourceRecord == RecordState::Unreadable || (came && !check.StartFor(recordBytes)) ||
        (mayNeedNew && !fresh.Start())) {
        ReportStatus(STATUS_IMPORT_OPEN_FAILED);
        return;
    }
    std::vector<ContainerMac*> macs;
    if (came) {
        macs.push_back(&check);
    }
    if (mayNeedNew) {
        macs.push_back(&fresh);
    }
    bool accepted = false;
    PartialItem newRecord;
    const auto checkRecord = [&]() -> std::int32_t {
        bool makeNew = !came;
        if (came) {
            // Outside the index: bound to its header's name, which the new
            // container takes.
            ContainerBinding binding;
            binding.HeaderName = storageName;
            binding.HeaderTotalBytes = header_.TotalBytes;
            IntegrityRecord record;
            if (CheckRecord(check, recordBytes, check.Position(), record) != RecordState::Unchanged ||
                !BindingHolds(record, binding)) {
                if (!job_.AcceptChanged) {
                    return STATUS_STORAGE_CHANGED;
                }
                accepted = makeNew = true;
            }
        }
        if (makeNew) {
            IntegrityRecord record;
            record.ContainerLength = fresh.Position();
            record.ContainerName = storageName;
            if (!SealRecord(fresh, record, recordBytes)) {
                return STATUS_COPY_FAILED;
            }
        }
        const int error = PrepareRecordFile(ParentPath(job_.StoragePath), recordBytes, newRecord);
        return error == 0 ? 0 : FailureStatus(STATUS_STORAGE_CREATE_FAILED, error);
    };
    const std::int32_t copied = RawCopy(
        job_.ImportPath, job_.StoragePath,
        {STATUS_IMPORT_OPEN_FAILED, STATUS_STORAGE_CREATE_FAILED, STATUS_STORAGE_EXISTS, STATUS_IMPORTING},
        [this](std::int32_t code) { ReportStatus(code); },
        [this](std::int64_t done, std::int64_t total) { ReportProgress(done, total); }, macs, checkRecord);
    if (copied != 0) {
        ReportStatus(copied);
        return;
    }
    if (const std::int32_t failed =
            CommitRecord(newRecord, job_.StoragePath, STATUS_STORAGE_EXISTS, STATUS_STORAGE_CREATE_FAILED);
        failed != 0) {
        ReportStatus(failed);
        return;
    }
    NewIndexEntry entry;
    entry.FolderName = job_.FolderName;
    // The folder's size, as protect lists it, and what the record's check
    // binds the header to.
    entry.SizeText = std::to_string(header_.TotalBytes);
    entry.StorageFileName = storageName;
    entry.StoragePath = job_.StoragePath;
    entry.ProtectionKind = header_.ProtectionKind;
    if (!AppendIndexEntry(entry)) {
        (void)RemoveContainerAndRecord(job_.StoragePath);
        ReportStatus(STATUS_INDEX_UPDATE_FAILED);
        return;
    }
    // Only now is the imported file redundant.
    if (job_.RemoveImportFile) {
        (void)RemoveContainerAndRecord(job_.ImportPath);
    }
    if (accepted) {
        ReportStatus(STATUS_CHANGE_ACCEPTED);
    }
    ReportStatus(STATUS_IMPORTED);
}

} // namespace corvane
