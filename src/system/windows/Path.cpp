/*
 * Answers questions about Windows paths in two ways. OwnEntry reads the attributes of the last
 * component itself, so a reparse point there is seen as a link. Followed opens the path with links
 * followed and reads what it reaches. IsExistingFolder, GetExistingFileName and GetFolderName
 * build on the first; IsFolder, IsRegularFile and CanonicalPath build on the second. Text results
 * pass through CorePath and WithoutTrailingSeparators, so canonical and absolute forms carry no
 * trailing separator.
 */
#include "system/Path.h"

#include "system/windows/Native.h"

#include <cctype>
#include <windows.h>

namespace corvane {
namespace {

// The attributes of the entry a path names by itself, without following a
// reparse point in its last component. A path ending in "/" names none.
bool OwnEntry(const std::string& path, DWORD& attributes) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') {
        return false;
    }
    attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
}

bool IsPlainFolder(DWORD attributes) {
    // Both bits are masked, so a junction or folder link, which carries the directory and reparse
    // bits together, is not a plain folder.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY;
}

// What path leads to, links followed.
bool Followed(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, HANDLE* keep = nullptr) {
    if (path.empty()) {
        return false;
    }
    // Backup semantics is what lets CreateFileW open a folder; without
    // FILE_FLAG_OPEN_REPARSE_POINT, a link's target is opened.
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The disk-type check turns away consoles, pipes and other devices that a name can also open.
    // On success with keep set, the caller owns the handle and must close it.
    const bool ok = ::GetFileInformationByHandle(handle, &info) && ::GetFileType(handle) == FILE_TYPE_DISK;
    if (ok && keep != nullptr) {
        *keep = handle;
    } else {
        ::CloseHandle(handle);
    }
    return ok;
}

} // namespace

bool IsAbsolutePath(const std::string& path) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    // "C:/x" passes here; "C:x" does not, as it is relative to the drive's current folder.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':' &&
        separator(path[2])) {
        return true;
    }
    // A share, or a path in one of the system's own namespaces (\\?\).
    return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

bool PathExists(const std::string& path) {
    return !path.empty() && ::GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return Followed(path, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return Followed(path, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsExistingFolder(const std::string& path) {
    DWORD attributes = 0;
    return OwnEntry(path, attributes) && IsPlainFolder(attributes);
}

std::string GetExistingFileName(const std::string& path) {
    DWORD attributes = 0;
    if (!OwnEntry(path, attributes) || IsPlainFolder(attributes)) {
        return {};
    }
    return LastComponent(path);
}

std::string GetFolderName(const std::string& path) {
    return IsExistingFolder(path) ? LastComponent(path) : std::string{};
}

bool CanonicalPath(const std::string& path, std::string& canonical) {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE handle = nullptr;
    if (!Followed(path, info, &handle)) {
        return false;
    }
    std::wstring full(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(handle);
    // The call returns the length without terminator when it fits and the size needed when it does
    // not, so a length at or past the buffer means the path was cut.
    if (length == 0 || length >= full.size()) {
        return false;
    }
    full.resize(length);
    canonical = WithoutTrailingSeparators(CorePath(full));
    return true;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const std::wstring wide = SystemPath(path);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return {};
    }
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    // The full path depends on the current folder, which may change between the two calls; a
    // result that no longer fits is refused.
    if (written == 0 || written >= length) {
        return {};
    }
    full.resize(written);
    return WithoutTrailingSeparators(CorePath(full));
}

} // namespace corvane
