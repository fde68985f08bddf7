#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

enum class ItemKind {
    Folder,
    File,
    Link,  // a symbolic link to anything: never followed
    Other, // fifo, socket, device: never opened
};

struct DirectoryItem {
    std::string Name;
    ItemKind Kind = ItemKind::Other;
    std::uint32_t Attributes = 0; // Windows attribute bits
    std::int64_t Size = 0;        // bytes for a file, 0 otherwise
    std::int64_t ModifiedNs = 0;  // last-write time, nanoseconds since the epoch
};

// Lists the items of a folder in the order the file system returns them,
// without "." and "..". Nothing is followed: a link is reported as a link.
// False when the folder cannot be listed.
[[nodiscard]] bool ListDirectory(const std::string& folder, std::vector<DirectoryItem>& items);

// The item at path itself, not what a link points to. False when it is missing.
[[nodiscard]] bool StatItem(const std::string& path, DirectoryItem& item);

} // namespace corvane
