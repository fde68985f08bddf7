/*
 * Answers three questions about a path: whether the effective user may read, write or execute it,
 * how many bytes are free on its file system, and the text of its modification date. The date text
 * is built in one helper that returns an errno value, zero on success. One public overload turns
 * that value into a bool. The other throws it as a std::system_error.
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

bool HasAccess(const std::string& path, Access access) {
    struct stat st {};
    // An empty path or a failed stat gives false, so nothing missing ever reaches faccessat.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    int mode = 0;
    switch (access) {
    case Access::Read:
        mode = R_OK;
        break;
    case Access::Write:
        // Creating or removing entries in a folder also needs search permission, so a folder is
        // checked for W_OK | X_OK.
        mode = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
        break;
    case Access::Execute:
        mode = X_OK;
        break;
    }
    // AT_EACCESS checks the effective user and group ids rather than the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

std::int64_t AvailableBytes(const std::string& path) {
    struct statvfs fs {};
    if (path.empty() || ::statvfs(path.c_str(), &fs) != 0) {
        return 0;
    }
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize. For example, 10
    // blocks of 4096 give 40960. The product is capped at INT64_MAX so the signed result never
    // wraps.
    const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    constexpr auto kMax = static_cast<unsigned long long>(INT64_MAX);
    return static_cast<std::int64_t>(bytes > kMax ? kMax : bytes);
}

namespace {

// The date text, or the errno value that stopped it.
int FileDateText(const std::string& path, std::string& text) {
    File file;
    // The file must open for reading; when it cannot, the errno left by Open is the result.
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
    if (::localtime_r(&seconds, &local) == nullptr) {
        return EOVERFLOW;
    }
    // A DOS date-time counts seconds in twos, and the text has always shown it.
    local.tm_sec -= local.tm_sec % 2;

    const UserLocale locale(LC_TIME_MASK);
    std::string result = locale.Format(locale.Item(D_FMT), local);
    // The time is added only when the rounded time is not exactly midnight. For example, 00:00:01
    // rounds to 00:00:00 and shows the date alone.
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
        // The errno value becomes the error code, in the generic category.
        throw std::system_error(error, std::generic_category(), "cannot read the date of " + path);
    }
    return text;
}

} // namespace corvane
