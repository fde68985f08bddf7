/*
 * Answers path questions for callers that give access as a bit mask. HasAccess sorts the mask into
 * read, write and execute groups and checks them together for the effective user. The other
 * functions report whether an entry exists by itself, return its name, report free space, strip
 * quotes, add a trailing "/", and build the file's date text with seconds rounded down to even.
 * The date text comes from one errno-returning helper behind a bool overload and a throwing
 * overload.
 */
#include "system/File.h"
#include "system/Utilities.h"
#include "system/linux/UserLocale.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace corvane {
namespace {

// Any single bit of a group selects that group. GENERIC_ALL belongs to all three groups, so it
// asks for read, write and execute at once.
constexpr std::uint32_t kReadBits = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | 0x0008 /* FILE_READ_EA */;
constexpr std::uint32_t kWriteBits = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                     0x0010 /* FILE_WRITE_EA */ | 0x0100 /* FILE_WRITE_ATTRIBUTES */;
constexpr std::uint32_t kExecuteBits = GENERIC_EXECUTE | GENERIC_ALL | FILE_EXECUTE;

// The entry a path names by itself, without following a link in its last
// component. A path ending in "/" names none.
bool OwnEntry(const std::string& path, struct stat& st) {
    return !path.empty() && path.back() != '/' && ::lstat(path.c_str(), &st) == 0;
}

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A path without a slash is its own last component. A path ending in "/" gives an empty
    // string.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool HasAccess(const std::string& path, std::uint32_t desiredAccess) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    int mode = 0;
    if ((desiredAccess & kReadBits) != 0) {
        mode |= R_OK;
    }
    if ((desiredAccess & kWriteBits) != 0) {
        mode |= W_OK;
        // Writing inside a folder also needs search permission.
        if (S_ISDIR(st.st_mode)) {
            mode |= X_OK;
        }
    }
    if ((desiredAccess & kExecuteBits) != 0) {
        mode |= X_OK;
    }
    // A mask with none of the listed bits checks only that the path exists, through F_OK.
    return ::faccessat(AT_FDCWD, path.c_str(), mode == 0 ? F_OK : mode, AT_EACCESS) == 0;
}

bool IsExistingFolder(const std::string& path) {
    struct stat st {};
    return OwnEntry(path, st) && S_ISDIR(st.st_mode);
}

std::string GetExistingFileName(const std::string& path) {
    struct stat st {};
    if (!OwnEntry(path, st) || S_ISDIR(st.st_mode)) {
        return {};
    }
    return LastComponent(path);
}

std::int64_t GetFreeSpace(const std::string& path) {
    struct statvfs fs {};
    if (path.empty() || ::statvfs(path.c_str(), &fs) != 0) {
        return 0;
    }
    // The free blocks for unprivileged users times the fragment size, capped at INT64_MAX so the
    // signed result cannot wrap.
    const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    constexpr auto kMax = static_cast<unsigned long long>(INT64_MAX);
    return static_cast<std::int64_t>(bytes > kMax ? kMax : bytes);
}

std::string UnquotePath(const std::string& text) {
    // Quotes are removed only when both ends have one. "\"\"" becomes empty, and a lone "\"" is
    // kept.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

void AddTrailingBackslash(std::string& path) {
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
}

namespace {

// The date text, or the errno value that stopped it.
int FileDateText(const std::string& path, std::string& text) {
    File file;
    // The file must open for reading; otherwise the errno from Open is the result.
    if (!file.Open(path, File::Mode::Read, 0600, true)) {
        return errno;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    std::tm local{};
    const std::time_t seconds = st.st_mtim.tv_sec;
    // A time that localtime_r cannot convert is reported as EOVERFLOW.
    if (::localtime_r(&seconds, &local) == nullptr) {
        return EOVERFLOW;
    }
    // A DOS date-time counts seconds in twos, and the text has always shown it.
    local.tm_sec -= local.tm_sec % 2;

    const UserLocale locale(LC_TIME_MASK);
    std::string result = locale.Format(locale.Item(D_FMT), local);
    // The time is added only when the rounded time is not midnight, so 00:00:01 shows the date
    // alone.
    if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
        result += ' ';
        result += locale.Format(locale.Item(T_FMT), local);
    }
    text = std::move(result);
    return 0;
}

} // namespace

bool GetFileDateText(const std::string& path, std::string& text) {
    return FileDateText(path, text) == 0;
}

std::string GetFileDateText(const std::string& path) {
    std::string text;
    if (const int error = FileDateText(path, text); error != 0) {
        // Any nonzero errno value becomes a std::system_error in the generic category, with the
        // path in the message.
        throw std::system_error(error, std::generic_category(), "cannot read the date of " + path);
    }
    return text;
}

} // namespace corvane
