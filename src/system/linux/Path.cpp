/*
 * Answers questions about paths. IsFolder and IsRegularFile follow a link in the last component.
 * PathExists, IsExistingFolder and GetExistingFileName look at the entry itself. CanonicalPath
 * resolves links through realpath, so the path must exist. AbsolutePath works on the text alone.
 */
#include "system/Path.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace corvane {
namespace {

// The entry a path names by itself, without following a link in its last
// component. A path ending in "/" names none.
bool OwnEntry(const std::string& path, struct stat& st) {
    // A trailing slash would make lstat follow a link to a folder, so such a path is refused.
    return !path.empty() && path.back() != '/' && ::lstat(path.c_str(), &st) == 0;
}

} // namespace

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // True for a link even when its target is missing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExistingFolder(const std::string& path) {
    struct stat st {};
    return OwnEntry(path, st) && S_ISDIR(st.st_mode);
}

std::string GetExistingFileName(const std::string& path) {
    struct stat st {};
    // The result is empty for folders, missing entries and paths ending in "/". A link to a folder
    // is not a folder here, so its name is returned.
    if (!OwnEntry(path, st) || S_ISDIR(st.st_mode)) {
        return {};
    }
    return LastComponent(path);
}

std::string GetFolderName(const std::string& path) {
    return IsExistingFolder(path) ? LastComponent(path) : std::string{};
}

bool CanonicalPath(const std::string& path, std::string& canonical) {
    // With a null buffer, realpath allocates the result with malloc, which is why std::free is
    // used.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return false;
    }
    canonical = resolved;
    std::free(resolved);
    return true;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    // Prepends the working directory to a relative path without touching the file system.
    // lexically_normal then folds "." and "..", so "/a/b/../c" becomes "/a/c".
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        return {};
    }
    return WithoutTrailingSeparators(absolute.lexically_normal().string());
}

} // namespace corvane
