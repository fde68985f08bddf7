#include "storage/ProtectCoreManager.h"

#include "storage/ContainerFormat.h"
#include "storage/ContainerStream.h"
#include "storage/ContentHash.h"
#include "storage/EngineEnvironment.h"
#include "storage/IntegrityRecord.h"
#include "storage/StatusCodes.h"
#include "store/ConfigDatabase.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/PartialItem.h"
#include "system/Path.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace corvane {
namespace {

// The container must be able to restore a name exactly: it must fit its field,
// and "\" is the container's own separator.
bool CanStore(const FileEntry& entry, const std::string& relativePath) {
    return FixedText<256>::Fits(entry.Name) && FixedText<256>::Fits(relativePath) &&
           entry.Name.find('\\') == std::string::npos;
}

} // namespace

TProtectCoreManager::TProtectCoreManager(const ProtectJob& job, const FolderStats& stats,
                                         std::shared_ptr<FileList> list)
    : job_(job), stats_(stats), list_(std::move(list)), dataLocation_(job.DataLocation) {}

TProtectCoreManager::~TProtectCoreManager() {
    list_.reset();
    stats_ = {};
}

void TProtectCoreManager::Execute() {
    ReportStatus(STATUS_STARTING);
    if (const std::int32_t refused = CheckBeforeWriting(); refused != 0) {
        ReportStatus(refused);
        return;
    }
    // A path the index cannot hold whole would give a record that leads
    // nowhere, and the folder would be erased all the same.
    if (!decltype(IndexRecord::StoragePath)::Fits(job_.StoragePath)) {
        ReportStatus(STATUS_STORAGE_CREATE_FAILED);
        return;
    }
    // Containers of protects that died half-way.
    SweepPartialItems(ParentPath(job_.StoragePath));
    ReportStatus(STATUS_PROTECTING);

    if (const std::int32_t failed = WriteContainer(); failed != 0) {
        if (containerCreated_) {
            (void)RemoveContainerAndRecord(job_.StoragePath);
        }
        ReportStatus(failed);
        return;
    }

    NewIndexEntry entry;
    entry.FolderName = LastComponent(job_.SourceFolder);
    // What the header counts, which the record's check binds it to: the
    // folder's size, less any file that could not be packed.
    entry.SizeText = std::to_string(storedBytes_);
    entry.StorageFileName = ExistingFileName(job_.StoragePath);
    entry.StoragePath = job_.StoragePath;
    entry.ProtectionKind = job_.ProtectionKind;
    if (!AppendIndexEntry(entry)) {
        // A container no console lists is as good as lost: keep the folder.
        (void)RemoveContainerAndRecord(job_.StoragePath);
        ReportStatus(STATUS_INDEX_UPDATE_FAILED);
        return;
    }

    const bool erase = job_.AfterProtectAction != AfterProtect::Leave;
    if (erase) {
        ReportStatus(STATUS_ERASE_STARTED);
        EraseSource(job_.AfterProtectAction == AfterProtect::OverwriteAndDelete);
        ReportStatus(STATUS_ERASE_DONE);
    }
    if (!failedFiles_.empty()) {
        if (OnErrorList) {
            Synchronize([this] { OnErrorList(failedFiles_); });
        }
    } else if (erase) {
        (void)RemoveEmptyFolder(job_.SourceFolder);
    }
    ReportStatus(STATUS_PROTECTED);
}

std::int32_t TProtectCoreManager::CheckBeforeWriting() {
    DirectoryItem source;
    if (job_.SourceFolder.empty() || !StatItem(job_.SourceFolder, source) || source.Kind != ItemKind::Folder) {
        return STATUS_SOURCE_MISSING;
    }
    sourceMeta_ = {0, source.Permissions, source.ModifiedNs};
    // The container, its header, its record and its index record go by one
    // name; a container under another name would never pass its check.
    if (job_.StorageFileName.empty() || LastComponent(job_.StoragePath) != job_.StorageFileName) {
        return STATUS_STORAGE_CREATE_FAILED;
    }
    // A folder without an own name (a root, a trailing separator) would give a
    // container that can never be restored.
    const std::string ownName = LastComponent(job_.SourceFolder);
    if (ownName.empty() || ownName == "." || ownName == ".." || job_.FolderName.empty()) {
        return STATUS_SOURCE_MISSING;
    }
    DirectoryItem location;
    if (dataLocation_.empty() || !StatItem(dataLocation_, location) || location.Kind != ItemKind::Folder) {
        return STATUS_STORAGE_MISSING;
    }
    // Erasing a folder that holds the data location or config.db would destroy
    // every other container or the index along with it.
    std::string canonicalSource, canonicalLocation, canonicalProgram;
    if (!CanonicalPath(job_.SourceFolder, canonicalSource)) {
        return STATUS_SOURCE_MISSING;
    }
    // A path check misses the same folder reached another way (a bind mount
    // of a subfolder elsewhere); the folder's identity does not.
    const auto holds = [&](const DirectoryItem& folder) {
        const auto same = [&](std::uint64_t device, std::uint64_t inode) {
            return device == folder.Device && inode == folder.Inode;
        };
        return same(source.Device, source.Inode) ||
               (list_ && std::any_of(list_->begin(), list_->end(), [&](const FileEntry& entry) {
                    return entry.IsFolder && same(entry.Device, entry.Inode);
                }));
    };
    DirectoryItem locationFolder, programFolder;
    if (!CanonicalPath(dataLocation_, canonicalLocation) || IsInsideFolder(canonicalLocation, canonicalSource) ||
        !StatItem(canonicalLocation, locationFolder) || holds(locationFolder)) {
        return STATUS_STORAGE_MISSING;
    }
    // The installation may live apart from the programs (~/.config/corvane).
    for (const std::string& folder : {ProgramFolderPath(), InstallFolderPath()}) {
        if (!folder.empty() && CanonicalPath(folder, canonicalProgram) &&
            (IsInsideFolder(canonicalProgram, canonicalSource) ||
             (StatItem(canonicalProgram, programFolder) && holds(programFolder)))) {
            return STATUS_SOURCE_MISSING;
        }
    }
    DirectoryItem existing;
    if (StatItem(job_.StoragePath, existing) && existing.Kind != ItemKind::Folder) {
        return STATUS_STORAGE_EXISTS;
    }
    RemoveOrphanRecord(job_.StoragePath);
    if (FreeSpaceAt(dataLocation_) - stats_.TotalBytes < kFreeSpaceReserve) {
        return STATUS_NO_DISK_SPACE;
    }
    if (!list_ || list_->empty()) {
        return STATUS_EMPTY_FOLDER;
    }
    return 0;
}

namespace {

StorageHeaderInput HeaderInput(const ProtectJob& job, const FolderStats& stats) {
    StorageHeaderInput input;
    input.UserId = job.UserId;
    input.Password = job.Password;
    input.RecoveryKey = job.RecoveryKey;
    input.SmartKeyId = job.SmartKeyId;
    input.ProtectionKind = job.ProtectionKind;
    input.FolderCount = stats.FolderCount;
    input.FileCount = stats.FileCount;
    input.TotalBytes = stats.TotalBytes;
    input.StorageFileName = job.StorageFileName;
    input.FolderName = job.FolderName;
    input.BodyKeySource = MachineBodyKeySource();
    return input;
}

// The lead-in and the header, in front of the body.
std::int32_t WriteHead(File& container, const EncryptedHeader& header) {
    if (!container.WriteAll(LeadIn.data(), LeadIn.size())) {
        return FailureStatus(STATUS_MARK_WRITE_FAILED, container.LastError());
    }
    if (!container.WriteAll(header.data(), header.size())) {
        return FailureStatus(STATUS_HEADER_WRITE_FAILED, container.LastError());
    }
    return 0;
}

// Writes the header again with the counts of input, and has the proof cover
// the container's start.
std::int32_t RewriteHeader(const StorageHeaderInput& input, EncryptedHeader& header, File& container,
                           ReadBackQueue& proof) {
    if (!BuildStorageHeader(input, header) || !container.Seek(kHeaderOffset)) {
        return STATUS_HEADER_WRITE_FAILED;
    }
    if (!container.WriteAll(header.data(), header.size())) {
        return FailureStatus(STATUS_HEADER_WRITE_FAILED, container.LastError());
    }
    ContentHash start;
    start.Update(LeadIn.data(), LeadIn.size());
    start.Update(header.data(), header.size());
    proof.Add({container.Path(), start.Digest(), 0, kDataOffset, false, nullptr});
    return 0;
}

// Seals the integrity record over the finished container and writes it under
// a temporary name beside it.
std::int32_t PrepareRecord(ContainerMac& mac, const EncryptedHeader& header, const File& container,
                           IntegrityRecord& integrity, const std::string& location, PartialItem& recordPartial) {
    std::string prefix(LeadIn.begin(), LeadIn.end());
    prefix.append(header.begin(), header.end());
    mac.SetPrefix(prefix.data(), prefix.size());
    integrity.ContainerLength = container.Size();
    std::string recordBytes;
    if (integrity.ContainerLength < kDataOffset || !SealRecord(mac, integrity, recordBytes)) {
        return STATUS_COPY_FAILED;
    }
    if (const int error = PrepareRecordFile(location, recordBytes, recordPartial); error != 0) {
        return FailureStatus(STATUS_STORAGE_CREATE_FAILED, error);
    }
    return 0;
}

// Flushed, and all of it read back from the device, the last stretch after
// this final flush.
std::int32_t ProveContainer(File& container, WriteTrail& trail, ReadBackQueue& proof) {
    if (!container.Sync()) {
        return FailureStatus(STATUS_COPY_FAILED, container.LastError());
    }
    if (!container.Close()) {
        return STATUS_COPY_FAILED;
    }
    trail.End();
    if (!proof.Finish()) {
        return STATUS_COPY_FAILED;
    }
    return 0;
}

} // namespace

// What packing the listed items into the body carries from one item to the
// next.
struct TProtectCoreManager::Packing {
    ContainerStreamWriter& Writer;
    const ReadBackQueue& Proof;
    IntegrityRecord& Integrity;
    std::vector<std::string> SkippedFolders{};
    std::int64_t Records = 0;
    std::int64_t Folders = 0;
    std::int64_t Files = 0;
    std::int64_t Bytes = 0;
    std::int64_t Done = 0; // bytes read so far, for the progress
};

std::int32_t TProtectCoreManager::WriteContainer() {
    StorageHeaderInput input = HeaderInput(job_, stats_);
    EncryptedHeader header;
    CipherContext body;
    if (!BuildStorageHeader(input, header) || !InitCipher(body, input.BodyKeySource)) {
        return STATUS_HEADER_WRITE_FAILED;
    }

    // Written under a temporary name and named only once proven, so that a
    // protect cut short leaves nothing that passes for a container.
    const std::string location = ParentPath(job_.StoragePath);
    PartialItem partial;
    File container;
    if (!partial.CreateNewFile(location, 0600, container)) {
        return FailureStatus(STATUS_STORAGE_CREATE_FAILED, partial.LastError());
    }
    ReadBackQueue proof(location);
    if (const std::int32_t failed = WriteHead(container, header); failed != 0) {
        return failed;
    }

    // The record's code is taken from the body as it is written; the header,
    // written again at the end, joins it then.
    ContainerMac mac(kDataOffset);
    const bool withRecord = WriteIntegrityRecords();
    if (withRecord && !mac.Start()) {
        return STATUS_HEADER_WRITE_FAILED;
    }
    IntegrityRecord integrity;
    integrity.ContainerName = job_.StorageFileName;
    integrity.HoldsEntries = true;
    integrity.Entries.push_back(sourceMeta_);

    // The header is written again once the body is complete; the proof covers
    // it then.
    WriteTrail trail(container, proof, kProofStretch, kDataOffset);
    ContainerStreamWriter writer(container, body, trail, withRecord ? &mac : nullptr);
    Packing packing{writer, proof, integrity};
    if (const std::int32_t failed = PackEntries(packing); failed != 0) {
        return failed;
    }

    // The header counts what the body holds, not what the folder held: a
    // reader tells a container cut short from a whole one by these counts.
    input.FolderCount = packing.Folders;
    input.FileCount = packing.Files;
    input.TotalBytes = packing.Bytes;
    storedBytes_ = packing.Bytes;
    if (const std::int32_t failed = RewriteHeader(input, header, container, proof); failed != 0) {
        return failed;
    }

    // The record is proven beside the container and named right after it.
    PartialItem recordPartial;
    if (withRecord) {
        if (const std::int32_t failed = PrepareRecord(mac, header, container, integrity, location, recordPartial);
            failed != 0) {
            return failed;
        }
    }

    // Prove the container before anything relies on it. Only then does it take
    // its name, and the name reaches the device too.
    if (const std::int32_t failed = ProveContainer(container, trail, proof); failed != 0) {
        return failed;
    }
    return NameContainer(partial, withRecord ? &recordPartial : nullptr);
}

std::int32_t TProtectCoreManager::PackEntries(Packing& packing) {
    const std::size_t prefixLength = job_.SourceFolder.size();
    for (FileEntry& entry : *list_) {
        entry.Done = false;
        // Whatever lies below a folder that could not be stored cannot be
        // restored to its place either.
        bool underSkipped = false;
        for (const std::string& folder : packing.SkippedFolders) {
            underSkipped = underSkipped || entry.FullPath.starts_with(folder);
        }
        const std::string relativePath =
            entry.FullPath.starts_with(job_.SourceFolder) ? ToContainerPath(entry.FullPath.substr(prefixLength)) : "";
        if (underSkipped || relativePath.empty() || !CanStore(entry, relativePath)) {
            Fail(entry.FullPath);
            if (entry.IsFolder) {
                packing.SkippedFolders.push_back(entry.FullPath);
            }
            continue;
        }

        EntryRecord record{};
        record.Name.Set(entry.Name);
        record.RelativePath.Set(relativePath);
        record.Attributes = entry.Attributes;
        if (entry.IsFolder) {
            record.IsFolder = 1;
            record.Size = -1;
            record.RecordTally = kDataOffset + static_cast<std::int64_t>(kEntryRecordSize) * ++packing.Records;
            if (!packing.Writer.WriteRecord(record)) {
                return FailureStatus(STATUS_COPY_FAILED, packing.Writer.WriteError());
            }
            packing.Integrity.Entries.push_back(
                {static_cast<std::uint64_t>(packing.Records), entry.Permissions, entry.ModifiedNs});
            ++packing.Folders;
            entry.Done = true;
            continue;
        }
        if (const std::int32_t failed = PackFile(entry, record, packing); failed != 0) {
            return failed;
        }
    }
    if (!packing.Writer.Finish()) {
        return FailureStatus(STATUS_COPY_FAILED, packing.Writer.WriteError());
    }
    return 0;
}

std::int32_t TProtectCoreManager::PackFile(FileEntry& entry, EntryRecord& record, Packing& packing) {
    // The container is already known to be bad.
    if (packing.Proof.Failed()) {
        return STATUS_COPY_FAILED;
    }
    File source;
    FileStatus before;
    if (!source.Open(entry.FullPath, File::Mode::Read) || !source.Status(before) || !before.IsRegular ||
        before.Device != entry.Device || before.Inode != entry.Inode) {
        Fail(entry.FullPath);
        return 0;
    }
    // Read-ahead covers a small file whole anyway.
    if (entry.Size > static_cast<std::int64_t>(kChunkSize)) {
        source.AdviseSequential();
    }
    record.IsFolder = 0;
    record.Size = entry.Size;
    record.RecordTally = kDataOffset + static_cast<std::int64_t>(kEntryRecordSize) * ++packing.Records;
    if (!packing.Writer.WriteRecord(record)) {
        return FailureStatus(STATUS_COPY_FAILED, packing.Writer.WriteError());
    }
    packing.Integrity.Entries.push_back(
        {static_cast<std::uint64_t>(packing.Records), entry.Permissions, entry.ModifiedNs});
    for (std::int64_t remaining = entry.Size; remaining > 0;) {
        // A file that shrank since it was listed cannot fill its record.
        const std::int64_t got = packing.Writer.ReadContentFrom(source, static_cast<std::uint64_t>(remaining));
        if (got <= 0) {
            return FailureStatus(STATUS_COPY_FAILED, packing.Writer.WriteError());
        }
        remaining -= got;
        packing.Done += got;
        ReportProgress(packing.Done, stats_.TotalBytes);
    }
    ++packing.Files;
    packing.Bytes += entry.Size;
    // Written to while packed: the container holds a state the file no
    // longer has, so the file must stay.
    unsigned char extra = 0;
    FileStatus after;
    const bool unchanged = source.Read(&extra, 1) == 0 && source.Status(after) && after.Size == entry.Size &&
                           after.ModifiedNs == entry.ModifiedNs;
    if (unchanged) {
        entry.Done = true;
    } else {
        Fail(entry.FullPath);
    }
    return 0;
}

std::int32_t TProtectCoreManager::NameContainer(PartialItem& container, PartialItem* record) {
    switch (container.Commit(LastComponent(job_.StoragePath))) {
    case CommitResult::Committed:
        containerCreated_ = true;
        break;
    case CommitResult::Exists:
        // Appeared since the check: not ours, and left alone.
        return STATUS_STORAGE_EXISTS;
    case CommitResult::Failed:
        return FailureStatus(STATUS_STORAGE_CREATE_FAILED, container.LastError());
    }
    if (record == nullptr) {
        return 0;
    }
    // A container whose record cannot take its name goes again: the folder
    // stays, and the next try writes both.
    switch (record->Commit(LastComponent(RecordPathFor(job_.StoragePath)))) {
    case CommitResult::Committed:
        return 0;
    case CommitResult::Exists:
        // Not ours either: only the container goes.
        containerCreated_ = false;
        (void)RemoveFile(job_.StoragePath);
        return STATUS_STORAGE_EXISTS;
    case CommitResult::Failed:
        break;
    }
    return FailureStatus(STATUS_STORAGE_CREATE_FAILED, record->LastError());
}

void TProtectCoreManager::Fail(const std::string& fullPath) {
    const std::lock_guard lock(failedMutex_);
    if (failedSet_.insert(fullPath).second) {
        failedFiles_.push_back(fullPath);
    }
}

void TProtectCoreManager::EraseSource(bool overwrite) {
    std::unordered_map<std::string, const FileEntry*> packed;
    for (const FileEntry& entry : *list_) {
        if (entry.Done && !entry.IsFolder) {
            packed.emplace(entry.FullPath, &entry);
        }
    }
    std::unordered_set<std::string> failed;
    {
        const std::lock_guard lock(failedMutex_);
        failed = failedSet_;
    }
    EraseRules rules;
    rules.overwrite = overwrite;
    rules.packedState = [&](const std::string& fullPath, DirectoryItem& state) {
        const auto it = packed.find(fullPath);
        if (it == packed.end()) {
            return false;
        }
        ListedState(*it->second, state);
        return true;
    };
    rules.keepFolder = [&](const std::string& fullPath) { return failed.count(fullPath) != 0; };
    rules.kept = [this](const std::string& fullPath) { Fail(fullPath); };
    EraseFolder(job_.SourceFolder, rules);
}

namespace {

// The name a file takes just before it goes, so that a name never lingers in
// a directory entry of the device.
std::string ScratchName(std::mt19937& random) {
    return "$0000" + std::to_string(std::uniform_int_distribution<int>(0, 4568977)(random));
}

// Runs step for every index below count, a few at a time: each step can wait
// for the device (a file system mounted with discard trims the freed blocks
// before unlink returns), and one at a time would leave the device idle in
// between.
void ForEachIndex(std::size_t count, std::mt19937& random,
                  const std::function<void(std::size_t index, std::mt19937& random)>& step) {
    static constexpr std::size_t kWorkers = 4;
    static constexpr std::size_t kNamesPerWorker = 8;
    const std::size_t workers = std::clamp<std::size_t>(count / kNamesPerWorker, 1, kWorkers);
    std::atomic<std::size_t> next{0};
    auto work = [&](std::uint32_t seed) {
        std::mt19937 own{seed};
        for (std::size_t i = next++; i < count; i = next++) {
            step(i, own);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) {
        threads.emplace_back(work, static_cast<std::uint32_t>(random()));
    }
    work(static_cast<std::uint32_t>(random()));
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// A packed file on its way out.
struct Doomed {
    std::string name;
    DirectoryItem expected; // as packed, then as the overwrite left it
    bool keep = false;
};

bool SameFile(const DirectoryItem& now, const DirectoryItem& expected) {
    return now.Kind == ItemKind::File && !now.MountPoint && now.Device == expected.Device &&
           now.Inode == expected.Inode && now.Size == expected.Size && now.ModifiedNs == expected.ModifiedNs;
}

// Overwrites a file after proving, on the descriptor it writes through, that
// it is still the packed file and that its name can be removed afterwards.
// False when it must stay.
bool OverwriteOne(const DirectoryHandle& folder, Doomed& file) {
    ChildFile open;
    DirectoryItem now;
    if (!open.Open(folder, file.name) || !open.Status(now) || !SameFile(now, file.expected)) {
        return false;
    }
    // Zeros would reach every other name of the content too, some outside
    // the folder; this name alone goes.
    if (now.Links > 1) {
        return true;
    }
    DirectoryItem after;
    if (!open.Removable(folder) || !open.Overwrite(folder, file.name, after) || after.Size != file.expected.Size) {
        return false;
    }
    file.expected.ModifiedNs = after.ModifiedNs;
    return true;
}

// Takes a file's name away under a scratch name, and only when the file there
// is still the one expected. False when the file stays; keptAs is then its
// name, the scratch name when its own was taken meanwhile.
bool RemoveOne(const DirectoryHandle& folder, const Doomed& file, std::mt19937& random, std::string& keptAs) {
    std::string scratch;
    for (int attempt = 0; attempt < 8 && scratch.empty(); ++attempt) {
        const std::string candidate = ScratchName(random);
        if (folder.RenameChild(file.name, candidate)) {
            scratch = candidate;
        }
    }
    if (scratch.empty()) {
        return false;
    }
    DirectoryItem now;
    if (folder.StatChild(scratch, now) && SameFile(now, file.expected) && folder.RemoveFile(scratch)) {
        return true;
    }
    if (!folder.RenameChild(scratch, file.name)) {
        keptAs = scratch;
    }
    return false;
}

// Removes the packed files of one folder; true when all of them went.
bool RemoveFiles(const DirectoryHandle& folder, const std::string& path, std::vector<Doomed>& doomed,
                 const EraseRules& rules, std::mt19937& random) {
    if (doomed.empty()) {
        return true;
    }
    const auto before = [&](const Doomed& file, EraseStep step) {
        if (rules.beforeStep) {
            rules.beforeStep(path + file.name, step);
        }
    };
    if (rules.overwrite) {
        ForEachIndex(doomed.size(), random, [&](std::size_t i, std::mt19937&) {
            before(doomed[i], EraseStep::Overwrite);
            doomed[i].keep = !OverwriteOne(folder, doomed[i]);
        });
        // One flush for the whole folder, and only then does any file go.
        (void)folder.FlushFileSystem();
    }
    std::atomic<bool> all{true};
    ForEachIndex(doomed.size(), random, [&](std::size_t i, std::mt19937& own) {
        Doomed& file = doomed[i];
        std::string keptAs = file.name;
        if (!file.keep) {
            before(file, EraseStep::Remove);
            if (RemoveOne(folder, file, own, keptAs)) {
                return;
            }
        }
        rules.kept(path + keptAs);
        all = false;
    });
    return all;
}

bool EraseContents(const DirectoryHandle& folder, const std::string& path, const EraseRules& rules,
                   std::mt19937& random);

// Erases a subfolder, entered only on the same mount; true when it is gone.
bool EraseSubfolder(const DirectoryHandle& folder, const std::string& name, const std::string& fullPath,
                    const EraseRules& rules, std::mt19937& random) {
    DirectoryHandle child;
    if (!child.OpenChild(folder, name)) {
        DirectoryItem still;
        if (!folder.StatChild(name, still)) {
            return true; // gone meanwhile
        }
        if (still.Kind != ItemKind::Link) {
            rules.kept(fullPath);
        }
        return false;
    }
    if (!child.OnSameMountAs(folder)) {
        rules.kept(fullPath);
        return false;
    }
    if (!EraseContents(child, fullPath, rules, random) || rules.keepFolder(fullPath)) {
        return false;
    }
    if (folder.RemoveFolder(name)) {
        return true;
    }
    rules.kept(fullPath);
    return false;
}

// Erases what folder holds; true when nothing is left in it.
bool EraseContents(const DirectoryHandle& folder, const std::string& path, const EraseRules& rules,
                   std::mt19937& random) {
    std::vector<DirectoryItem> items;
    if (!folder.List(items)) {
        rules.kept(path);
        return false;
    }
    bool emptied = true;
    std::vector<Doomed> doomed;
    for (const DirectoryItem& item : items) {
        if (item.Kind == ItemKind::Link) {
            emptied = false;
            continue;
        }
        const std::string itemPath = path + item.Name + (item.Kind == ItemKind::Folder ? "/" : "");
        if (item.MountPoint) {
            rules.kept(itemPath);
            emptied = false;
        } else if (item.Kind == ItemKind::Folder) {
            emptied = EraseSubfolder(folder, item.Name, itemPath, rules, random) && emptied;
        } else if (DirectoryItem packed;
                   item.Kind == ItemKind::File && rules.packedState(itemPath, packed) && SameFile(item, packed)) {
            doomed.push_back({item.Name, packed});
        } else {
            rules.kept(itemPath);
            emptied = false;
        }
    }
    return RemoveFiles(folder, path, doomed, rules, random) && emptied;
}

} // namespace

void ListedState(const FileEntry& entry, DirectoryItem& state) {
    state.Kind = ItemKind::File;
    state.Size = entry.Size;
    state.ModifiedNs = entry.ModifiedNs;
    state.Device = entry.Device;
    state.Inode = entry.Inode;
}

void EraseFolder(const std::string& folder, const EraseRules& rules) {
    EraseRules own = rules;
    if (!own.packedState) {
        own.packedState = [](const std::string&, DirectoryItem&) { return false; };
    }
    if (!own.keepFolder) {
        own.keepFolder = [](const std::string&) { return false; };
    }
    if (!own.kept) {
        own.kept = [](const std::string&) {};
    }
    const std::string path = folder.ends_with("/") ? folder : folder + "/";
    DirectoryHandle root;
    if (!root.Open(folder)) {
        if (DirectoryItem still; StatItem(folder, still)) {
            own.kept(path);
        }
        return;
    }
    std::mt19937 random{std::random_device{}()};
    (void)EraseContents(root, path, own, random);
}

} // namespace corvane
