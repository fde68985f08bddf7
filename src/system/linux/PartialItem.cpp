#include "system/PartialItem.h"

#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/Path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

bool TakeLock(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// True when path itself (not what a link points to) is the item open at fd.
bool SameItem(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Gives the folder at path, which must be the one described by own, exactly
// permissions.
bool SetPermissions(const std::string& path, const FileStatus& own, unsigned permissions) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_dev == own.Device && st.st_ino == own.Inode;
    if (!ok) {
        errno = ESTALE;
    }
    ok = ok && ::fchmod(fd, static_cast<mode_t>(permissions)) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

// A folder some other file system (or another view of this one) is mounted on.
bool IsMountRoot(const std::string& path) {
    struct statx info {};
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 &&
           (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Removes what folder holds, depth first, through directory handles: a link is
// removed as a link, and a folder on another file system is left whole.
void RemoveContents(const DirectoryHandle& folder, const std::string& path, std::uint64_t device) {
    std::vector<DirectoryItem> items;
    if (!folder.List(items)) {
        return;
    }
    for (const DirectoryItem& item : items) {
        if (item.Kind != ItemKind::Folder) {
            (void)folder.RemoveFile(item.Name);
            continue;
        }
        const std::string childPath = JoinPath(path, item.Name);
        if (item.Device != device || IsMountRoot(childPath)) {
            continue;
        }
        DirectoryHandle child;
        if (child.OpenChild(folder, item.Name)) {
            RemoveContents(child, childPath, device);
        }
        (void)folder.RemoveFolder(item.Name); // fails while anything is left inside
    }
}

// Removes the folder name of parent with everything in it, provided it is still
// the folder with that device and inode.
void RemoveTree(const DirectoryHandle& parent, const std::string& parentPath, const std::string& name,
                std::uint64_t device, std::uint64_t inode) {
    const std::string path = JoinPath(parentPath, name);
    DirectoryHandle root;
    DirectoryItem self;
    if (IsMountRoot(path) || !root.OpenChild(parent, name) || !root.StatChild(".", self) || self.Device != device ||
        self.Inode != inode) {
        return;
    }
    RemoveContents(root, path, self.Device);
    (void)parent.RemoveFolder(name);
}

// Renames from to to unless to exists; errno tells why not.
bool MoveNoReplace(const std::string& from, const std::string& to, bool folder) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without the no-replace flag: a hard link never replaces;
    // otherwise check, then rename.
    if (!folder) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            (void)::unlink(from.c_str());
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
    }
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool PartialItem::CreateFolder(const std::string& folder, unsigned permissions) {
    FileStatus locked;
    if (!CreateItem(
            folder, true,
            [&](const std::string& path) {
                return ::mkdir(path.c_str(), static_cast<mode_t>(permissions)) == 0 ? 0 : errno;
            },
            [&](const std::string& path) {
                return lock_.Open(path, File::Mode::Folder) && lock_.LockWithin(true, 0) && SameItem(lock_, path) &&
                       lock_.Status(locked) && !locked.IsRegular;
            })) {
        return false;
    }
    // The umask must not decide who may look inside.
    if (!SetPermissions(path_, locked, permissions)) {
        error_ = errno;
        Discard();
        return false;
    }
    return true;
}

CommitResult PartialItem::Commit(const std::string& finalName) {
    if (!lock_.IsOpen() || committed_) {
        error_ = EINVAL;
        return CommitResult::Failed;
    }
    const std::string finalPath = JoinPath(folder_, finalName);
    if (!MoveNoReplace(path_, finalPath, isFolder_)) {
        error_ = errno;
        return error_ == EEXIST ? CommitResult::Exists : CommitResult::Failed;
    }
    const bool flushed = SyncDirectory(folder_);
    if (!flushed) {
        error_ = errno != 0 ? errno : EIO;
        // Not known to be on the device under its name: back to the temporary
        // name, to be removed as if never committed.
        if (MoveNoReplace(finalPath, path_, isFolder_)) {
            return CommitResult::Failed;
        }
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
                (void)::unlink(path_.c_str());
            }
        } else {
            std::string canonical;
            DirectoryHandle parent;
            if (CanonicalPath(folder_, canonical) && parent.Open(canonical)) {
                RemoveTree(parent, canonical, name_, own.Device, own.Inode);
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
        const int flags =
            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (item.Kind == ItemKind::Folder ? O_DIRECTORY : 0);
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0) {
            continue;
        }
        // A lock that is held belongs to an operation still at work.
        if (TakeLock(fd) && SameItem(fd, path)) {
            if (item.Kind == ItemKind::Folder) {
                RemoveTree(handle, canonical, item.Name, item.Device, item.Inode);
            } else {
                (void)handle.RemoveFile(item.Name);
            }
        }
        ::close(fd);
    }
}

} // namespace corvane
