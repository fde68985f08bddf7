#pragma once

#include "storage/ContentHash.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

class File;

// Proof that written bytes are on the device: they were hashed as they were
// written, flushed, dropped from the page cache, read back and found the same.

enum class ReadBackResult { Same, Different, Unreadable };

// A WriteTrail hands over stretches of this size, so that a large file is
// proven while its end is still being written.
inline constexpr std::int64_t kProofStretch = 64 * 1048576;

// A stretch of a file as it was written.
struct ReadBackItem {
    std::string Path;
    std::uint64_t Hash = 0; // of the bytes written
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    bool ToEnd = true; // the file must end right after the stretch
    // The file as it was written, still open, where the read-back may use it
    // instead of opening it again by its path.
    std::shared_ptr<File> Written;
};

// Reads a whole flushed file back from the device, not from the page cache,
// and compares it with the hash and length of what was written.
[[nodiscard]] ReadBackResult ReadBack(const std::string& path, std::uint64_t expectedHash, std::int64_t expectedLength);

// Reads back every flushed stretch, several at a time so that the device always
// has requests waiting: a small file otherwise costs a whole device round trip.
// Small stretches go in groups whose reads all start before the first is
// waited on, past the page cache where the file system allows it. Same only
// when every item is; otherwise the first other result met.
[[nodiscard]] ReadBackResult ReadBackAll(const std::vector<ReadBackItem>& items);

// Proves written stretches while the writing goes on, on a thread of its own:
// once enough has gathered it flushes the file system, then reads the stretches
// back. Finish flushes once more after the last write and proves what is left,
// so nothing counts as proven that was not flushed after it was written.
class ReadBackQueue {
public:
    // fileSystemPath: any path on the file system that is written to.
    explicit ReadBackQueue(std::string fileSystemPath);
    // Stops without finishing: what is pending is never proven.
    ~ReadBackQueue();
    ReadBackQueue(const ReadBackQueue&) = delete;
    ReadBackQueue& operator=(const ReadBackQueue&) = delete;

    // A stretch whose bytes are all written.
    void Add(ReadBackItem item);
    // True once every stretch added read back the same after a flush that
    // followed the last write.
    [[nodiscard]] bool Finish();
    // True as soon as a flush or a read-back failed: the outcome is known.
    [[nodiscard]] bool Failed() const;
    // Whether one more written file may be handed over still open: each holds
    // a descriptor until its batch is read back, within a share of the
    // process's limit. True counts it.
    [[nodiscard]] bool TakeOpenFile();

private:
    void Loop();

    std::string fileSystemPath_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ReadBackItem> pending_;
    std::int64_t pendingBytes_ = 0;
    bool finishing_ = false;
    bool stopped_ = false;
    // Asked before every file: no lock, which the writing threads take for
    // each file they add.
    std::atomic<bool> failed_{false};
    std::size_t openFileLimit_ = 0;
    std::atomic<std::size_t> openFiles_{0};
    std::thread thread_;
};

// Follows the writes to one file from start on: hashes every byte written,
// has the device start writing every few MiB (otherwise the kernel holds back
// up to a tenth of the memory, and the flush at the end waits for all of it),
// and hands every finished stretch to a ReadBackQueue.
class WriteTrail {
public:
    // file stands at start; what lies before it is proven another way.
    WriteTrail(File& file, ReadBackQueue& proof, std::int64_t stretch = kProofStretch, std::int64_t start = 0);
    WriteTrail(const WriteTrail&) = delete;
    WriteTrail& operator=(const WriteTrail&) = delete;

    // After each successful write of length bytes at the end of the file.
    void Written(const void* data, std::size_t length);
    // The file ends here: hands over the last stretch.
    void End();
    // As End, with the file itself, which is closed unless the read-back can
    // use it. False when closing it failed.
    [[nodiscard]] bool End(File&& written);

private:
    // The stretch written since the last one, to the proof.
    void HandOver(bool toEnd, std::shared_ptr<File> written);

    File& file_;
    ReadBackQueue& proof_;
    std::string path_;
    ContentHash hash_;
    std::int64_t stretch_;
    std::int64_t position_ = 0;
    std::int64_t stretchStart_ = 0;
    std::int64_t writebackStart_ = 0;
};

} // namespace corvane
