#include "system/FileOps.h"

#include "system/File.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace corvane {

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    File file;
    if (!file.Open(path, File::Mode::Read, 0, true)) {
        return false;
    }
    // Some files (/proc and /sys on Linux) tell no true size: read to the
    // end, one byte past the limit to know a longer file.
    std::string content(limit + 1, '\0');
    const std::int64_t read = file.Read(content.data(), content.size());
    const int error = errno;
    if (read < 0 || static_cast<std::size_t>(read) > limit) {
        std::fill(content.begin(), content.end(), '\0');
        errno = read < 0 ? error : EFBIG;
        return false;
    }
    content.resize(static_cast<std::size_t>(read));
    text = std::move(content);
    return true;
}

} // namespace corvane
