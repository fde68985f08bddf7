#pragma once

#include "storage/ContentHash.h"
#include "storage/Worker.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

// Common ground of the four engines: the two events every engine raises.
class TCoreEngine : public TWorker {
public:
    std::function<void(std::int32_t code)> OnStatus;
    std::function<void(std::int32_t percent)> OnProgress;

    [[nodiscard]] std::int32_t LastStatus() const { return status_; }

protected:
    void ReportStatus(std::int32_t code);
    // Raises OnProgress with done * 100 / total when that figure changed;
    // nothing when total is 0.
    void ReportProgress(std::int64_t done, std::int64_t total);

private:
    std::int32_t status_ = 0;
    std::int32_t progress_ = -1;
};

// Below this many bytes free after the operation, an engine refuses to start.
inline constexpr std::int64_t kFreeSpaceReserve = 209715200;

inline constexpr std::size_t kChunkSize = 1048576;
// Buffers between the reader, the cipher and the writer of an engine.
inline constexpr std::size_t kPipelineBuffers = 8;

class File;

// Has the device start writing a file every few MiB while it is being written,
// so that it works alongside the cipher and the final flush finds little left.
// Without it the kernel holds back up to a tenth of the memory before writing.
class WritebackPacer {
public:
    WritebackPacer(File& file, std::int64_t position) : file_(file), position_(position), started_(position) {}
    // After each write of length bytes at the current position.
    void Written(std::size_t length);

private:
    File& file_;
    std::int64_t position_;
    std::int64_t started_;
};

enum class ReadBackResult { Same, Different, Unreadable };

// Reads a file back from the device, not from the page cache, and compares it
// with the hash and length of what was written.
[[nodiscard]] ReadBackResult ReadBack(const std::string& path, std::uint64_t expectedHash, std::int64_t expectedLength);

struct ReadBackItem {
    std::string Path;
    std::uint64_t Hash = 0;
    std::int64_t Size = 0;
};

// ReadBack of every item, a few at a time so that the device always has
// requests waiting: a small file otherwise costs a whole device round trip.
// Same only when every item is; otherwise the first other result met.
[[nodiscard]] ReadBackResult ReadBackAll(const std::vector<ReadBackItem>& items);

// The last component of path, or empty text for a path ending in "/".
[[nodiscard]] std::string LastComponent(const std::string& path);
// The path without its last component and separator.
[[nodiscard]] std::string ParentPath(const std::string& path);

} // namespace corvane
