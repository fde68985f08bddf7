#include "storage/EngineEnvironment.h"

#include "storage/CoreEngine.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"
#include "system/Drives.h"
#include "system/Utilities.h"

#include <cstring>

namespace corvane {

std::string SettingsDataLocation() {
    return WithoutTrailingSeparators(std::string(TrimText(CurrentSettings().DataLocation.Get())));
}

std::int32_t SettingsAfterProtectAction() {
    return CurrentSettings().AfterProtectAction;
}

std::string ProgramFolderPath() {
    return WithoutTrailingSeparators(ProgramFolder());
}

std::string MachineBodyKeySource() {
    TDiskQuery query;
    GetDiskQuery(0, query);
    return query.Fingerprint;
}

std::int64_t FreeSpaceAt(const std::string& path) {
    return GetFreeSpace(path);
}

std::string ExistingFileName(const std::string& path) {
    return GetExistingFileName(path);
}

bool AppendIndexEntry(const NewIndexEntry& entry) {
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
    database.Close();
    return ok;
}

bool RemoveIndexEntry(std::int32_t selected, const std::string& storagePath) {
    TConfigDatabase database;
    if (!database.Open()) {
        return false;
    }
    // Another process may have changed the index since the record was chosen:
    // delete the record that names this container, never a neighbour.
    auto names = [&](std::int64_t number) {
        IndexRecord record{};
        const bool same = database.ReadRecord(number, record) && record.StoragePath.Get() == storagePath;
        SecureZero(&record, sizeof record);
        return same;
    };
    std::int64_t target = selected >= 1 && names(selected) ? selected : 0;
    for (std::int64_t number = 1; target == 0 && number <= database.RecordCount(); ++number) {
        if (names(number)) {
            target = number;
        }
    }
    const bool ok = target != 0 && database.DeleteRecord(target);
    database.Close();
    return ok;
}

void ClearCurrentIndexRecord() {
    std::memset(&CurrentIndexRecord(), 0, sizeof(IndexRecord));
}

} // namespace corvane
