#include "system/PartialItem.h"

#include "system/Directory.h"
#include "system/File.h"
#include "system/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

constexpr std::string_view kPartialPrefix = ".corvane-partial-";
constexpr std::size_t kRandomDigits = 16;
// A clash of 64 random bits, or a sweep that takes a new item for a stale one
// before it is locked, is rare; more than a few in a row means something else
// is wrong.
constexpr int kAttempts = 8;

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool RandomName(std::string& name) {
    unsigned char bytes[kRandomDigits / 2];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return false;
    }
    name = kPartialPrefix;
    for (const unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        name += digits;
    }
    return true;
}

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
// the folder open at lockFd.
void RemoveTree(const DirectoryHandle& parent, const std::string& parentPath, const std::string& name, int lockFd) {
    struct stat own {};
    const std::string path = JoinPath(parentPath, name);
    DirectoryHandle root;
    DirectoryItem self;
    if (::fstat(lockFd, &own) != 0 || IsMountRoot(path) || !root.OpenChild(parent, name) ||
        !root.StatChild(".", self) || self.Device != own.st_dev || self.Inode != own.st_ino) {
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

bool IsPartialName(std::string_view name) {
    if (!name.starts_with(kPartialPrefix) || name.size() != kPartialPrefix.size() + kRandomDigits) {
        return false;
    }
    for (const char c : name.substr(kPartialPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

PartialItem::~PartialItem() {
    Discard();
}

void PartialItem::Release() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

bool PartialItem::CreateFile(const std::string& folder, unsigned permissions, File& file) {
    Discard();
    folder_ = folder;
    isFolder_ = false;
    committed_ = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name;
        if (!RandomName(name)) {
            error_ = errno;
            return false;
        }
        const std::string path = JoinPath(folder, name);
        if (!file.Open(path, File::Mode::CreateNew, permissions)) {
            error_ = file.LastError();
            if (error_ == EEXIST) {
                continue;
            }
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        FileStatus created;
        struct stat locked {};
        // A sweep may have taken the new file for a stale one before it was
        // locked: then it is gone, or about to go.
        if (fd >= 0 && TakeLock(fd) && SameItem(fd, path) && file.Status(created) && ::fstat(fd, &locked) == 0 &&
            created.Device == locked.st_dev && created.Inode == locked.st_ino) {
            name_ = name;
            path_ = path;
            lockFd_ = fd;
            return true;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        (void)file.Close();
    }
    error_ = EEXIST;
    return false;
}

bool PartialItem::CreateFolder(const std::string& folder, unsigned permissions) {
    Discard();
    folder_ = folder;
    isFolder_ = true;
    committed_ = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name;
        if (!RandomName(name)) {
            error_ = errno;
            return false;
        }
        const std::string path = JoinPath(folder, name);
        if (::mkdir(path.c_str(), static_cast<mode_t>(permissions)) != 0) {
            error_ = errno;
            if (error_ == EEXIST) {
                continue;
            }
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || !TakeLock(fd) || !SameItem(fd, path)) {
            if (fd >= 0) {
                ::close(fd);
            }
            continue;
        }
        name_ = name;
        path_ = path;
        lockFd_ = fd;
        // The umask must not decide who may look inside.
        if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
            error_ = errno;
            Discard();
            return false;
        }
        return true;
    }
    error_ = EEXIST;
    return false;
}

CommitResult PartialItem::Commit(const std::string& finalName) {
    if (lockFd_ < 0 || committed_) {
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
    if (lockFd_ >= 0 && !committed_) {
        if (!isFolder_) {
            if (SameItem(lockFd_, path_)) {
                (void)::unlink(path_.c_str());
            }
        } else {
            std::string canonical;
            DirectoryHandle parent;
            if (CanonicalPath(folder_, canonical) && parent.Open(canonical)) {
                RemoveTree(parent, canonical, name_, lockFd_);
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
                RemoveTree(handle, canonical, item.Name, fd);
            } else {
                (void)handle.RemoveFile(item.Name);
            }
        }
        ::close(fd);
    }
}

} // namespace corvane
