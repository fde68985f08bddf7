#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One line of a mountinfo table (proc(5)), its paths unescaped.
struct MountEntry {
    unsigned Major = 0;
    unsigned Minor = 0;
    std::string Root; // the directory of the file system that is mounted; "/" for all of it
    std::string MountPoint;
    std::string FileSystem;
    std::string Source; // the device path for a block device
};

// The entries of a mountinfo text in table order; malformed lines are skipped.
[[nodiscard]] std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The entries of the table at path; none when it cannot be read.
[[nodiscard]] std::vector<MountEntry> ReadMountInfo(const std::string& path);

} // namespace corvane
