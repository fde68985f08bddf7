/*
 * Turns the text of a mountinfo table into MountEntry values. Each line must have six leading
 * fields, then any optional fields up to a lone "-", then the file system type and the source. A
 * line that breaks any of these rules is skipped. The device field is split into major and minor
 * numbers, and the four text fields are unescaped. ReadMountInfo reads the whole file and passes
 * it to the same parser.
 */
#include "system/linux/MountTable.h"

#include <fstream>
#include <sstream>

namespace corvane {
namespace {

// The kernel writes a blank, tab, newline and backslash in a path as a
// backslash and three octal digits.
std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash followed by fewer than three characters is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            // Only three octal digits count as an escape. For example, "a\040b" becomes "a b",
            // while "\09x" stays unchanged.
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

} // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options;
        // A line with fewer than six fields is skipped.
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options)) {
            continue;
        }
        // Optional fields run up to a lone "-".
        std::string field;
        bool separated = false;
        // Optional fields, however many there are, are read and dropped.
        while (fields >> field) {
            if (field == "-") {
                separated = true;
                break;
            }
        }
        std::string fileSystem, source;
        // A line without the "-" separator, or without two fields after it, is skipped.
        if (!separated || !(fields >> fileSystem >> source)) {
            continue;
        }
        MountEntry entry;
        // For example, a device field of "8:1" gives Major 8 and Minor 1. A field without a colon
        // skips the line.
        const std::size_t colon = device.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        try {
            entry.Major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
            entry.Minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        entry.Root = Unescape(root);
        entry.MountPoint = Unescape(mountPoint);
        entry.FileSystem = Unescape(fileSystem);
        entry.Source = Unescape(source);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> ReadMountInfo(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        // An unreadable file gives an empty list, the same result as a table with no valid lines.
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

} // namespace corvane
