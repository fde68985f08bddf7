#pragma once

#include <string>
#include <string_view>

namespace corvane {

enum class WriteResult {
    Written,
    Exists, // the path was there already and was left alone
    Failed,
};

// Writes content to a fresh file beside path, flushes it to the device and
// only then moves it to path, so that a crash leaves either the old state or
// the whole new file, never a part of it. The file gets exactly permissions.
// With replace false an existing path (of any kind) is never touched, even when
// it appears while the content is written.
[[nodiscard]] WriteResult WriteFileAtomically(const std::string& path, std::string_view content, unsigned permissions,
                                              bool replace);

// Creates path and every missing folder above it with permissions. True when
// path is a folder afterwards.
[[nodiscard]] bool MakeDirectories(const std::string& path, unsigned permissions);

// Removes a file or link; never a folder.
[[nodiscard]] bool RemoveFile(const std::string& path);

// The blocks of a file that RemoveFileFreeingLater took the name of, kept until
// LetGo or the end of this object; a child process then frees them.
class HeldBlocks {
public:
    HeldBlocks() = default;
    ~HeldBlocks();
    HeldBlocks(const HeldBlocks&) = delete;
    HeldBlocks& operator=(const HeldBlocks&) = delete;

    void LetGo();

private:
    friend bool RemoveFileFreeingLater(const std::string& path, HeldBlocks& blocks);
    int gate_ = -1;
};

// RemoveFile for a large file whose name has to go now and whose space may come
// back a moment later: a file system that trims on delete (ext4 mounted with
// "discard" and no journal) holds the deleting process until the device has
// trimmed every block, 0.8 s for 1 GiB, and holds up every flush of others
// meanwhile. blocks keeps them until the caller's own writes are done; a child
// process then frees them and waits for that instead. Where no child can be
// made, the space is freed here and now, as RemoveFile does.
[[nodiscard]] bool RemoveFileFreeingLater(const std::string& path, HeldBlocks& blocks);

// Removes a folder only when it is empty.
[[nodiscard]] bool RemoveEmptyFolder(const std::string& path);

// Reads the whole of a small regular file (a link to one is followed) into
// text. A folder, a fifo, a device, a file longer than limit bytes or a read
// error give false (errno says why: EISDIR, EINVAL, EFBIG, ...) with text
// empty; nothing is waited on and nothing throws.
[[nodiscard]] bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text);

} // namespace corvane
