/*
 * Lists folders and describes their items with statx, and changes files and folders either by path
 * or through open descriptors. Describe is where a statx record becomes a DirectoryItem: its kind,
 * size, time, ids, permission bits, attribute flags and whether it is a mount point.
 * DirectoryHandle holds a folder opened without following a final link, and its methods act on
 * names relative to that descriptor, so later steps reach the folder that was first opened.
 * ChildFile opens a regular file below such a handle, then checks whether it may be removed or
 * overwrites its bytes with zeros.
 */
#include "system/Directory.h"

#include "system/FileAttributes.h"
#include "system/Path.h"
#include "system/linux/TimeSpec.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvane {
namespace {

std::uint64_t DeviceOf(const struct statx& st) {
    return static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
}

bool IsMountRoot(const struct statx& st) {
    // The flag counts only where the mask shows that the kernel reports it; otherwise the answer
    // is false.
    return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// statx of name below dirfd, or of dirfd itself for an empty name. A link is
// not followed, and an automount point is not triggered.
bool StatAt(int dirfd, const char* name, struct statx& st) {
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    return ::statx(dirfd, name, flags, STATX_BASIC_STATS, &st) == 0;
}

// folderDevice is the device of the folder holding the item, 0 when unknown.
void Describe(const std::string& name, const struct statx& st, std::uint64_t folderDevice, DirectoryItem& item) {
    item.Name = name;
    item.Size = 0;
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    item.ModifiedNs = static_cast<std::int64_t>(st.stx_mtime.tv_sec) * 1'000'000'000 + st.stx_mtime.tv_nsec;
    item.Device = DeviceOf(st);
    item.Inode = static_cast<std::uint64_t>(st.stx_ino);
    item.Links = st.stx_nlink;
    item.Permissions = st.stx_mode & 07777;
    // A folder device of 0 turns off the device test, leaving only the kernel's mount-root mark,
    // as for StatItem and ChildFile.
    item.MountPoint = IsMountRoot(st) || (folderDevice != 0 && item.Device != folderDevice);
    std::uint32_t attributes = 0;
    // Links are tested first because they are not followed; only a regular file gets a size.
    if (S_ISLNK(st.stx_mode)) {
        item.Kind = ItemKind::Link;
        attributes |= kAttributeReparsePoint;
    } else if (S_ISDIR(st.stx_mode)) {
        item.Kind = ItemKind::Folder;
        attributes |= kAttributeDirectory;
    } else if (S_ISREG(st.stx_mode)) {
        item.Kind = ItemKind::File;
        item.Size = static_cast<std::int64_t>(st.stx_size);
        attributes |= kAttributeArchive;
    } else {
        item.Kind = ItemKind::Other;
    }
    if ((st.stx_mode & S_IWUSR) == 0) {
        attributes |= kAttributeReadOnly;
    }
    if (!name.empty() && name.front() == '.') {
        attributes |= kAttributeHidden;
    }
    item.Attributes = attributes;
}

std::uint64_t FolderDevice(int fd) {
    struct statx st {};
    // 0 when the folder cannot be described, which turns off the device comparison in Describe.
    return StatAt(fd, "", st) ? DeviceOf(st) : 0;
}

bool DescribeChild(int fd, const std::string& name, std::uint64_t folderDevice, DirectoryItem& item) {
    struct statx st {};
    if (!StatAt(fd, name.c_str(), st)) {
        return false;
    }
    Describe(name, st, folderDevice, item);
    return true;
}

// Lists the folder open at fd; fd itself stays open.
bool ListOpenFolder(int fd, std::vector<DirectoryItem>& items) {
    items.clear();
    const std::uint64_t folderDevice = FolderDevice(fd);
    // closedir closes the descriptor the DIR owns, so the DIR gets a duplicate and fd stays with
    // the caller.
    const int own = ::dup(fd);
    if (own < 0) {
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), ::closedir);
    if (!dir) {
        ::close(own);
        return false;
    }
    ::rewinddir(dir.get());
    for (;;) {
        // errno is cleared first so that a null entry can tell the end (errno 0, true) from a read
        // error (false, with items holding what was read).
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        DirectoryItem item;
        if (!DescribeChild(fd, name, folderDevice, item)) {
            continue; // gone since the listing read it
        }
        items.push_back(std::move(item));
    }
}

// Whether the file or folder open at fd carries any of the inode flags in mask;
// false where the file system keeps no such flags.
bool HasInodeFlags(int fd, int mask) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & mask) != 0;
}

} // namespace

bool ListDirectory(const std::string& folder, std::vector<DirectoryItem>& items) {
    items.clear();
    // Unlike DirectoryHandle::Open, this follows a link at the end of the path; items are cleared
    // even when the open fails.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ListOpenFolder(fd, items);
    ::close(fd);
    return ok;
}

bool StatItem(const std::string& path, DirectoryItem& item) {
    struct statx st {};
    if (path.empty() || !StatAt(AT_FDCWD, path.c_str(), st)) {
        return false;
    }
    // The item is named by the path's last component, and a final link is not followed.
    Describe(LastComponent(path), st, 0, item);
    return true;
}

bool MakeFolder(const std::string& path, unsigned permissions) {
    // The process umask still clears bits from permissions, and an existing path fails.
    return ::mkdir(path.c_str(), static_cast<mode_t>(permissions)) == 0;
}

bool MakeReadOnly(const std::string& path) {
    struct stat st {};
    // A link is refused because chmod would change its target.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        return false;
    }
    // Only the write bits go: 0644 becomes 0444, and 04755 becomes 04555.
    return ::chmod(path.c_str(), st.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetPermissions(const std::string& path, std::uint32_t permissions) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        return false;
    }
    return ::chmod(path.c_str(), static_cast<mode_t>(permissions & 07777)) == 0;
}

bool SetModifiedTime(const std::string& path, std::int64_t modifiedNs) {
    // UTIME_OMIT keeps the access time, so only the modification time is set, on the link itself
    // when path is one.
    const struct timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOfNs(modifiedNs)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SyncFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // syncfs flushes the whole file system that holds path, not just this file.
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

DirectoryHandle::~DirectoryHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool DirectoryHandle::Open(const std::string& path) {
    *this = DirectoryHandle{};
    // Assigning an empty handle first closes any earlier descriptor; O_NOFOLLOW makes a link in
    // the last place fail the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd_ >= 0;
}

bool DirectoryHandle::OpenChild(const DirectoryHandle& parent, const std::string& name) {
    *this = DirectoryHandle{};
    fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd_ >= 0;
}

bool DirectoryHandle::OnSameMountAs(const DirectoryHandle& parent) const {
    struct statx own {};
    struct statx above {};
    // Answers true when the folder is not a mount root and lies on the parent's device; a failed
    // statx of either folder answers false.
    return StatAt(fd_, "", own) && StatAt(parent.fd_, "", above) && !IsMountRoot(own) &&
           DeviceOf(own) == DeviceOf(above);
}

bool DirectoryHandle::List(std::vector<DirectoryItem>& items) const {
    return ListOpenFolder(fd_, items);
}

bool DirectoryHandle::StatChild(const std::string& name, DirectoryItem& item) const {
    // Passing the folder's device marks a child that lies on another device as a mount point.
    return DescribeChild(fd_, name, FolderDevice(fd_), item);
}

bool DirectoryHandle::RenameChild(const std::string& from, const std::string& to) const {
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // File systems without the no-replace flag: check, then rename.
    struct stat st {};
    // EEXIST from renameat2 means the target exists and gives false; only EINVAL leads to the
    // check.
    return errno == EINVAL && ::fstatat(fd_, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
           ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool DirectoryHandle::RemoveFile(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool DirectoryHandle::RemoveFolder(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

bool DirectoryHandle::FlushFileSystem() const {
    return ::syncfs(fd_) == 0;
}

ChildFile::~ChildFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ChildFile::Open(const DirectoryHandle& folder, const std::string& name) {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    // Without O_NONBLOCK a fifo put in the file's place would block the open
    // until some writer came.
    const int fd = ::openat(folder.fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Anything that is not a regular file is closed again and refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The name is kept for Status, which describes the open file even if the name now leads
    // elsewhere.
    name_ = name;
    return true;
}

bool ChildFile::Status(DirectoryItem& item) const {
    struct statx st {};
    if (fd_ < 0 || !StatAt(fd_, "", st)) {
        return false;
    }
    Describe(name_, st, 0, item);
    return true;
}

bool ChildFile::Removable(const DirectoryHandle& folder) const {
    // The kernel's own check: write bits, ACLs, a read-only mount and an
    // immutable folder all answer here.
    if (::faccessat(folder.fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    struct statvfs volume {};
    if (::fstatvfs(fd_, &volume) != 0 || (volume.f_flag & ST_RDONLY) != 0) {
        return false;
    }
    // Immutable or append-only flags on either the folder or the file forbid removal.
    if (HasInodeFlags(folder.fd_, FS_IMMUTABLE_FL | FS_APPEND_FL) ||
        HasInodeFlags(fd_, FS_IMMUTABLE_FL | FS_APPEND_FL)) {
        return false;
    }
    struct stat above {};
    struct stat own {};
    if (::fstat(folder.fd_, &above) != 0 || ::fstat(fd_, &own) != 0) {
        return false;
    }
    const uid_t user = ::geteuid();
    // In a folder with the sticky bit, only root, the file's owner or the folder's owner may
    // remove: with mode 1777 on a root-owned folder, a file of user 1000 is not removable by user
    // 1001.
    return (above.st_mode & S_ISVTX) == 0 || user == 0 || user == own.st_uid || user == above.st_uid;
}

bool ChildFile::Overwrite(const DirectoryHandle& folder, const std::string& name, DirectoryItem& after) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return false;
    }
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder.fd_, name.c_str(), flags);
    // When the open is refused and the owner lacks write permission, the write bit is lent through
    // the open file, the open is retried, and the mode is given back below.
    bool lent = false;
    if (fd < 0 && errno == EACCES && (st.st_mode & S_IWUSR) == 0 &&
        ::fchmod(fd_, (st.st_mode & 07777) | S_IWUSR) == 0) {
        lent = true;
        fd = ::openat(folder.fd_, name.c_str(), flags);
    }
    // The name may have been given to another file since this one was opened.
    struct stat target {};
    // The file reached by name must still be the one opened: the same device, inode and size.
    bool ok = fd >= 0 && ::fstat(fd, &target) == 0 && S_ISREG(target.st_mode) && target.st_dev == st.st_dev &&
              target.st_ino == st.st_ino && target.st_size == st.st_size;
    // Zeros go out in chunks of at most 1 MiB: a 2.5 MiB file takes writes at offsets 0, 1048576
    // and 2097152.
    std::vector<unsigned char> zeros(ok ? static_cast<std::size_t>(std::min<off_t>(st.st_size, 1 << 20)) : 0);
    for (off_t done = 0; ok && done < st.st_size;) {
        const std::size_t step = static_cast<std::size_t>(std::min<off_t>(st.st_size - done, zeros.size()));
        const ssize_t n = ::pwrite(fd, zeros.data(), step, done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes, or an error other than EINTR, ends with false; a short write only
        // advances done.
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (lent) {
        // The mode is given back even after a failed write, and failing to give it back fails the
        // call.
        ok = ::fchmod(fd_, st.st_mode & 07777) == 0 && ok;
    }
    struct statx written {};
    ok = ok && StatAt(fd, "", written);
    if (ok) {
        // after describes the file as written, under name, and is left untouched on failure; an
        // empty file is described without any write.
        Describe(name, written, 0, after);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

} // namespace corvane
