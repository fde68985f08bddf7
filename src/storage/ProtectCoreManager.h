#pragma once

#include "storage/CoreEngine.h"
#include "storage/EngineJobs.h"
#include "storage/EnumFolder.h"
#include "storage/IntegrityRecord.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane {

class PartialItem;
struct EntryRecord;

// Packs a folder into a new container, proves the container on disk, records
// it in the index and only then, as the settings choose, erases the folder.
// Nothing is erased that the container does not hold unchanged.
class TProtectCoreManager : public TCoreEngine {
public:
    TProtectCoreManager(const ProtectJob& job, const FolderStats& stats, std::shared_ptr<FileList> list);
    ~TProtectCoreManager() override;

    // Full paths of what was not packed or changed while packed, and so kept.
    std::function<void(const std::vector<std::string>& failedFiles)> OnErrorList;

protected:
    void Execute() override;

private:
    [[nodiscard]] std::int32_t CheckBeforeWriting();
    [[nodiscard]] std::int32_t WriteContainer();
    // The steps of WriteContainer: the body, item by item, and the names.
    struct Packing;
    [[nodiscard]] std::int32_t PackEntries(Packing& packing);
    [[nodiscard]] std::int32_t PackFile(FileEntry& entry, EntryRecord& record, Packing& packing);
    [[nodiscard]] std::int32_t NameContainer(PartialItem& container, PartialItem* record);
    void EraseSource(bool overwrite);
    // Adds fullPath to the kept list once; safe from the erase's threads.
    void Fail(const std::string& fullPath);

    ProtectJob job_;
    FolderStats stats_;
    std::shared_ptr<FileList> list_;
    std::mutex failedMutex_;
    std::vector<std::string> failedFiles_;
    std::unordered_set<std::string> failedSet_;
    std::string dataLocation_; // the job's, as the checks name it
    bool containerCreated_ = false;
    EntryMeta sourceMeta_;         // the folder's own mode and time, entry 0 of the record
    std::int64_t storedBytes_ = 0; // the content the container holds, its header's TotalBytes
};

// Walks folder through directory handles, never following a link and never
// leaving the folder's mount, removes each file the container holds unchanged,
// then each folder left empty that keepFolder does not name. The folder itself
// stays. Each file is checked again on an open descriptor just before it is
// overwritten and, under a scratch name, just before it goes: a file that
// changed since it was packed stays. With overwrite, a file's content is
// overwritten once and flushed before it goes, unless the file has other
// names (more than one link), which would show the zeros too: such a file only
// loses its name here. A file that could not then be removed is never
// overwritten.
enum class EraseStep { Overwrite, Remove };
struct EraseRules {
    // The state in which the container holds the file at fullPath (kind, size,
    // last-write time, device and inode); false when it does not hold it.
    std::function<bool(const std::string& fullPath, struct DirectoryItem& packed)> packedState;
    // Whether a folder must stay even when empty.
    std::function<bool(const std::string& fullPath)> keepFolder;
    // Told of each item that stays behind, symbolic links apart: a file not
    // packed or changed, one that could not be removed, a mount point, a
    // folder that could not be entered or removed. Called from several
    // threads at once.
    std::function<void(const std::string& fullPath)> kept;
    // Test seam: runs just before a file is checked for step.
    std::function<void(const std::string& fullPath, EraseStep step)> beforeStep;
    bool overwrite = false;
};
// What the listing saw of a file: the state packedState gives for it.
void ListedState(const FileEntry& entry, struct DirectoryItem& state);

void EraseFolder(const std::string& folder, const EraseRules& rules);

} // namespace corvane
