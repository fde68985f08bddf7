/*
 * Splits and joins paths as plain text on "/" only, with no file-system access; most helpers work
 * from the last separator that find_last_of finds.
 */
#include "system/Path.h"

namespace corvane {

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/a" has its separator at 0 and gives "/"; "a/b" gives "a"; a trailing slash counts too, so
    // "a/" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FolderWithSeparator(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string WithoutTrailingSeparators(std::string path) {
    // The size check keeps a lone "/" as the root, so "//" becomes "/" and stops there.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

void AddTrailingSeparator(std::string& path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
}

std::string WithTrailingSeparator(std::string path) {
    AddTrailingSeparator(path);
    return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    // Appending "/" before the prefix test keeps "/data2" from counting as inside "/data"; the
    // root already ends in one.
    return path == folder || path.starts_with(folder == "/" ? folder : folder + "/");
}

std::string UnquotePath(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

} // namespace corvane
