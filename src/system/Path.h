#pragma once

#include <string>

namespace corvane {

// Paths as text. The separator is "/"; nothing here looks at the file system.

// The last component of path, or empty text for a path ending in "/"; the
// whole path when it has no separator.
[[nodiscard]] std::string LastComponent(const std::string& path);

// The path without its last component and separator: "/" for an item at the
// root, "." for a path without a separator.
[[nodiscard]] std::string ParentPath(const std::string& path);

// The folder part of path up to and with its last separator ("/data/a" gives
// "/data/"); empty when path has no separator.
[[nodiscard]] std::string FolderWithSeparator(const std::string& path);

// path without trailing separators ("/" stays "/").
[[nodiscard]] std::string WithoutTrailingSeparators(std::string path);

// Appends the separator "/" unless the path already ends in one; an empty path
// becomes "/".
void AddTrailingSeparator(std::string& path);

// The same on a copy.
[[nodiscard]] std::string WithTrailingSeparator(std::string path);

// name inside folder, with one separator between them; an empty folder is the
// root.
[[nodiscard]] std::string JoinPath(const std::string& folder, const std::string& name);

// True when path is folder or lies below it; both canonical.
[[nodiscard]] bool IsInsideFolder(const std::string& path, const std::string& folder);

// The text without enclosing double quotes, when it both begins and ends with
// one; otherwise unchanged.
[[nodiscard]] std::string UnquotePath(const std::string& text);

// Paths as the file system sees them.

// True when path names its place from a root of its own, not from the current
// folder: it begins with "/" on Linux, with a drive's root ("C:/", "C:\\") or a
// network share ("//server/share") on Windows.
[[nodiscard]] bool IsAbsolutePath(const std::string& path);

// True when something (a link included) is at path.
[[nodiscard]] bool PathExists(const std::string& path);

// True when path is a folder, after following links.
[[nodiscard]] bool IsFolder(const std::string& path);

// True when path is a regular file, after following links: what a container
// path of the index must name for the container to be there. A folder, a
// dangling link or a device at it is no container.
[[nodiscard]] bool IsRegularFile(const std::string& path);

// True when the path itself (not what a link points to) is a directory. A path
// ending in "/" names no entry and gives false.
[[nodiscard]] bool IsExistingFolder(const std::string& path);

// The own name of whatever is at path unless it is a directory; empty for a
// directory, a missing path or a path ending in "/".
[[nodiscard]] std::string GetExistingFileName(const std::string& path);

// The own name of an existing directory (the last component of the path), or
// empty text for a file, a link, a missing path, "/" or a path ending in "/".
[[nodiscard]] std::string GetFolderName(const std::string& path);

// The absolute path with every link, "." and ".." resolved, of an existing
// item; false when it cannot be resolved.
[[nodiscard]] bool CanonicalPath(const std::string& path, std::string& canonical);

// path made absolute against the current folder, with "." and ".." folded and
// no trailing separator; links are not resolved, so path need not exist. Empty
// when the current folder is unknown.
[[nodiscard]] std::string AbsolutePath(const std::string& path);

} // namespace corvane
