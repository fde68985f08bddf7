#pragma once

#include "storage/Worker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

// One subfolder or file found under the folder being protected.
struct FileEntry {
    std::string Name;             // own name as listed
    std::string FullPath;         // listed folder + name; a folder's ends with "/"
    std::uint32_t Attributes = 0; // Windows attribute bits
    std::int64_t Size = 0;        // bytes; 0 for a folder
    bool IsFolder = false;
    bool Done = false;           // set once the entry is safely in the container
    std::int64_t ModifiedNs = 0; // last-write time when listed, to notice changes
    std::uint64_t Device = 0;    // with Inode, tells the listed file from a replacement
    std::uint64_t Inode = 0;
    std::uint32_t Permissions = 0; // mode bits 07777 when listed
};

using FileList = std::vector<FileEntry>;

struct FolderStats {
    std::int64_t FolderCount = 0;
    std::int64_t FileCount = 0;
    std::int64_t TotalBytes = 0;
};

// Walks a folder in pre-order: each folder's entry, then its contents, then its
// later siblings, in the order the file system lists them. Symbolic links are
// neither listed nor followed; fifos, sockets and devices are skipped too, as
// nothing could pack them, and so are mount points, as the walk never leaves
// the folder's own mount. A folder that cannot be listed contributes its own
// entry only. An empty path lists nothing.
void EnumerateFolder(const std::string& folder, FileList& list, FolderStats& stats);

// The enumeration as a worker: created suspended, OnDone raised once through
// the dispatcher with the stats and the list, then it frees itself.
class TEnumFolder : public TWorker {
public:
    using DoneHandler = std::function<void(bool success, const FolderStats& stats, std::shared_ptr<FileList> list)>;

    TEnumFolder() = default;
    ~TEnumFolder() override;

    // Stores the start path with a trailing separator. An empty path stays
    // empty, and the run then reports failure.
    void SetStartPath(const std::string& path);
    [[nodiscard]] const std::string& StartPath() const { return startPath_; }

    DoneHandler OnDone;

protected:
    void Execute() override;

private:
    std::string startPath_;
    std::shared_ptr<FileList> list_ = std::make_shared<FileList>();
    FolderStats stats_;
};

} // namespace corvane
