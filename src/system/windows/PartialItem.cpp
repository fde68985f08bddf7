#include "system/PartialItem.h"

#include "crypto/Cipher.h"
#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/windows/Handles.h"
#include "system/windows/Native.h"
#include "system/windows/NtOpen.h"

#include <cerrno>
#include <cstdio>
#include <vector>
#include <windows.h>

namespace corvane {
namespace {

// Folders take no byte-range locks on Windows (and under Wine the attempt
// fails): a temporary folder is locked by a handle that holds the right to
// delete it and shares that right with no one, so that a sweep, which asks for
// the same right, cannot open it while its operation lives. A temporary file
// is locked as any file is.

HANDLE OpenFolderHandle(const std::string& path) {
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(),
                                        FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Removes what folder holds, depth first, through directory handles: a
// reparse point is removed as a link, never entered, and a folder on another
// volume is left whole.
void RemoveContents(const DirectoryHandle& folder, std::uint64_t device) {
    std::vector<DirectoryItem> items;
    if (!folder.List(items)) {
        return;
    }
    for (const DirectoryItem& item : items) {
        if (item.Kind != ItemKind::Folder) {
            (void)folder.RemoveFile(item.Name);
            continue;
        }
        if (item.Device != device) {
            continue;
        }
        DirectoryHandle child;
        if (child.OpenChild(folder, item.Name)) {
            RemoveContents(child, device);
        }
        (void)folder.RemoveFolder(item.Name); // fails while anything is left inside
    }
}

// Empties the folder name of parent, provided it is still the folder with that
// volume and file id; false when it is not.
bool EmptyTree(const DirectoryHandle& parent, const std::string& name, std::uint64_t device, std::uint64_t inode) {
    DirectoryHandle root;
    DirectoryItem self;
    if (!root.OpenChild(parent, name) || !root.StatChild(".", self) || self.Device != device || self.Inode != inode) {
        return false;
    }
    RemoveContents(root, device);
    return true;
}

} // namespace

bool PartialItem::CreateFolder(const std::string& folder, unsigned permissions) {
    (void)permissions; // Windows keeps no mode bits for a folder
    return CreateItem(
        folder, true, [&](const std::string& path) { return MakeFolder(path) ? 0 : errno; },
        [&](const std::string& path) {
            FileStatus locked;
            if (lock_.Open(path, File::Mode::Folder) && SameItem(lock_, path) && lock_.Status(locked) &&
                !locked.IsRegular) {
                return true;
            }
            // Not ours to lock: a sweep holds it and removes it, or will.
            (void)RemoveEmptyFolder(path);
            return false;
        });
}

CommitResult PartialItem::Commit(const std::string& finalName) {
    if (!lock_.IsOpen() || committed_) {
        error_ = EINVAL;
        return CommitResult::Failed;
    }
    const std::string finalPath = JoinPath(folder_, finalName);
    bool moved = false;
    HANDLE parent = nullptr;
    if (isFolder_) {
        // Through the lock itself: no other handle may rename the folder.
        parent = OpenFolderHandle(folder_);
        moved = parent != nullptr && RenameOpenItem(HandleOf(lock_.fd_), parent, finalName);
    } else {
        moved = ::MoveFileExW(SystemPath(path_).c_str(), SystemPath(finalPath).c_str(), MOVEFILE_WRITE_THROUGH) ||
                (LastErrno(), false);
    }
    if (!moved) {
        error_ = errno;
        if (parent != nullptr) {
            ::CloseHandle(parent);
        }
        return error_ == EEXIST ? CommitResult::Exists : CommitResult::Failed;
    }
    const bool flushed = SyncDirectory(folder_);
    if (!flushed) {
        error_ = errno != 0 ? errno : EIO;
        // Not known to be on the device under its name: back to the temporary
        // name, to be removed as if never committed.
        const bool back = isFolder_ ? RenameOpenItem(HandleOf(lock_.fd_), parent, name_)
                                    : ::MoveFileExW(SystemPath(finalPath).c_str(), SystemPath(path_).c_str(), 0);
        if (back) {
            if (parent != nullptr) {
                ::CloseHandle(parent);
            }
            return CommitResult::Failed;
        }
    }
    if (parent != nullptr) {
        ::CloseHandle(parent);
    }
    committed_ = true;
    path_ = finalPath;
    Release();
    return flushed ? CommitResult::Committed : CommitResult::Failed;
}

void PartialItem::Discard() {
    FileStatus own;
    if (lock_.IsOpen() && !committed_ && lock_.Status(own)) {
        if (!isFolder_) {
            if (SameItem(lock_, path_)) {
                (void)RemoveFile(path_);
            }
        } else {
            DirectoryHandle parent;
            if (parent.Open(folder_) && EmptyTree(parent, name_, own.Device, own.Inode)) {
                // The lock's own handle is the only one that may delete it.
                FILE_DISPOSITION_INFO disposition{};
                disposition.DeleteFile = TRUE;
                (void)::SetFileInformationByHandle(HandleOf(lock_.fd_), FileDispositionInfo, &disposition,
                                                   sizeof disposition);
            }
        }
    }
    Release();
    path_.clear();
    name_.clear();
}

void SweepPartialItems(const std::string& folder) {
    std::string canonical;
    DirectoryHandle handle;
    std::vector<DirectoryItem> items;
    if (!CanonicalPath(folder, canonical) || !handle.Open(canonical) || !handle.List(items)) {
        return;
    }
    for (const DirectoryItem& item : items) {
        if (!IsPartialName(item.Name) || (item.Kind != ItemKind::File && item.Kind != ItemKind::Folder)) {
            continue;
        }
        const std::string path = JoinPath(canonical, item.Name);
        File probe;
        if (item.Kind == ItemKind::Folder) {
            // Opens only while no operation holds the folder.
            if (probe.Open(path, File::Mode::Folder) && SameItem(probe, path) &&
                EmptyTree(handle, item.Name, item.Device, item.Inode)) {
                (void)probe.Close();
                (void)handle.RemoveFolder(item.Name);
            }
            continue;
        }
        // A lock that is held belongs to an operation still at work.
        if (probe.Open(path, File::Mode::Read) && probe.LockWithin(true, 0) && SameItem(probe, path)) {
            (void)probe.Close();
            (void)handle.RemoveFile(item.Name);
        }
    }
}

} // namespace corvane
