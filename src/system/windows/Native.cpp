/*
 * Bridges the core's conventions and the Windows API: UTF-8 to UTF-16 text and back, "/" core
 * paths to "\" system paths with the long-path prefix and back, Windows error codes to errno
 * values, FILETIME ticks to Unix nanoseconds and back, and file attributes to mode bits.
 */
#include "system/windows/Native.h"

#include "system/FileAttributes.h"

#include <cerrno>
#include <windows.h>

namespace corvane {

std::wstring WideText(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // The first call, with no output buffer, only measures; the second fills. A measuring failure
    // returns 0, which yields an empty string.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    }
    return wide;
}

std::string Utf8Text(const wchar_t* text, std::size_t length) {
    if (length == 0) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    // Same two-pass scheme as WideText: measure, then convert into a string of exactly that size.
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
    }
    return utf8;
}

std::string Utf8Text(const std::wstring& text) {
    return Utf8Text(text.data(), text.size());
}

std::wstring SystemPath(const std::string& path) {
    std::wstring wide = WideText(path);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // A bare "C:" names the current folder on drive C, so it gets a backslash to mean the drive's
    // root.
    if (wide.size() == 2 && wide[1] == L':') {
        wide += L'\\';
    }
    // Prefixed paths and paths shorter than MAX_PATH - 12 (248 units) go through unchanged; only
    // longer ones get the prefix.
    if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.size() < MAX_PATH - 12) {
        return wide;
    }
    // The prefix turns off every folding of the path: fold it first.
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        // If the path cannot be made full, it is returned unprefixed rather than failing.
        return wide;
    }
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        return wide;
    }
    full.resize(written);
    if (full.rfind(L"\\\\", 0) == 0) {
        // A network path "\\server\share\x" becomes "\\?\UNC\server\share\x", since the prefix
        // needs the UNC form.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::string CorePath(const std::wstring& path) {
    std::wstring plain = path;
    if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        // Reverses SystemPath's prefix: "\\?\UNC\srv\s" drops its eight prefix characters and
        // becomes "//srv/s", and "\\?\C:\a" drops four and becomes "C:/a".
        plain = L"\\\\" + plain.substr(8);
    } else if (plain.rfind(L"\\\\?\\", 0) == 0) {
        plain = plain.substr(4);
    }
    for (wchar_t& c : plain) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    return Utf8Text(plain);
}

int ErrnoOf(unsigned long error) {
    // Any code not listed below maps to EIO.
    int value = EIO;
    switch (error) {
    case ERROR_SUCCESS:
        value = 0;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        value = ENOENT;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        value = EEXIST;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT:
        value = EACCES;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        value = ENOSPC;
        break;
    case ERROR_DIR_NOT_EMPTY:
        value = ENOTEMPTY;
        break;
    case ERROR_DIRECTORY:
        value = ENOTDIR;
        break;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_FUNCTION:
        value = EINVAL;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        value = ENAMETOOLONG;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        value = ENOMEM;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        value = EMFILE;
        break;
    case ERROR_NOT_SAME_DEVICE:
        value = EXDEV;
        break;
    default:
        break;
    }
    // errno is set here too, so callers that ignore the result still leave errno matching the
    // failure.
    errno = value;
    return value;
}

int LastErrno() {
    return ErrnoOf(::GetLastError());
}

namespace {
constexpr std::int64_t kEpochOffset = 116444736000000000; // 1601 to 1970 in 100 ns
} // namespace

std::int64_t NsOfFileTime(std::uint64_t fileTime) {
    // The offset moves the origin from 1601 to 1970, and each tick is 100 ns: a fileTime equal to
    // kEpochOffset gives 0.
    return (static_cast<std::int64_t>(fileTime) - kEpochOffset) * 100;
}

std::uint64_t FileTimeOfNs(std::int64_t ns) {
    // Rounded down, as the kernel rounds a time it cannot keep whole.
    std::int64_t ticks = ns / 100;
    // Division truncates toward zero, so negative values are adjusted to round down: -150 ns gives
    // -1 ticks, remainder -50, then -2 ticks.
    if (ns % 100 < 0) {
        --ticks;
    }
    return static_cast<std::uint64_t>(ticks + kEpochOffset);
}

std::uint32_t PermissionsOf(std::uint32_t attributes) {
    if ((attributes & kAttributeDirectory) != 0) {
        // The read-only attribute removes every write bit; folders also get execute bits so they
        // can be entered: 0555 or 0755 for folders, 0444 or 0644 for files.
        return (attributes & kAttributeReadOnly) != 0 ? 0555 : 0755;
    }
    return (attributes & kAttributeReadOnly) != 0 ? 0444 : 0644;
}

} // namespace corvane
