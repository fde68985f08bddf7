/*
 * Lists, describes and changes folders and their items on Windows, filling DirectoryItem records
 * from Win32 file information. The free functions take a path and open a fresh handle for each
 * call. DirectoryHandle keeps one folder open and reaches its children through OpenRelative on
 * that handle, so each name is looked up inside the folder already held. ChildFile holds a file
 * opened inside such a folder; Removable and Overwrite take that folder again and compare volume
 * serial and file index to make sure the name still leads to the same file. Opening a folder, by
 * path or as a child, refuses reparse points, and listings report them as links.
 */
#include "system/Directory.h"

#include "system/FileAttributes.h"
#include "system/Path.h"
#include "system/windows/Handles.h"
#include "system/windows/Native.h"
#include "system/windows/NtOpen.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

namespace corvane {
namespace {

// Items are opened shareable for reading, writing and deleting, so holding a folder or reading
// attributes does not keep other handles from renaming or removing them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Enough rights to list a folder, read its attributes and traverse it; no write or delete right is
// requested.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE;

// Joins two 32-bit halves into one value, e.g. high 1 and low 5 give 0x100000005.
std::uint64_t Join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// Reparse points (symbolic links, junctions, mount points) are reported as
// links and never entered, as a symbolic link is on Linux.
void Describe(const std::string& name, std::uint32_t attributes, std::int64_t size, std::int64_t modifiedNs,
              std::uint64_t device, std::uint64_t inode, std::uint64_t links, DirectoryItem& item) {
    item.Name = name;
    item.Attributes = attributes;
    item.ModifiedNs = modifiedNs;
    item.Device = device;
    item.Inode = inode;
    item.Links = links;
    // No item described here is ever marked as a mount point.
    item.MountPoint = false;
    item.Permissions = PermissionsOf(attributes);
    // Size stays 0 for folders and links; only a plain file reports its length.
    item.Size = 0;
    // The reparse bit is tested first, so a junction, which also carries the directory attribute,
    // is reported as Link and not as Folder.
    if ((attributes & kAttributeReparsePoint) != 0) {
        item.Kind = ItemKind::Link;
    } else if ((attributes & kAttributeDirectory) != 0) {
        item.Kind = ItemKind::Folder;
    } else {
        item.Kind = ItemKind::File;
        item.Size = size;
    }
}

// Returns false without touching item when the handle cannot be queried.
bool DescribeHandle(HANDLE handle, const std::string& name, DirectoryItem& item) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        (void)LastErrno();
        return false;
    }
    // The name comes from the caller and not from the handle, so StatChild(".") reports ".".
    Describe(name, info.dwFileAttributes, static_cast<std::int64_t>(Join(info.nFileSizeHigh, info.nFileSizeLow)),
             NsOfFileTime(Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
             info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow), info.nNumberOfLinks, item);
    return true;
}

// Returns 0 when the query fails; OnSameMountAs treats 0 as unknown and never as a match.
std::uint64_t VolumeOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) ? info.dwVolumeSerialNumber : 0;
}

// Lists the folder open at handle through the handle itself.
bool ListOpenFolder(HANDLE handle, std::vector<DirectoryItem>& items) {
    items.clear();
    // The volume serial is read once for the whole listing, because the entries carry no volume of
    // their own.
    const std::uint64_t device = VolumeOf(handle);
    // A 64 KiB buffer takes as many entries as fit in one call, and the outer loop calls again
    // until ERROR_NO_MORE_FILES.
    std::vector<unsigned char> buffer(64 * 1024);
    // The first call uses the restart class, so the listing starts at the first entry even on a
    // handle that was listed before. Later calls continue from where the last one stopped.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(handle, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_NO_MORE_FILES) {
                return true;
            }
            (void)ErrnoOf(error);
            return false;
        }
        kind = FileIdBothDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            // FileNameLength counts bytes and has no terminator: 10 bytes make a 5-character name.
            const std::wstring wide(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (wide != L"." && wide != L"..") {
                DirectoryItem item;
                Describe(Utf8Text(wide), entry->FileAttributes, entry->EndOfFile.QuadPart,
                         NsOfFileTime(static_cast<std::uint64_t>(entry->LastWriteTime.QuadPart)), device,
                         static_cast<std::uint64_t>(entry->FileId.QuadPart), 1, item);
                items.push_back(std::move(item));
            }
            // A NextEntryOffset of 0 marks the last entry in this buffer.
            if (entry->NextEntryOffset == 0) {
                break;
            }
            offset += entry->NextEntryOffset;
        }
    }
}

// FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, and FILE_FLAG_OPEN_REPARSE_POINT
// opens a link itself instead of its target. A file or a reparse point is closed again and gives
// nullptr with errno ENOTDIR.
HANDLE OpenFolderPath(const std::string& path) {
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        (void)LastErrno();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        errno = ENOTDIR;
        return nullptr;
    }
    return handle;
}

// The attributes of the item at path itself, or INVALID_FILE_ATTRIBUTES.
DWORD OwnAttributes(const std::string& path) {
    // An empty path gives INVALID_FILE_ATTRIBUTES without calling the system.
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(SystemPath(path).c_str());
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    const DWORD attributes = OwnAttributes(path);
    // A missing item or a reparse point makes this return false without changing anything.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    // For example, ARCHIVE|READONLY with readOnly false gives ARCHIVE, and READONLY alone with
    // readOnly false gives 0.
    DWORD wanted = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is dropped before comparing. When the result is 0, NORMAL is sent
    // instead, because it is the value that clears all the other attributes.
    wanted &= ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
    // When nothing changes, no call is made and the function returns true.
    return wanted == attributes ||
           ::SetFileAttributesW(SystemPath(path).c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
}

// Sets the attributes of the item open at handle (opened with
// FILE_WRITE_ATTRIBUTES), leaving its times.
bool SetAttributesOf(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    // Zeroed times leave the file's times unchanged. Attributes of 0 would also mean "no change",
    // so NORMAL is sent to clear the last attribute, e.g. READONLY.
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// Flushes the volume holding the item open at handle; only an administrator
// may, elsewhere every write that must be stored flushes its own file.
bool FlushVolumeOf(HANDLE handle) {
    wchar_t volume[MAX_PATH + 1] = {};
    // The buffer holds 32768 characters, the longest extended path. A returned length at or above
    // the buffer size means the name did not fit, and this is treated as EIO.
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size()) {
        errno = EIO;
        return false;
    }
    path.resize(length);
    if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH)) {
        errno = EIO;
        return false;
    }
    std::wstring device = volume;
    if (device.rfind(L"\\\\?\\", 0) == 0) {
        device = device.substr(4);
    }
    while (!device.empty() && device.back() == L'\\') {
        device.pop_back();
    }
    const HANDLE volumeHandle = ::CreateFileW((L"\\\\.\\" + device).c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volumeHandle == INVALID_HANDLE_VALUE) {
        (void)LastErrno();
        return false;
    }
    // On failure, the comma expression calls LastErrno and then yields false.
    const bool ok = ::FlushFileBuffers(volumeHandle) || (LastErrno(), false);
    ::CloseHandle(volumeHandle);
    return ok;
}

} // namespace

bool ListDirectory(const std::string& folder, std::vector<DirectoryItem>& items) {
    // Cleared first, so a failed open leaves items empty.
    items.clear();
    const HANDLE handle = OpenFolderPath(folder);
    if (handle == nullptr) {
        return false;
    }
    const bool ok = ListOpenFolder(handle, items);
    ::CloseHandle(handle);
    return ok;
}

bool StatItem(const std::string& path, DirectoryItem& item) {
    if (path.empty()) {
        return false;
    }
    // Only attribute rights are requested, and links are not followed, so a link is described
    // itself and not its target.
    const HANDLE handle =
        ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const bool ok = DescribeHandle(handle, LastComponent(path), item);
        ::CloseHandle(handle);
        return ok;
    }
    // Items no one may open (a page file) still have attributes.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
        (void)LastErrno();
        return false;
    }
    // Without a handle there is no volume or file index, so device and inode are 0 and links is 1.
    Describe(LastComponent(path), data.dwFileAttributes,
             static_cast<std::int64_t>(Join(data.nFileSizeHigh, data.nFileSizeLow)),
             NsOfFileTime(Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)), 0, 0, 1,
             item);
    return true;
}

// The mode argument is ignored; the folder gets the default security of CreateDirectoryW.
bool MakeFolder(const std::string& path, unsigned) {
    if (::CreateDirectoryW(SystemPath(path).c_str(), nullptr)) {
        return true;
    }
    (void)LastErrno();
    return false;
}

bool MakeReadOnly(const std::string& path) {
    return SetReadOnly(path, true);
}

// 0200 is the owner's write bit: 0644 clears read-only and 0444 sets it.
bool SetPermissions(const std::string& path, std::uint32_t permissions) {
    // The read-only attribute is all Windows keeps of the mode bits.
    return SetReadOnly(path, (permissions & 0200) == 0);
}

bool SetModifiedTime(const std::string& path, std::int64_t modifiedNs) {
    const HANDLE handle =
        ::CreateFileW(SystemPath(path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        (void)LastErrno();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const std::uint64_t ticks = FileTimeOfNs(modifiedNs);
    // FILETIME takes the low half first, then the high half.
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // A reparse point is left untouched and gives false. The creation and access times are passed
    // as null, so only the write time changes.
    const bool ok = ::GetFileInformationByHandle(handle, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    ::SetFileTime(handle, nullptr, nullptr, &time);
    ::CloseHandle(handle);
    return ok;
}

bool SyncFileSystem(const std::string& path) {
    // No FILE_FLAG_OPEN_REPARSE_POINT here, so a link leads to the volume of its target. Once the
    // path opens, the function returns true whatever the flush does.
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        (void)LastErrno();
        return false;
    }
    // Only an administrator may flush a volume, and not every volume takes it
    // (Wine's drives do not). What this serves is flushed file by file in any
    // case: the read-back flushes every file it opens (File), and an overwrite
    // writes through and flushes its file (ChildFile). The volume's flush is
    // only the quicker way where it is offered.
    (void)FlushVolumeOf(handle);
    ::CloseHandle(handle);
    return true;
}

DirectoryHandle::~DirectoryHandle() {
    // fd_ holds -1 when no folder is open; every move and close sets it back to -1.
    if (fd_ >= 0) {
        ::CloseHandle(HandleOf(fd_));
    }
}

// Leaves other at -1, so its destructor closes nothing.
DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    // A self-assignment is skipped, so the folder it holds is not closed.
    if (this != &other) {
        if (fd_ >= 0) {
            ::CloseHandle(HandleOf(fd_));
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool DirectoryHandle::Open(const std::string& path) {
    *this = DirectoryHandle{};
    const HANDLE handle = OpenFolderPath(path);
    fd_ = handle == nullptr ? -1 : FdOf(handle);
    return fd_ >= 0;
}

bool DirectoryHandle::OpenChild(const DirectoryHandle& parent, const std::string& name) {
    *this = DirectoryHandle{};
    RelativeOpen how;
    how.Access = kFolderAccess;
    // FILE_DIRECTORY_FILE makes the open fail when the name is not a folder.
    how.Options = FILE_DIRECTORY_FILE;
    void* handle = OpenRelative(HandleOf(parent.fd_), name, how);
    if (handle == nullptr) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        // ELOOP tells the caller that the child is a link rather than a missing folder.
        errno = ELOOP;
        return false;
    }
    fd_ = FdOf(handle);
    return true;
}

bool DirectoryHandle::OnSameMountAs(const DirectoryHandle& parent) const {
    // A folder mounted over is a reparse point, which never opens as a folder
    // here: the volume is all that is left to compare.
    const std::uint64_t own = VolumeOf(HandleOf(fd_));
    // An own volume of 0 means the query failed, and the result is then false.
    return own != 0 && own == VolumeOf(HandleOf(parent.fd_));
}

bool DirectoryHandle::List(std::vector<DirectoryItem>& items) const {
    return ListOpenFolder(HandleOf(fd_), items);
}

bool DirectoryHandle::StatChild(const std::string& name, DirectoryItem& item) const {
    // "." describes the held folder itself without opening anything.
    if (name == ".") {
        return DescribeHandle(HandleOf(fd_), name, item);
    }
    RelativeOpen how;
    how.Access = FILE_READ_ATTRIBUTES;
    void* handle = OpenRelative(HandleOf(fd_), name, how);
    if (handle == nullptr) {
        return false;
    }
    const bool ok = DescribeHandle(handle, name, item);
    ::CloseHandle(handle);
    return ok;
}

bool DirectoryHandle::RenameChild(const std::string& from, const std::string& to) const {
    RelativeOpen how;
    how.Access = DELETE | FILE_READ_ATTRIBUTES;
    void* handle = OpenRelative(HandleOf(fd_), from, how);
    if (handle == nullptr) {
        return false;
    }
    const bool ok = RenameOpenItem(handle, HandleOf(fd_), to);
    // errno is saved around CloseHandle so the caller sees the rename's error.
    const int error = errno;
    ::CloseHandle(handle);
    errno = error;
    return ok;
}

bool DirectoryHandle::RemoveFile(const std::string& name) const {
    RelativeOpen how;
    how.Access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    void* handle = OpenRelative(HandleOf(fd_), name, how);
    if (handle == nullptr) {
        return false;
    }
    return DeleteAndClose(handle, DeleteAs::File);
}

bool DirectoryHandle::RemoveFolder(const std::string& name) const {
    RelativeOpen how;
    how.Access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    // FILE_DIRECTORY_FILE makes the open fail when the name is not a folder, so a file is never
    // removed through this call.
    how.Options = FILE_DIRECTORY_FILE;
    void* handle = OpenRelative(HandleOf(fd_), name, how);
    if (handle == nullptr) {
        return false;
    }
    const bool ok = DeleteOpenItem(handle);
    const int error = errno;
    ::CloseHandle(handle);
    errno = error;
    return ok;
}

bool DirectoryHandle::FlushFileSystem() const {
    // As SyncFileSystem: every overwrite flushed its own file already.
    (void)FlushVolumeOf(HandleOf(fd_));
    // The result depends only on whether a folder is held, not on whether the flush succeeded.
    return fd_ >= 0;
}

ChildFile::~ChildFile() {
    if (fd_ >= 0) {
        ::CloseHandle(HandleOf(fd_));
    }
}

bool ChildFile::Open(const DirectoryHandle& folder, const std::string& name) {
    // Any file already held is closed first, so a failed Open leaves none.
    if (fd_ >= 0) {
        ::CloseHandle(HandleOf(std::exchange(fd_, -1)));
    }
    RelativeOpen how;
    how.Access = GENERIC_READ;
    how.Options = FILE_NON_DIRECTORY_FILE;
    void* handle = OpenRelative(HandleOf(folder.fd_), name, how);
    if (handle == nullptr) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Only disk files are accepted; anything else, and any reparse point, gives EINVAL.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        errno = EINVAL;
        return false;
    }
    fd_ = FdOf(handle);
    // The name is kept so that Status and Removable can reach the file through its folder.
    name_ = name;
    return true;
}

bool ChildFile::Status(DirectoryItem& item) const {
    return fd_ >= 0 && DescribeHandle(HandleOf(fd_), name_, item);
}

bool ChildFile::Removable(const DirectoryHandle& folder) const {
    // Asking for the rights that removing takes is the system's own check:
    // the folder's and the file's access lists, a read-only volume, and
    // another process holding the file without sharing its deletion.
    RelativeOpen how;
    how.Access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    how.Options = FILE_NON_DIRECTORY_FILE;
    void* handle = OpenRelative(HandleOf(folder.fd_), name_, how);
    if (handle == nullptr) {
        return false;
    }
    DWORD flags = 0;
    // The name must still lead to the file this object holds: same volume serial and file index.
    const bool same = [&] {
        BY_HANDLE_FILE_INFORMATION own{};
        BY_HANDLE_FILE_INFORMATION named{};
        return ::GetFileInformationByHandle(HandleOf(fd_), &own) && ::GetFileInformationByHandle(handle, &named) &&
               own.dwVolumeSerialNumber == named.dwVolumeSerialNumber && own.nFileIndexHigh == named.nFileIndexHigh &&
               own.nFileIndexLow == named.nFileIndexLow;
    }();
    // A volume that reports itself read-only makes the file not removable, even when the open
    // succeeded.
    const bool writable = ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
                          (flags & FILE_READ_ONLY_VOLUME) == 0;
    ::CloseHandle(handle);
    return same && writable;
}

bool ChildFile::Overwrite(const DirectoryHandle& folder, const std::string& name, DirectoryItem& after) const {
    // This snapshot of the held file is taken first; its attributes, identity and size guide every
    // later step.
    BY_HANDLE_FILE_INFORMATION own{};
    if (fd_ < 0 || !::GetFileInformationByHandle(HandleOf(fd_), &own)) {
        return false;
    }
    const HANDLE parent = HandleOf(folder.fd_);
    // Written through, so that the zeros are on the device when this returns
    // even where the volume cannot be flushed as a whole.
    RelativeOpen how;
    how.Access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    how.Options = FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH;
    void* handle = OpenRelative(parent, name, how);
    // A read-only file is lent the write bit meanwhile, as on Linux.
    void* lender = nullptr;
    // The write bit is lent only when the first open was refused with EACCES and the file is
    // read-only. The lender clears read-only, and then the open is retried.
    if (handle == nullptr && errno == EACCES && (own.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        RelativeOpen lend;
        lend.Access = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
        lend.Options = FILE_NON_DIRECTORY_FILE;
        lender = OpenRelative(parent, name, lend);
        if (lender != nullptr && SetAttributesOf(lender, own.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY)) {
            handle = OpenRelative(parent, name, how);
        }
    }
    // The name may have been given to another file since this one was opened.
    BY_HANDLE_FILE_INFORMATION target{};
    // The size must match as well, so only the length known from the snapshot is zeroed. A file
    // that grew from 10 to 20 bytes gets nothing written.
    bool ok = handle != nullptr && ::GetFileInformationByHandle(handle, &target) &&
              (target.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
              target.dwVolumeSerialNumber == own.dwVolumeSerialNumber && target.nFileIndexHigh == own.nFileIndexHigh &&
              target.nFileIndexLow == own.nFileIndexLow && target.nFileSizeHigh == own.nFileSizeHigh &&
              target.nFileSizeLow == own.nFileSizeLow;
    const auto size = static_cast<std::int64_t>(Join(own.nFileSizeHigh, own.nFileSizeLow));
    // The buffer is capped at 1 MiB: a 3 MiB file takes three writes, while a 100-byte file takes
    // one write of 100 bytes.
    std::vector<unsigned char> zeros(ok ? static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)) : 0);
    for (std::int64_t done = 0; ok && done < size;) {
        const auto step =
            static_cast<DWORD>(std::min<std::int64_t>(size - done, static_cast<std::int64_t>(zeros.size())));
        // Every write names its own offset, so the file pointer plays no part.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(done);
        where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
        DWORD written = 0;
        // A write of 0 bytes counts as a failure, so the loop cannot spin.
        ok = ::WriteFile(handle, zeros.data(), step, &written, &where) && written > 0;
        done += ok ? written : 0;
    }
    ok = ok && ::FlushFileBuffers(handle);
    if (lender != nullptr) {
        // The original attributes are put back even when writing failed; ok keeps any earlier
        // failure.
        ok = SetAttributesOf(lender, own.dwFileAttributes) && ok;
        ::CloseHandle(lender);
    }
    // after describes the file as it is once zeroed, and only when every step so far succeeded.
    ok = ok && DescribeHandle(handle, name, after);
    if (handle != nullptr) {
        ::CloseHandle(handle);
    }
    return ok;
}

} // namespace corvane
