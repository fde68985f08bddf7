#pragma once

#include "storage/CoreEngine.h"
#include "storage/EngineJobs.h"
#include "storage/EnumFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane {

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
    void EraseSource(bool overwrite);
    void Fail(const std::string& fullPath) { failedFiles_.push_back(fullPath); }

    ProtectJob job_;
    FolderStats stats_;
    std::shared_ptr<FileList> list_;
    std::vector<std::string> failedFiles_;
    std::string dataLocation_;
    std::int32_t afterProtectAction_ = 1;
    bool containerCreated_ = false;
};

// Walks folder through directory handles, never following a link and never
// leaving the tree, removes each file mayErase allows, then each folder left
// empty that keepFolder does not name. With overwrite, a file's content is
// overwritten once and flushed before it goes. The folder itself stays.
struct EraseRules {
    // Whether the file at fullPath may go: it is in the container, unchanged.
    std::function<bool(const std::string& fullPath, const struct DirectoryItem& item)> mayErase;
    // Whether a folder must stay even when empty.
    std::function<bool(const std::string& fullPath)> keepFolder;
    bool overwrite = false;
};
void EraseFolder(const std::string& folder, const EraseRules& rules);

} // namespace corvane
