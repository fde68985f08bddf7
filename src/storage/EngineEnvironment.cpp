/*
 * Gives engines their environment: folder paths, a disk fingerprint used as body key source, free
 * space, and the container index kept in the config database. Index lookups match by StoragePath,
 * trying the selected record first. Removal locates the index entry first, then removes the
 * container, and deletes the entry last.
 */
#include "storage/EngineEnvironment.h"

#include "storage/CoreEngine.h"
#include "storage/IntegrityRecord.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"
#include "system/Drives.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/Utilities.h"


namespace corvane {

std::string ProgramFolderPath() {
    return WithoutTrailingSeparators(ProgramFolder());
}

std::string InstallFolderPath() {
    return WithoutTrailingSeparators(InstallFolder());
}

std::string MachineBodyKeySource() {
    TDiskQuery query;
    GetDiskQuery(0, query);
    return query.Fingerprint;
}

std::int64_t FreeSpaceAt(const std::string& path) {
    return AvailableBytes(path);
}

std::string ExistingFileName(const std::string& path) {
    return GetExistingFileName(path);
}

bool AppendIndexEntry(const NewIndexEntry& entry) {
    // A date that cannot be read leaves DateText empty rather than failing the append.
    IndexRecord record{};
    record.FolderName.Set(entry.FolderName);
    record.SizeText.Set(entry.SizeText);
    std::string date;
    (void)FileIndexDateText(entry.StoragePath, date);
    record.DateText.Set(date);
    record.StorageFileName.Set(entry.StorageFileName);
    record.StoragePath.Set(entry.StoragePath);
    record.ProtectionKind = entry.ProtectionKind;
    TConfigDatabase database;
    const bool ok = database.Open() && database.AppendRecord(record);
    // Close runs even when Open failed.
    database.Close();
    return ok;
}

namespace {

// The number of the record naming the container at storagePath, selected
// first; 0 for none, -1 when the index cannot be read.
std::int64_t FindIndexRecord(TConfigDatabase& database, std::int32_t selected, const std::string& storagePath,
                             IndexRecord& found) {
    // Another process may have changed the index since the record was chosen:
    // the record that names this container, never a neighbour.
    bool readable = true;
    // After one failed read, readable stays false and no later record is read. Every record copy
    // is wiped, since records are zeroed like credentials.
    auto names = [&](std::int64_t number) {
        IndexRecord record{};
        readable = readable && database.ReadRecord(number, record);
        const bool same = readable && record.StoragePath.Get() == storagePath;
        if (same) {
            found = record;
        }
        SecureZero(&record, sizeof record);
        return same;
    };
    const std::int64_t count = database.RecordCount();
    // The selected number is only a hint, checked against the count and the stored path.
    if (selected >= 1 && selected <= count && names(selected)) {
        return selected;
    }
    for (std::int64_t number = 1; readable && number <= count; ++number) {
        if (names(number)) {
            return number;
        }
    }
    // For example, count 3 with no match gives 0, while a failed read of record 2 gives -1.
    return count < 0 || !readable ? -1 : 0;
}

} // namespace

bool FindIndexRecordOf(const std::string& storagePath, IndexRecord& found, std::int32_t selected) {
    TConfigDatabase database;
    return database.Open(TConfigDatabase::Access::Read) && FindIndexRecord(database, selected, storagePath, found) > 0;
}

void BindToIndex(std::int32_t selected, const std::string& storagePath, ContainerBinding& binding) {
    // Listed is set even when no record matches; the names are cleared so that no earlier
    // container's values remain.
    binding.Listed = true;
    binding.IndexName.clear();
    binding.IndexSizeText.clear();
    IndexRecord record{};
    if (FindIndexRecordOf(storagePath, record, selected)) {
        binding.IndexName = record.StorageFileName.Get();
        binding.IndexSizeText = record.SizeText.Get();
    }
    SecureZero(&record, sizeof record);
}

IndexEntryRemoval::IndexEntryRemoval() = default;

IndexEntryRemoval::~IndexEntryRemoval() = default;

bool IndexEntryRemoval::Prepare(std::int32_t selected, const std::string& storagePath) {
    database_ = std::make_unique<TConfigDatabase>();
    target_ = 0;
    // The database stays open for writing until Commit or destruction, so the entry found here is
    // the one deleted.
    if (!database_->Open(TConfigDatabase::Access::Write)) {
        database_.reset();
        return false;
    }
    IndexRecord record{};
    const std::int64_t found = FindIndexRecord(*database_, selected, storagePath, record);
    SecureZero(&record, sizeof record);
    // A container with no entry (0) can still be removed; only an unreadable index fails.
    if (found < 0) {
        database_.reset();
        return false;
    }
    target_ = found;
    return true;
}

bool IndexEntryRemoval::Commit() {
    if (!database_) {
        return false;
    }
    // target_ 0 means nothing to delete, and counts as success.
    const bool ok = target_ == 0 || database_->DeleteRecord(target_);
    database_->Close();
    database_.reset();
    target_ = 0;
    return ok;
}

ContainerRemoval RemoveContainerWithEntry(std::int32_t selected, const std::string& storagePath) {
    IndexEntryRemoval record;
    // If the index cannot be opened, the container is left alone. If removing the container fails,
    // record is destroyed without Commit, and the entry stays.
    if (!record.Prepare(selected, storagePath)) {
        return ContainerRemoval::IndexUnwritable;
    }
    HeldBlocks blocks;
    if (!RemoveContainerAndRecord(storagePath, blocks)) {
        return ContainerRemoval::ContainerStays;
    }
    (void)SyncDirectory(ParentPath(storagePath));
    return record.Commit() ? ContainerRemoval::Done : ContainerRemoval::EntryStays;
}

} // namespace corvane
