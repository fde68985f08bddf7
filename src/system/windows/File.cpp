#include "system/File.h"

#include "system/DirectRead.h"
#include "system/Directory.h"
#include "system/FileFaults.h"
#include "system/windows/Handles.h"
#include "system/windows/Native.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

namespace corvane {
namespace {

// Every file is shared for reading, writing and deleting, as a descriptor on
// Linux is: a file being read back can still be erased or renamed.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte that the advisory lock covers: far past any content, so that the
// lock, which Windows enforces on reads and writes of other handles, never
// stands in the way of the data.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::int64_t PositionOf(HANDLE handle) {
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    return ::SetFilePointerEx(handle, zero, &position, FILE_CURRENT) ? position.QuadPart : -1;
}

bool Injected(FileOp op, const std::string& path, int fd, std::size_t length) {
    return FaultHookActive() && InjectedAt(op, path, fd >= 0 ? PositionOf(HandleOf(fd)) : 0, length);
}

bool IsFolderHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SetBasic(HANDLE handle, const std::function<void(FILE_BASIC_INFO&)>& change) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    change(basic);
    if (::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        return true;
    }
    // A handle opened for reading only: a second one for the attributes.
    const HANDLE writer = ::ReOpenFile(handle, FILE_WRITE_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    if (writer == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = ::SetFileInformationByHandle(writer, FileBasicInfo, &basic, sizeof basic);
    ::CloseHandle(writer);
    return ok;
}

} // namespace

bool File::Open(const std::string& path, Mode mode, unsigned permissions, bool followLink) {
    (void)Close();
    DWORD access = GENERIC_READ;
    DWORD share = kShareAll;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    DWORD attributes = (permissions & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case Mode::Read:
    case Mode::ReadOwn:
        break;
    case Mode::ReadOwnDirect:
        flags |= FILE_FLAG_NO_BUFFERING;
        break;
    case Mode::ReadWrite:
        access |= GENERIC_WRITE;
        break;
    case Mode::CreateNew:
        access |= GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
    case Mode::CreateAlways:
        access |= GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case Mode::Folder:
        // Folders take no byte-range locks: the handle itself is the lock. It
        // holds the right to delete and lets no one else take it, so that no
        // other process can remove or rename the folder while it is open.
        access = DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
        break;
    }
    if (Injected(FileOp::Open, path, -1, 0)) {
        errno = lastError_ = EACCES;
        return false;
    }
    const std::wstring wide = SystemPath(path);
    const bool own = mode == Mode::ReadOwn || mode == Mode::ReadOwnDirect;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (own) {
        // A file read back is flushed first, through a handle that may write
        // it: only an administrator may flush a whole volume on Windows, so the
        // read-back flushes each of its files itself. A read-only file cannot
        // be opened so; its writer's own flush has to do.
        handle = ::CreateFileW(wide.c_str(), access | GENERIC_WRITE, share, nullptr, disposition, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE && !::FlushFileBuffers(handle)) {
            lastError_ = LastErrno();
            ::CloseHandle(handle);
            return false;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        handle = ::CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                               disposition == OPEN_EXISTING ? flags : flags | attributes, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        lastError_ = LastErrno();
        return false;
    }
    if (mode == Mode::CreateNew || mode == Mode::CreateAlways) {
        return Adopt(FdOf(handle), path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    int error = 0;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
        error = EINVAL;
    } else if (!followLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = ELOOP;
    } else if (mode == Mode::Folder) {
        error = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
    }
    if (error != 0) {
        ::CloseHandle(handle);
        errno = lastError_ = error;
        return false;
    }
    return Adopt(FdOf(handle), path);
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
    std::wstring wide = WideText(name);
    UNICODE_STRING text{};
    text.Buffer = wide.data();
    text.Length = text.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, HandleOf(folder.fd_), nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result = ::NtCreateFile(
        &handle, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &status, nullptr,
        (permissions & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, kShareAll, FILE_CREATE,
        FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (result < 0) {
        lastError_ = ErrnoOf(::RtlNtStatusToDosError(result));
        return false;
    }
    return Adopt(FdOf(handle), std::move(path));
}

bool File::WriteAll(const void* data, std::size_t length) {
    if (Injected(FileOp::Write, path_, fd_, length)) {
        errno = lastError_ = EIO;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const DWORD step = static_cast<DWORD>(std::min<std::size_t>(length, 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(HandleOf(fd_), p, step, &written, nullptr) || written == 0) {
            lastError_ = LastErrno();
            if (lastError_ == 0) {
                errno = lastError_ = EIO;
            }
            return false;
        }
        p += written;
        length -= written;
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
        const DWORD step = static_cast<DWORD>(std::min<std::size_t>(length, 1U << 30));
        DWORD read = 0;
        if (!::ReadFile(HandleOf(fd_), p, step, &read, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            (void)LastErrno();
            return -1;
        }
        if (read == 0) {
            break;
        }
        p += read;
        total += read;
        length -= read;
    }
    return total;
}

bool File::Seek(std::int64_t offset) {
    LARGE_INTEGER target{};
    target.QuadPart = offset;
    return offset >= 0 && ::SetFilePointerEx(HandleOf(fd_), target, nullptr, FILE_BEGIN);
}

std::int64_t File::Position() const {
    return PositionOf(HandleOf(fd_));
}

std::int64_t File::Size() const {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(HandleOf(fd_), &size) ? size.QuadPart : -1;
}

bool File::Status(FileStatus& status) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (fd_ < 0 || !::GetFileInformationByHandle(HandleOf(fd_), &info)) {
        return false;
    }
    status.IsRegular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    status.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status.ModifiedNs = NsOfFileTime((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                     info.ftLastWriteTime.dwLowDateTime);
    status.Device = info.dwVolumeSerialNumber;
    status.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    status.Mode = PermissionsOf(info.dwFileAttributes);
    status.Links = info.nNumberOfLinks;
    return true;
}

bool File::DirectStatus(DirectReadStatus& status) const {
    FILE_STANDARD_INFO standard{};
    if (fd_ < 0 || !::GetFileInformationByHandleEx(HandleOf(fd_), FileStandardInfo, &standard, sizeof standard)) {
        return false;
    }
    status.Size = standard.EndOfFile.QuadPart;
    status.Linked = !standard.DeletePending && standard.NumberOfLinks > 0;
    // Only a handle opened without buffering reads past the cache.
    IO_STATUS_BLOCK io{};
    ULONG modeInfo = 0;
    constexpr ULONG kNoIntermediateBuffering = 0x00000008;
    constexpr auto kFileModeInformation = static_cast<FILE_INFORMATION_CLASS>(16);
    status.PastCache =
        ::NtQueryInformationFile(HandleOf(fd_), &io, &modeInfo, sizeof modeInfo, kFileModeInformation) >= 0 &&
        (modeInfo & kNoIntermediateBuffering) != 0;
    return true;
}

bool File::ReadDirectly() {
    // Flushed through the writer's own handle before it is read back: see
    // Open.
    if (!::FlushFileBuffers(HandleOf(fd_))) {
        lastError_ = LastErrno();
        return false;
    }
    const HANDLE direct =
        ::ReOpenFile(HandleOf(fd_), GENERIC_READ, kShareAll, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_NO_BUFFERING);
    if (direct == INVALID_HANDLE_VALUE) {
        lastError_ = LastErrno();
        return false;
    }
    const std::int64_t position = Position();
    ::CloseHandle(HandleOf(std::exchange(fd_, FdOf(direct))));
    // A new handle starts at 0; reads by offset do not care, others do.
    return position <= 0 || Seek(position);
}

bool File::SetPermissions(std::uint32_t permissions) {
    return SetBasic(HandleOf(fd_), [permissions](FILE_BASIC_INFO& basic) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
        if ((permissions & 0200) == 0) {
            basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
        }
        if (basic.FileAttributes == 0) {
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
        basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    });
}

bool File::SetModifiedTime(std::int64_t modifiedNs) {
    return SetBasic(HandleOf(fd_), [modifiedNs](FILE_BASIC_INFO& basic) {
        // Zero leaves a time as it is; the attributes stay too.
        basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.ChangeTime.QuadPart = 0;
        basic.FileAttributes = 0;
        basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(FileTimeOfNs(modifiedNs));
    });
}

bool File::Truncate(std::int64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return ::SetFileInformationByHandle(HandleOf(fd_), FileEndOfFileInfo, &end, sizeof end);
}

bool File::Sync() {
    if (Injected(FileOp::Sync, path_, fd_, 0)) {
        errno = lastError_ = EIO;
        return false;
    }
    if (!::FlushFileBuffers(HandleOf(fd_))) {
        lastError_ = LastErrno();
        return false;
    }
    return true;
}

// The cache manager takes no advice per range: unbuffered handles do the work
// of these on Windows.
void File::DropCache() {}

void File::DropCache(std::int64_t, std::int64_t) {}

void File::AdviseSequential() {}

void File::Prefetch(std::int64_t, std::int64_t) {}

void File::StartWriteback(std::int64_t, std::int64_t) {}

bool File::Lock(bool exclusive) {
    if (IsFolderHandle(HandleOf(fd_))) {
        return true; // held since the open
    }
    OVERLAPPED where{};
    where.OffsetHigh = kLockOffsetHigh;
    return ::LockFileEx(HandleOf(fd_), exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &where);
}

bool File::LockWithin(bool exclusive, int timeoutMs) {
    if (IsFolderHandle(HandleOf(fd_))) {
        return true; // held since the open
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        OVERLAPPED where{};
        where.OffsetHigh = kLockOffsetHigh;
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (::LockFileEx(HandleOf(fd_), flags, 0, 1, 0, &where)) {
            return true;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION && ::GetLastError() != ERROR_IO_PENDING) {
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
    const bool ok = ::CloseHandle(HandleOf(std::exchange(fd_, -1)));
    path_.clear();
    return ok;
}

std::size_t OpenFileLimit() {
    // Windows sets no small limit on the handles of a process.
    return 16384;
}

void ReserveDescriptors(std::size_t) {}

bool IsNoSpaceError(int error) {
    return error == ENOSPC;
}

bool SyncDirectory(const std::string& path) {
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        (void)LastErrno();
        return false;
    }
    // NTFS journals its names and MoveFileEx writes through: a file system
    // that does not flush a folder by itself has nothing left to flush.
    const bool ok = ::FlushFileBuffers(handle) || ::GetLastError() == ERROR_INVALID_FUNCTION ||
                    ::GetLastError() == ERROR_ACCESS_DENIED;
    ::CloseHandle(handle);
    return ok;
}

} // namespace corvane
