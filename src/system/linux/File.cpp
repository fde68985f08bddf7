#include "system/File.h"

#include "system/DirectRead.h"
#include "system/Directory.h"
#include "system/FileFaults.h"
#include "system/linux/TimeSpec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace corvane {
namespace {

// An open that a signal cut short is tried again.
int OpenAt(int folder, const std::string& path, int flags, unsigned permissions) {
    int fd;
    do {
        fd = ::openat(folder, path.c_str(), flags, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool Injected(FileOp op, const std::string& path, int fd, std::size_t length) {
    return FaultHookActive() && InjectedAt(op, path, fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : 0, length);
}

} // namespace

bool File::Open(const std::string& path, Mode mode, unsigned permissions, bool followLink) {
    (void)Close();
    int flags = O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    switch (mode) {
    case Mode::Read:
    case Mode::ReadOwn:
        flags |= O_RDONLY;
        break;
    case Mode::ReadOwnDirect:
        flags |= O_RDONLY | O_DIRECT;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case Mode::CreateAlways:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case Mode::Folder:
        flags |= O_RDONLY | O_DIRECTORY;
        break;
    }
    if (Injected(FileOp::Open, path, -1, 0)) {
        errno = lastError_ = EACCES;
        return false;
    }
    // Opened without blocking, so that a fifo or a device in the file's place
    // cannot hold the open until a writer comes; only a regular file is kept.
    // An exclusive create never opens one.
    if (mode != Mode::CreateNew) {
        flags |= O_NONBLOCK;
    }
    // Reading back one's own file is no access of the user's: a new atime
    // would dirty every proven inode again, to be written once more. Only the
    // owner may ask that; anyone else reads as usual.
    const bool own = mode == Mode::ReadOwn || mode == Mode::ReadOwnDirect;
    int fd = OpenAt(AT_FDCWD, path, flags | O_NOCTTY | (own ? O_NOATIME : 0), permissions);
    if (fd < 0 && own && errno == EPERM) {
        fd = OpenAt(AT_FDCWD, path, flags | O_NOCTTY, permissions);
    }
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    // A new file is a regular one. A read of one's own is not checked: a
    // regular file's reads ignore O_NONBLOCK, and anything else in its place
    // reads back wrong instead of holding the reader.
    if (mode == Mode::CreateNew || own) {
        return Adopt(fd, path);
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    const bool wanted = statted && (mode == Mode::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    const int status = wanted ? ::fcntl(fd, F_GETFL) : -1;
    if (!wanted || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = !statted || wanted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = lastError_ = error;
        return false;
    }
    return Adopt(fd, path);
}

bool File::Adopt(int fd, std::string path) {
    fd_ = fd;
    lastError_ = 0;
    path_ = std::move(path);
    return true;
}

bool File::CreateIn(const DirectoryHandle& folder, const std::string& name, std::string path, unsigned permissions) {
    (void)Close();
    if (Injected(FileOp::Open, path, -1, 0)) {
        errno = lastError_ = EACCES;
        return false;
    }
    const int fd = OpenAt(folder.fd_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, permissions);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    return Adopt(fd, std::move(path));
}

bool File::WriteAll(const void* data, std::size_t length) {
    if (Injected(FileOp::Write, path_, fd_, length)) {
        errno = lastError_ = EIO;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            lastError_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t File::Read(void* data, std::size_t length) {
    if (Injected(FileOp::Read, path_, fd_, length)) {
        errno = EIO;
        return -1;
    }
    auto* p = static_cast<char*>(data);
    std::int64_t total = 0;
    while (length > 0) {
        const ssize_t n = ::read(fd_, p, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        p += n;
        total += n;
        length -= static_cast<std::size_t>(n);
    }
    return total;
}

bool File::Seek(std::int64_t offset) {
    return ::lseek(fd_, offset, SEEK_SET) == offset;
}

std::int64_t File::Position() const {
    return ::lseek(fd_, 0, SEEK_CUR);
}

std::int64_t File::Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool File::Status(FileStatus& status) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return false;
    }
    status.IsRegular = S_ISREG(st.st_mode);
    status.Size = static_cast<std::int64_t>(st.st_size);
    status.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    status.Device = static_cast<std::uint64_t>(st.st_dev);
    status.Inode = static_cast<std::uint64_t>(st.st_ino);
    status.Mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.Links = static_cast<std::uint64_t>(st.st_nlink);
    return true;
}

bool File::DirectStatus(DirectReadStatus& status) const {
    struct statx result {};
    // One call for all: this is asked of every small file read back.
    constexpr unsigned kWanted = STATX_SIZE | STATX_NLINK | STATX_DIOALIGN;
    if (::statx(fd_, "", AT_EMPTY_PATH, kWanted, &result) == 0 &&
        (result.stx_mask & (STATX_SIZE | STATX_NLINK)) == (STATX_SIZE | STATX_NLINK)) {
        status.Size = static_cast<std::int64_t>(result.stx_size);
        status.Linked = result.stx_nlink > 0;
        // An alignment of 0 is the file system's word that it reads this file
        // through its cache (on ext4: journalled data, inline data, some
        // encryption); older kernels do not answer at all.
        const auto divides = [](std::uint32_t align) { return align != 0 && kDirectReadAlign % align == 0; };
        status.PastCache = (result.stx_mask & STATX_DIOALIGN) != 0 && divides(result.stx_dio_offset_align) &&
                           divides(result.stx_dio_mem_align);
        return true;
    }
    FileStatus plain;
    if (!Status(plain)) {
        return false;
    }
    status.Size = plain.Size;
    status.Linked = plain.Links > 0;
    status.PastCache = false;
    return true;
}

bool File::ReadDirectly() {
    // Set outright, not added to the flags read first: a system call less for
    // each of many small files.
    if (::fcntl(fd_, F_SETFL, O_DIRECT | O_NOATIME) == 0 || (errno == EPERM && ::fcntl(fd_, F_SETFL, O_DIRECT) == 0)) {
        return true;
    }
    lastError_ = errno;
    return false;
}

bool File::SetPermissions(std::uint32_t permissions) {
    return ::fchmod(fd_, static_cast<mode_t>(permissions & 07777)) == 0;
}

bool File::SetModifiedTime(std::int64_t modifiedNs) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOfNs(modifiedNs)};
    return ::futimens(fd_, times) == 0;
}

bool File::Truncate(std::int64_t length) {
    return ::ftruncate(fd_, length) == 0;
}

bool File::Sync() {
    if (Injected(FileOp::Sync, path_, fd_, 0)) {
        errno = lastError_ = EIO;
        return false;
    }
    if (::fsync(fd_) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

void File::DropCache() {
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

void File::DropCache(std::int64_t offset, std::int64_t length) {
    (void)::posix_fadvise(fd_, offset, length, POSIX_FADV_DONTNEED);
}

void File::AdviseSequential() {
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::Prefetch(std::int64_t offset, std::int64_t length) {
    (void)::posix_fadvise(fd_, offset, length, POSIX_FADV_WILLNEED);
}

void File::StartWriteback(std::int64_t offset, std::int64_t length) {
    (void)::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
}

bool File::Lock(bool exclusive) {
    int rc;
    do {
        rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool File::LockWithin(bool exclusive, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool File::Close() {
    if (fd_ < 0) {
        return true;
    }
    // Linux releases the descriptor even when close reports an error, so it is
    // never retried.
    const int rc = ::close(std::exchange(fd_, -1));
    path_.clear();
    return rc == 0;
}

std::size_t OpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::size_t>::max()
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

void ReserveDescriptors(std::size_t count) {
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0) {
        return;
    }
    const int high =
        ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max())));
    if (high >= 0) {
        ::close(high);
    }
    ::close(any);
}

bool IsNoSpaceError(int error) {
    return error == ENOSPC || error == EDQUOT;
}

bool SyncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace corvane
