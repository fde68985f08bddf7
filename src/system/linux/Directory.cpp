#include "system/Directory.h"

#include "system/FileAttributes.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvane {
namespace {

void Describe(const std::string& name, const struct stat& st, DirectoryItem& item) {
    item.Name = name;
    item.Size = 0;
    item.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    item.Device = static_cast<std::uint64_t>(st.st_dev);
    item.Inode = static_cast<std::uint64_t>(st.st_ino);
    std::uint32_t attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        item.Kind = ItemKind::Link;
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (S_ISDIR(st.st_mode)) {
        item.Kind = ItemKind::Folder;
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        item.Kind = ItemKind::File;
        item.Size = static_cast<std::int64_t>(st.st_size);
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    } else {
        item.Kind = ItemKind::Other;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name.front() == '.') {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    item.Attributes = attributes;
}

std::string OwnName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lists the folder open at fd; fd itself stays open.
bool ListOpenFolder(int fd, std::vector<DirectoryItem>& items) {
    items.clear();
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
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone since the listing read it
        }
        DirectoryItem item;
        Describe(name, st, item);
        items.push_back(std::move(item));
    }
}

} // namespace

bool ListDirectory(const std::string& folder, std::vector<DirectoryItem>& items) {
    items.clear();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ListOpenFolder(fd, items);
    ::close(fd);
    return ok;
}

bool StatItem(const std::string& path, DirectoryItem& item) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    Describe(OwnName(path), st, item);
    return true;
}

bool MakeFolder(const std::string& path, unsigned permissions) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(permissions)) == 0;
}

bool MakeReadOnly(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        return false;
    }
    return ::chmod(path.c_str(), st.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SyncFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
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
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd_ >= 0;
}

bool DirectoryHandle::OpenChild(const DirectoryHandle& parent, const std::string& name) {
    *this = DirectoryHandle{};
    fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd_ >= 0;
}

bool DirectoryHandle::List(std::vector<DirectoryItem>& items) const {
    return ListOpenFolder(fd_, items);
}

bool DirectoryHandle::StatChild(const std::string& name, DirectoryItem& item) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    Describe(name, st, item);
    return true;
}

bool DirectoryHandle::RenameChild(const std::string& from, const std::string& to) const {
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // File systems without the no-replace flag: check, then rename.
    struct stat st {};
    return errno == EINVAL && ::fstatat(fd_, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
           ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool DirectoryHandle::RemoveFile(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool DirectoryHandle::RemoveFolder(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

bool DirectoryHandle::MakeWritable(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return (st.st_mode & S_IWUSR) != 0 || ::fchmodat(fd_, name.c_str(), (st.st_mode & 07777) | S_IWUSR, 0) == 0;
}

bool DirectoryHandle::OverwriteChild(const std::string& name) const {
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::vector<unsigned char> zeros(ok ? std::min<off_t>(st.st_size, 1 << 20) : 0);
    for (off_t done = 0; ok && done < st.st_size;) {
        const std::size_t step = static_cast<std::size_t>(std::min<off_t>(st.st_size - done, zeros.size()));
        const ssize_t n = ::pwrite(fd, zeros.data(), step, done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ::close(fd);
    return ok;
}

bool DirectoryHandle::FlushFileSystem() const {
    return ::syncfs(fd_) == 0;
}

} // namespace corvane
