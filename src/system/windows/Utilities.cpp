/*
 * Answers file and system questions through the Win32 API: whether a path opens for a given
 * access, free disk space, a file's last-write date in the user's locale, the locale's decimal
 * separator, the compiled-in version when a path is the running executable, and ending other
 * processes of the same user that run a given executable name. Paths go through SystemPath before
 * each wide call. Private helpers do the lower steps: DateText formats a FILETIME, FileDateText
 * turns a path into that text or an errno value, and FileIdOf and TokenUserOf give the identities
 * that GetFileVersion and TerminateOtherInstances compare.
 */
#include "system/Utilities.h"

#include "Version.h"
#include "system/File.h"
#include "system/Path.h"
#include "system/windows/Native.h"

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

namespace corvane {
namespace {

// Every CreateFileW here shares reading, writing and deleting, so the short probe opens lock no
// one else out of the file while they are held.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The local time of a last-write time as the user's short date and long time,
// at the two-second resolution of a DOS date-time; the time is left out at
// exactly midnight.
std::string DateText(const FILETIME& written) {
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!::FileTimeToSystemTime(&written, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        return {};
    }
    // Rounds down to an even second, e.g. 14:03:37 becomes 14:03:36; a time that rounds to
    // 00:00:00 counts as midnight below and loses its time part.
    local.wSecond = static_cast<WORD>(local.wSecond - local.wSecond % 2);
    local.wMilliseconds = 0;
    wchar_t date[128] = {};
    wchar_t time[128] = {};
    // Both the date and, when present, the time must format, or the whole result is empty, which
    // FileDateText reports as EOVERFLOW.
    if (::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 128, nullptr) == 0) {
        return {};
    }
    std::string text = Utf8Text(date);
    if (local.wHour != 0 || local.wMinute != 0 || local.wSecond != 0) {
        if (::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, time, 128) == 0) {
            return {};
        }
        text += ' ';
        text += Utf8Text(time);
    }
    return text;
}

int FileDateText(const std::string& path, std::string& text) {
    File file;
    // Opening first makes a missing or unreadable file report the open's own error, or EIO when it
    // gives none, before the attribute query is tried.
    if (!file.Open(path, File::Mode::Read, 0600, true)) {
        return file.LastError() != 0 ? file.LastError() : EIO;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
        return LastErrno();
    }
    std::string result = DateText(data.ftLastWriteTime);
    if (result.empty()) {
        return EOVERFLOW;
    }
    text = std::move(result);
    return 0;
}

// The file id of what path leads to.
bool FileIdOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Only FILE_READ_ATTRIBUTES is asked for, and FILE_FLAG_BACKUP_SEMANTICS lets the open succeed
    // on a folder as well as on a file.
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    return ok;
}

// The user of a process's token, copied into sid.
bool TokenUserOf(HANDLE process, std::vector<unsigned char>& sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return false;
    }
    // The first query, with no buffer, only reports the size needed; a size of zero means the
    // query failed and nothing is copied.
    DWORD length = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &length);
    std::vector<unsigned char> buffer(length);
    bool ok = length != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), length, &length);
    ::CloseHandle(token);
    if (ok) {
        // The SID lies inside buffer, which is freed on return, so its GetLengthSid bytes are
        // copied out into sid.
        PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        sid.assign(static_cast<unsigned char*>(user), static_cast<unsigned char*>(user) + ::GetLengthSid(user));
    }
    return ok;
}

} // namespace

bool HasAccess(const std::string& path, Access access) {
    if (path.empty()) {
        return false;
    }
    const std::wstring wide = SystemPath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // The system's own check: an open asking for exactly that access, which
    // the access lists, the read-only attribute and a read-only volume answer.
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Each access maps to the narrowest right that proves it: listing or reading data, adding
    // entries to a folder or writing data to a file, executing.
    DWORD wanted = 0;
    switch (access) {
    case Access::Read:
        wanted = folder ? FILE_LIST_DIRECTORY : FILE_READ_DATA;
        break;
    case Access::Write:
        wanted = folder ? FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE : FILE_WRITE_DATA;
        break;
    case Access::Execute:
        wanted = FILE_EXECUTE;
        break;
    }
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), wanted, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Any failed open, whether denied, blocked by sharing or failing otherwise, counts as no
        // access.
        return false;
    }
    ::CloseHandle(handle);
    // A read-only file opens for writing only through the attribute check.
    return !(access == Access::Write && !folder && (attributes & FILE_ATTRIBUTE_READONLY) != 0);
}

std::int64_t AvailableBytes(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    ULARGE_INTEGER available{};
    // A path that is not a folder is measured on its parent folder's volume; the folder is passed
    // with a trailing separator.
    std::string folder = IsFolder(path) ? path : ParentPath(path);
    if (!::GetDiskFreeSpaceExW(SystemPath(WithTrailingSeparator(folder)).c_str(), &available, nullptr, nullptr)) {
        return 0;
    }
    constexpr auto kMax = static_cast<unsigned long long>(INT64_MAX);
    // The unsigned count is capped at INT64_MAX to fit the signed result; 0 stands for no space,
    // an empty path and a failed query alike.
    return static_cast<std::int64_t>(available.QuadPart > kMax ? kMax : available.QuadPart);
}

bool GetFileDateText(const std::string& path, std::string& text) {
    return FileDateText(path, text) == 0;
}

std::string GetFileDateText(const std::string& path) {
    std::string text;
    if (const int error = FileDateText(path, text); error != 0) {
        // The errno value from FileDateText becomes the exception's code in the generic category.
        throw std::system_error(error, std::generic_category(), "cannot read the date of " + path);
    }
    return text;
}

std::string DecimalSeparator() {
    wchar_t separator[8] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // The returned length counts the terminating null, so a one-letter separator such as ',' gives
    // 2; 0 on failure and 1 for an empty string both give an empty result.
    return length > 1 ? Utf8Text(separator) : std::string();
}

bool GetFileVersion(const std::string& executablePath, FileVersion& version) {
    // The version of this build is compiled in, as on Linux: it is the
    // version of the running executable only.
    std::wstring self(32768, L'\0');
    // 32768 wide characters hold the longest path Windows allows; a length that reaches the buffer
    // size means the name was cut off, and the call fails.
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    BY_HANDLE_FILE_INFORMATION file{};
    BY_HANDLE_FILE_INFORMATION own{};
    if (executablePath.empty() || length == 0 || length >= self.size()) {
        return false;
    }
    self.resize(length);
    // Volume serial number and file index together identify a file, so another path to the same
    // file still matches the running executable.
    if (!FileIdOf(SystemPath(executablePath), file) || !FileIdOf(self, own) ||
        file.dwVolumeSerialNumber != own.dwVolumeSerialNumber || file.nFileIndexHigh != own.nFileIndexHigh ||
        file.nFileIndexLow != own.nFileIndexLow) {
        return false;
    }
    version.Major = CORVANE_VERSION_MAJOR;
    version.Minor = CORVANE_VERSION_MINOR;
    version.Release = CORVANE_VERSION_PATCH;
    // Build is always 0.
    version.Build = 0;
    return true;
}

std::string VersionText(const FileVersion& version) {
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." + std::to_string(version.Release) +
           "." + std::to_string(version.Build);
}

bool TerminateOtherInstances(const std::string& executableName) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The caller's own token user is what each candidate's owner is compared with; without it
    // nothing is ended.
    std::vector<unsigned char> user;
    if (!TokenUserOf(::GetCurrentProcess(), user)) {
        ::CloseHandle(snapshot);
        return false;
    }
    const DWORD self = ::GetCurrentProcessId();
    const std::wstring wanted = WideText(executableName);
    int matched = 0;
    int terminated = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        // The name is compared exactly, letter case included, with the snapshot's executable name;
        // the current process is never a candidate.
        if (entry.th32ProcessID == self || wanted != entry.szExeFile) {
            continue;
        }
        const HANDLE process =
            ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            // Gone meanwhile, or another user's: only the first counts.
            if (::GetLastError() == ERROR_INVALID_PARAMETER) {
                ++matched;
                ++terminated;
            }
            continue;
        }
        std::vector<unsigned char> owner;
        // Processes whose token user differs, or cannot be read, are left running and not counted.
        if (!TokenUserOf(process, owner) || owner != user) {
            ::CloseHandle(process);
            continue;
        }
        // A failed TerminateProcess still counts when a zero-timeout wait finds the process
        // already signalled, that is, exited.
        ++matched;
        // Windows has no request to end for a program without a window.
        if (::TerminateProcess(process, 1) || ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            ++terminated;
        }
        ::CloseHandle(process);
    }
    ::CloseHandle(snapshot);
    // True when every matched process ended, also when none matched; the snapshot handle is closed
    // on every return path.
    return matched == terminated;
}

} // namespace corvane
