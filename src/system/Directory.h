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
    std::uint64_t Device = 0;     // with Inode, tells the same file from a replacement
    std::uint64_t Inode = 0;
};

// Lists the items of a folder in the order the file system returns them,
// without "." and "..". Nothing is followed: a link is reported as a link.
// False when the folder cannot be listed.
[[nodiscard]] bool ListDirectory(const std::string& folder, std::vector<DirectoryItem>& items);

// The item at path itself, not what a link points to. False when it is missing.
[[nodiscard]] bool StatItem(const std::string& path, DirectoryItem& item);

// Single-item operations by path. None follows a symbolic link as the last
// component.
[[nodiscard]] bool MakeFolder(const std::string& path, unsigned permissions = 0777);
// Clears every write bit, as restoring a read-only file does.
[[nodiscard]] bool MakeReadOnly(const std::string& path);
// Flushes every file system buffer of the file system holding path.
[[nodiscard]] bool SyncFileSystem(const std::string& path);

// An open folder through which its items are reached by name, so that a folder
// swapped for a symbolic link half-way can never redirect the walk. Nothing is
// followed: opening a link fails.
class DirectoryHandle {
public:
    DirectoryHandle() = default;
    ~DirectoryHandle();
    DirectoryHandle(DirectoryHandle&& other) noexcept;
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    [[nodiscard]] bool Open(const std::string& path);
    [[nodiscard]] bool OpenChild(const DirectoryHandle& parent, const std::string& name);
    [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }

    [[nodiscard]] bool List(std::vector<DirectoryItem>& items) const;
    [[nodiscard]] bool StatChild(const std::string& name, DirectoryItem& item) const;
    [[nodiscard]] bool RenameChild(const std::string& from, const std::string& to) const;
    [[nodiscard]] bool RemoveFile(const std::string& name) const;
    [[nodiscard]] bool RemoveFolder(const std::string& name) const;
    // Makes a child file writable by its owner, as a file must be before its
    // content can be overwritten.
    [[nodiscard]] bool MakeWritable(const std::string& name) const;
    // Overwrites a child file's content once in place. The new content reaches
    // the device with the next FlushFileSystem. False on any failure, the file
    // then partly overwritten.
    [[nodiscard]] bool OverwriteChild(const std::string& name) const;
    // Flushes every buffer of the file system holding the folder to the device.
    [[nodiscard]] bool FlushFileSystem() const;

private:
    int fd_ = -1;
};

} // namespace corvane
