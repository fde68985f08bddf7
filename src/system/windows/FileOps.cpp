/*
 * Writes files atomically, creates folder chains and deletes files and empty folders on Windows,
 * all through paths converted by SystemPath. WriteFileAtomically fills a fresh temporary name next
 * to the target, flushes and closes it, then moves it onto the target, and removes the temporary
 * on any failure. RemoveFile and RemoveEmptyFolder open the item itself with OpenForDelete and
 * pass the handle to DeleteAndClose, which checks the kind, deletes and always closes. Failed
 * system calls leave their error in errno through LastErrno.
 */
#include "system/FileOps.h"

#include "crypto/Cipher.h"
#include "system/File.h"
#include "system/Path.h"
#include "system/windows/Native.h"
#include "system/windows/NtOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <windows.h>

namespace corvane {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteWhole(HANDLE handle, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        DWORD written = 0;
        // Each call writes at most 1 GiB so the count fits a DWORD; 3 GiB of content takes at
        // least three calls, and a short write just continues from where it stopped.
        const auto step = static_cast<DWORD>(std::min<std::size_t>(left, 1U << 30));
        // A call that reports zero bytes written counts as failure, so the loop cannot spin
        // without progress.
        if (!::WriteFile(handle, p, step, &written, nullptr) || written == 0) {
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

// A name beside path that nothing else uses: 12 random hex digits.
bool TemporaryBeside(const std::string& path, std::string& name) {
    // Six random bytes become twelve hex digits; the three-char buffer holds two digits and the
    // terminator, so "a.txt" gives "a.txt." followed by twelve digits.
    unsigned char bytes[6] = {};
    if (!RandomBytes(bytes, sizeof bytes)) {
        return false;
    }
    name = path + ".";
    for (const unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        name += digits;
    }
    return true;
}

// Opens the item at path itself for deleting it.
HANDLE OpenForDelete(const std::string& path) {
    // Backup semantics let the call open folders as well as files, and the reparse-point flag
    // opens a link itself rather than its target, so only the link gets deleted.
    return ::CreateFileW(SystemPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

WriteResult WriteFileAtomically(const std::string& path, std::string_view content, unsigned permissions, bool replace) {
    if (!replace && PathExists(path)) {
        return WriteResult::Exists;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string temporary;
    // Up to eight fresh names are tried; only a name collision (ERROR_FILE_EXISTS) retries, and
    // any other error fails at once with errno set.
    for (int attempt = 0; attempt < 8 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        if (!TemporaryBeside(path, temporary)) {
            return WriteResult::Failed;
        }
        handle =
            ::CreateFileW(SystemPath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                          (permissions & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            (void)LastErrno();
            return WriteResult::Failed;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return WriteResult::Failed;
    }
    // Flushing before the move puts the data on the device before the new name can point at it;
    // the handle is closed even when writing failed, and ok keeps both outcomes.
    bool ok = WriteWhole(handle, content) && ::FlushFileBuffers(handle);
    ok = ::CloseHandle(handle) && ok;
    const std::wstring from = SystemPath(temporary);
    WriteResult result = WriteResult::Failed;
    if (ok) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (::MoveFileExW(from.c_str(), SystemPath(path).c_str(), flags)) {
            result = WriteResult::Written;
        } else {
            const DWORD error = ::GetLastError();
            // Without replace, the move fails when the target appeared after the PathExists check;
            // that race still reports Exists rather than Failed.
            result = !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? WriteResult::Exists
                                                                                               : WriteResult::Failed;
        }
    }
    // Every result other than Written removes the temporary, so no partial file stays beside the
    // target.
    if (result != WriteResult::Written) {
        (void)RemoveFile(temporary);
        return result;
    }
    // The move wrote through: the new name is on the device already.
    return WriteResult::Written;
}

bool MakeDirectories(const std::string& path, unsigned permissions) {
    if (path.empty()) {
        return false;
    }
    if (IsFolder(path)) {
        return true;
    }
    const std::string parent = ParentPath(path);
    // Parents are made first, recursively; the recursion stops at a root, where ParentPath returns
    // the path itself, or at "." for a relative name.
    if (parent != path && parent != "." && !MakeDirectories(parent, permissions)) {
        return false;
    }
    if (::CreateDirectoryW(SystemPath(path).c_str(), nullptr)) {
        return true;
    }
    (void)LastErrno();
    // Another creator may win the race to the same folder; that counts as success only if the path
    // is now a folder, not a file of that name.
    return ::GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path);
}

bool RemoveFile(const std::string& path) {
    const HANDLE handle = OpenForDelete(path);
    if (handle == INVALID_HANDLE_VALUE) {
        (void)LastErrno();
        return false;
    }
    // DeleteAndClose rejects a folder here with EISDIR, so RemoveFile never deletes folders.
    return DeleteAndClose(handle, DeleteAs::File);
}

HeldBlocks::~HeldBlocks() {
    // Letting go in the destructor ends any holding when the object leaves scope.
    LetGo();
}

void HeldBlocks::LetGo() {
    gate_ = -1;
}

bool RemoveFileFreeingLater(const std::string& path, HeldBlocks& blocks) {
    // Windows frees the blocks when the last handle goes: nothing to hold.
    blocks.LetGo();
    return RemoveFile(path);
}

bool RemoveEmptyFolder(const std::string& path) {
    const HANDLE handle = OpenForDelete(path);
    if (handle == INVALID_HANDLE_VALUE) {
        (void)LastErrno();
        return false;
    }
    // DeleteAs::Folder makes a plain file fail with ENOTDIR; a folder that still has entries fails
    // in the delete itself.
    return DeleteAndClose(handle, DeleteAs::Folder);
}

} // namespace corvane
