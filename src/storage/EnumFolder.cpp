#include "storage/EnumFolder.h"

#include "system/Directory.h"
#include "system/Path.h"

namespace corvane {
namespace {

void Enumerate(const DirectoryHandle& folder, const std::string& path, FileList& list, FolderStats& stats) {
    std::vector<DirectoryItem> items;
    // A folder that cannot be listed, or stops being listable half-way, gives
    // what was read; the protect engine keeps anything it did not pack.
    (void)folder.List(items);
    for (DirectoryItem& item : items) {
        // Another file system, or another place of this one, mounted here: it
        // is no part of the folder, and erasing it would destroy what lives
        // elsewhere.
        if (item.MountPoint) {
            continue;
        }
        if (item.Kind == ItemKind::Folder) {
            std::string childPath = path + item.Name + '/';
            list.push_back({item.Name, childPath, item.Attributes, 0, true, false, item.ModifiedNs, item.Device,
                            item.Inode, item.Permissions});
            ++stats.FolderCount;
            DirectoryHandle child;
            if (child.OpenChild(folder, item.Name) && child.OnSameMountAs(folder)) {
                Enumerate(child, childPath, list, stats);
            }
        } else if (item.Kind == ItemKind::File) {
            list.push_back({item.Name, path + item.Name, item.Attributes, item.Size, false, false, item.ModifiedNs,
                            item.Device, item.Inode, item.Permissions});
            ++stats.FileCount;
            stats.TotalBytes += item.Size;
        }
    }
}

} // namespace

void EnumerateFolder(const std::string& folder, FileList& list, FolderStats& stats) {
    // An empty path is no folder; taken as "/" it would walk every file system.
    DirectoryHandle root;
    if (folder.empty() || !root.Open(folder)) {
        return;
    }
    Enumerate(root, WithTrailingSeparator(folder), list, stats);
}

TEnumFolder::~TEnumFolder() {
    list_.reset();
    stats_ = {};
    startPath_.clear();
}

void TEnumFolder::SetStartPath(const std::string& path) {
    startPath_ = path.empty() ? path : WithTrailingSeparator(path);
}

void TEnumFolder::Execute() {
    const bool success = !startPath_.empty();
    if (success) {
        EnumerateFolder(startPath_, *list_, stats_);
    }
    if (OnDone) {
        Synchronize([this, success] { OnDone(success, stats_, list_); });
    }
}

} // namespace corvane
