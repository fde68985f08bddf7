#include "storage/EnumFolder.h"

#include "system/Directory.h"

namespace corvane {
namespace {

std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

void Enumerate(const std::string& folder, FileList& list, FolderStats& stats) {
    std::vector<DirectoryItem> items;
    // A folder that cannot be listed, or stops being listable half-way, gives
    // what was read; the protect engine keeps anything it did not pack.
    (void)ListDirectory(folder, items);
    for (DirectoryItem& item : items) {
        if (item.Kind == ItemKind::Folder) {
            std::string path = folder + item.Name + '/';
            list.push_back(
                {item.Name, path, item.Attributes, 0, true, false, item.ModifiedNs, item.Device, item.Inode});
            ++stats.FolderCount;
            Enumerate(path, list, stats);
        } else if (item.Kind == ItemKind::File) {
            list.push_back({item.Name, folder + item.Name, item.Attributes, item.Size, false, false, item.ModifiedNs,
                            item.Device, item.Inode});
            ++stats.FileCount;
            stats.TotalBytes += item.Size;
        }
    }
}

} // namespace

void EnumerateFolder(const std::string& folder, FileList& list, FolderStats& stats) {
    Enumerate(WithSeparator(folder), list, stats);
}

TEnumFolder::~TEnumFolder() {
    list_.reset();
    stats_ = {};
    startPath_.clear();
}

void TEnumFolder::SetStartPath(const std::string& path) {
    startPath_ = WithSeparator(path);
}

void TEnumFolder::Execute() {
    EnumerateFolder(startPath_, *list_, stats_);
    if (OnDone) {
        Synchronize([this] { OnDone(true, stats_, list_); });
    }
}

} // namespace corvane
