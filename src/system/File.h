#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

struct FileStatus {
    bool IsRegular = false;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint32_t Mode = 0; // permission bits, 07777
    std::uint64_t Links = 0;
};

struct DirectReadStatus {
    std::int64_t Size = 0;
    // Whether its file system says that it reads this file, opened in
    // Mode::ReadOwnDirect, from the device itself at the alignment of
    // DirectReads. Where it does not say so, such a read may be served from
    // the cache after all.
    bool PastCache = false;
    bool Linked = true; // still has a name: not removed or replaced since opened
};

class DirectoryHandle;

// An open file, closed when the object goes. Every call reports failure by its
// result; none throws.
class File {
public:
    enum class Mode {
        Read,          // existing file, read only
        ReadOwn,       // a file just written, read only, to read it back: see Open
        ReadOwnDirect, // as ReadOwn, for DirectReads; fails with EINVAL where
                       // the file system cannot read past its cache
        ReadWrite,     // existing file
        CreateNew,     // fails when the path exists
        CreateAlways,  // creates or truncates
        Folder,        // an existing folder, read only: a handle to lock it by
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // New files get permissions (before the umask). Unless followLink is set, a
    // symbolic link as the last component makes the open fail. Only a regular
    // file opens (a folder only in Mode::Folder): a folder fails with EISDIR,
    // a fifo, socket or device with EINVAL, and none of them is waited on.
    // Mode::ReadOwn skips that check, for reading back a file of one's own
    // whose every byte is compared anyway: whatever else stands in its place
    // reads back wrong, and is not waited on either. It leaves the file's
    // access time where the owner (or root) reads.
    [[nodiscard]] bool Open(const std::string& path, Mode mode, unsigned permissions = 0600, bool followLink = false);
    // Creates name in folder for writing, and for reading it back through the
    // same descriptor; it must not exist yet, and a link there is not
    // followed. path names the file to the fault seam and to Path(). Fewer
    // system calls than Open with a path: for many new files.
    [[nodiscard]] bool CreateIn(const DirectoryHandle& folder, const std::string& name, std::string path,
                                unsigned permissions = 0600);
    [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
    [[nodiscard]] const std::string& Path() const { return path_; }

    // Writes all bytes or fails.
    [[nodiscard]] bool WriteAll(const void* data, std::size_t length);
    // Reads up to length bytes, stopping early only at the end of the file.
    // Returns the count read, or -1 on an error.
    [[nodiscard]] std::int64_t Read(void* data, std::size_t length);
    [[nodiscard]] bool ReadExact(void* data, std::size_t length) {
        return Read(data, length) == static_cast<std::int64_t>(length);
    }
    [[nodiscard]] bool Seek(std::int64_t offset);
    [[nodiscard]] std::int64_t Position() const;
    [[nodiscard]] std::int64_t Size() const;
    [[nodiscard]] bool Truncate(std::int64_t length);
    [[nodiscard]] bool Status(FileStatus& status) const;
    // What a read of the file past the cache needs to know of it.
    [[nodiscard]] bool DirectStatus(DirectReadStatus& status) const;
    // Turns a file opened for reading, created by this process, into one read
    // as Mode::ReadOwnDirect reads: EINVAL where its file system cannot. Its
    // other status flags (append, non-blocking) are cleared.
    [[nodiscard]] bool ReadDirectly();
    // Mode bits (07777) and last-write time, through the open file.
    [[nodiscard]] bool SetPermissions(std::uint32_t permissions);
    [[nodiscard]] bool SetModifiedTime(std::int64_t modifiedNs);

    // Flushes data and metadata to the device.
    [[nodiscard]] bool Sync();
    // Asks the kernel to forget cached pages so that the next read comes from
    // the device: of the whole file, or of length bytes from offset (0: to
    // the end).
    void DropCache();
    void DropCache(std::int64_t offset, std::int64_t length);
    void AdviseSequential();
    // Has the device start reading the range into the cache, without waiting.
    void Prefetch(std::int64_t offset, std::int64_t length);
    // Has the device start writing out what was written in the range, without
    // waiting for it: no promise that it is stored, only less left for Sync.
    void StartWriteback(std::int64_t offset, std::int64_t length);

    // Advisory whole-file lock between cooperating processes; blocks.
    [[nodiscard]] bool Lock(bool exclusive);
    // The same lock, waiting at most timeoutMs; false when it was not granted
    // by then, so a stopped process holding it cannot hang the caller.
    [[nodiscard]] bool LockWithin(bool exclusive, int timeoutMs);

    // Closes and reports whether the close succeeded.
    [[nodiscard]] bool Close();

    // The error number of the last Open, WriteAll or Sync that failed since
    // the last successful Open; 0 when none has.
    [[nodiscard]] int LastError() const { return lastError_; }

private:
    friend class DirectReads;
    friend class PartialItem; // renames and removes a folder through its lock

    // Takes fd, just opened at path, as this file's.
    bool Adopt(int fd, std::string path);

    int fd_ = -1;
    int lastError_ = 0;
    std::string path_;
};

// How many descriptors the process may have open at once.
[[nodiscard]] std::size_t OpenFileLimit();

// Grows the process's table of descriptors at once to hold numbers up to
// count, where the limit allows. It only ever grows, and growing it while
// other threads run waits for a grace period of the kernel's: once here
// instead of at every doubling while thousands of files are opened.
void ReserveDescriptors(std::size_t count);

// True for an error that means the file system is full or the user's quota is
// used up: no more blocks or no more inodes.
[[nodiscard]] bool IsNoSpaceError(int error);

// Test seam: lets a test make chosen file operations fail the way a locked file
// or a failing device would (an open with EACCES, the rest with EIO; a full disk
// is a real one in the tests). The hook returns true to fail the call; offset is
// the file position of a read or write. Nothing in the programs sets it.
enum class FileOp { Open, Read, Write, Sync };
using FileFaultHook = std::function<bool(FileOp op, const std::string& path, std::int64_t offset, std::size_t length)>;
void SetFileFaultHook(FileFaultHook hook);

// Flushes a directory's entries (a new or removed file in it) to the device.
[[nodiscard]] bool SyncDirectory(const std::string& path);

} // namespace corvane
