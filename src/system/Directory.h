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
    std::uint64_t Links = 1; // names the file has, in any folder
    // The root of another mount, or on another device than the folder listing
    // it: what lies there belongs to another file system and is never entered.
    bool MountPoint = false;
    std::uint32_t Permissions = 0; // mode bits 07777
};

// Lists the items of a folder in the order the file system returns them,
// without "." and "..". Nothing is followed: a link is reported as a link, and
// a mount point as one. False when the folder cannot be listed.
[[nodiscard]] bool ListDirectory(const std::string& folder, std::vector<DirectoryItem>& items);

// The item at path itself, not what a link points to. False when it is missing.
[[nodiscard]] bool StatItem(const std::string& path, DirectoryItem& item);

// Single-item operations by path. None follows a symbolic link as the last
// component.
[[nodiscard]] bool MakeFolder(const std::string& path, unsigned permissions = 0777);
// Clears every write bit, as restoring a read-only file does.
[[nodiscard]] bool MakeReadOnly(const std::string& path);
// Sets the mode bits (07777) of a file or folder; never through a link.
[[nodiscard]] bool SetPermissions(const std::string& path, std::uint32_t permissions);
// Sets the last-write time of a file or folder, leaving its last-access time;
// never through a link.
[[nodiscard]] bool SetModifiedTime(const std::string& path, std::int64_t modifiedNs);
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
    // Whether this folder lies on the same mount as parent and is not itself a
    // mount point: a folder mounted over after it was listed is caught here.
    [[nodiscard]] bool OnSameMountAs(const DirectoryHandle& parent) const;

    [[nodiscard]] bool List(std::vector<DirectoryItem>& items) const;
    [[nodiscard]] bool StatChild(const std::string& name, DirectoryItem& item) const;
    // Never replaces an existing item.
    [[nodiscard]] bool RenameChild(const std::string& from, const std::string& to) const;
    [[nodiscard]] bool RemoveFile(const std::string& name) const;
    [[nodiscard]] bool RemoveFolder(const std::string& name) const;
    // Flushes every buffer of the file system holding the folder to the device.
    [[nodiscard]] bool FlushFileSystem() const;

private:
    friend class ChildFile;
    friend class File;
    int fd_ = -1;
};

// A regular file of an open folder, opened by name for reading without
// following a link and without waiting on a fifo or a device, so that what is
// checked through it is the file that is written.
class ChildFile {
public:
    ChildFile() = default;
    ~ChildFile();
    ChildFile(const ChildFile&) = delete;
    ChildFile& operator=(const ChildFile&) = delete;

    // False when the name is missing, a link or not a regular file.
    [[nodiscard]] bool Open(const DirectoryHandle& folder, const std::string& name);
    // The file as it is now.
    [[nodiscard]] bool Status(DirectoryItem& item) const;
    // Whether this process could take the file's name out of folder: the
    // folder is writable to it, neither the folder nor the file is immutable
    // or append-only, the file system is not read-only, and a sticky folder
    // lets it remove this file.
    [[nodiscard]] bool Removable(const DirectoryHandle& folder) const;
    // Overwrites the whole content once with zeros through a descriptor for
    // writing on this same file (named name in folder), lending the owner the
    // write bit meanwhile; after is the file's state once written. The zeros
    // reach the device with the next FlushFileSystem. False on any failure, the
    // file then possibly partly overwritten.
    [[nodiscard]] bool Overwrite(const DirectoryHandle& folder, const std::string& name, DirectoryItem& after) const;

private:
    int fd_ = -1;
    std::string name_;
};

} // namespace corvane
