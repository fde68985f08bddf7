#include "system/windows/NtOpen.h"

#include "system/windows/Native.h"

#include <cerrno>
#include <cstring>
#include <vector>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

namespace corvane {
namespace {

// FileDispositionInfoEx of Windows 10, which these headers do not know yet.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

} // namespace

void* OpenRelative(void* folder, const std::string& name, const RelativeOpen& how) {
    std::wstring wide = WideText(name);
    if (wide.empty() || wide.find_first_of(L"\\/") != std::wstring::npos || wide == L"." || wide == L"..") {
        errno = EINVAL;
        return nullptr;
    }
    UNICODE_STRING text{};
    text.Buffer = wide.data();
    text.Length = text.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result = ::NtCreateFile(
        &handle, how.Access | SYNCHRONIZE, &attributes, &status, nullptr, how.Attributes, how.Share, how.Disposition,
        how.Options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    if (result < 0) {
        (void)ErrnoOf(::RtlNtStatusToDosError(result));
        return nullptr;
    }
    return handle;
}

bool DeleteOpenItem(void* handle) {
    FILE_BASIC_INFO basic{};
    const bool readOnly = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
                          (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    FILE_BASIC_INFO cleared = basic;
    if (readOnly) {
        cleared.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (cleared.FileAttributes == 0) {
            cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        cleared.CreationTime.QuadPart = cleared.LastAccessTime.QuadPart = 0;
        cleared.LastWriteTime.QuadPart = cleared.ChangeTime.QuadPart = 0;
        if (!::SetFileInformationByHandle(handle, FileBasicInfo, &cleared, sizeof cleared)) {
            (void)LastErrno();
            return false;
        }
    }
    // The name goes at once where the file system can (POSIX semantics, as
    // unlinking on Linux), so that a folder emptied while a handle still
    // reads one of its files can go too; else when the last handle closes.
    struct {
        DWORD Flags;
    } posix{kDispositionDelete | kDispositionPosixSemantics};
    if (::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &posix, sizeof posix)) {
        return true;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        return true;
    }
    const int error = LastErrno();
    if (readOnly) {
        basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
        basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
        (void)::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    errno = error;
    return false;
}

bool DeleteAndClose(void* handle, DeleteAs kind) {
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = ::GetFileInformationByHandle(handle, &info);
    const bool folder =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY;
    if (ok && folder != (kind == DeleteAs::Folder)) {
        errno = folder ? EISDIR : ENOTDIR;
        ok = false;
    }
    ok = ok && DeleteOpenItem(handle);
    const int error = errno;
    ::CloseHandle(handle);
    errno = error;
    return ok;
}

bool RenameOpenItem(void* handle, void* folder, const std::string& newName) {
    // The new name as a full path of the object manager: a name relative to a
    // folder handle is not taken everywhere (Wine refuses it, and takes a bare
    // name relative to its current folder).
    std::wstring where(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(folder, where.data(), static_cast<DWORD>(where.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= where.size()) {
        (void)LastErrno();
        return false;
    }
    where.resize(length);
    if (where.rfind(L"\\\\?\\", 0) == 0) {
        where = L"\\??\\" + where.substr(4);
    } else if (where.rfind(L"\\\\", 0) == 0) {
        where = L"\\??\\UNC\\" + where.substr(2);
    } else {
        where = L"\\??\\" + where;
    }
    if (where.back() != L'\\') {
        where += L'\\';
    }
    where += WideText(newName);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (where.size() + 1) * sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(where.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, where.c_str(), where.size() * sizeof(wchar_t));
    if (::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        return true;
    }
    (void)LastErrno();
    return false;
}

} // namespace corvane
