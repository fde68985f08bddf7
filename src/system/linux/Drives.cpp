/*
 * Answers questions about mounted drives through the current drive source: which removable or
 * optical drives are ready, whether a given root is ready, and its volume serial and MD5 id. A
 * drive is ready only when it is mounted, statvfs answers for its mount point, and its file system
 * UUID yields a non-empty serial. Lookups match a root against the mount point or the device node.
 */
#include "system/Drives.h"

#include "crypto/Cipher.h"
#include "system/Path.h"

#include <algorithm>
#include <cctype>
#include <sys/statvfs.h>

namespace corvane {
namespace {

// Mounted, answering, and with a serial that can serve as an identity.
bool IsReady(const DriveInfo& drive) {
    struct statvfs fs {};
    return !drive.MountPoint.empty() && ::statvfs(drive.MountPoint.c_str(), &fs) == 0 &&
           !VolumeSerialFromUuid(drive.FileSystem, drive.FileSystemUuid).empty();
}

// The ready drive whose root, or device node, is root.
bool FindReadyDrive(const std::string& root, DriveInfo& found) {
    if (root.empty()) {
        return false;
    }
    const std::string wanted = WithoutTrailingSeparators(root);
    // The first ready match wins; a drive that matches but is not ready does not end the search.
    for (DriveInfo& drive : CurrentDriveSource()->ListDrives()) {
        if ((drive.MountPoint == wanted || drive.DevicePath == wanted) && IsReady(drive)) {
            found = std::move(drive);
            return true;
        }
    }
    return false;
}

} // namespace

void GetSmartKeyDrives(std::vector<std::string>& drives) {
    std::vector<std::string> roots;
    for (const DriveInfo& drive : CurrentDriveSource()->ListDrives()) {
        if ((drive.Removable || drive.CdRom) && IsReady(drive)) {
            roots.push_back(drive.MountPoint);
        }
    }
    // Roots in order, as Windows lists drive letters.
    std::sort(roots.begin(), roots.end());
    // unique drops only adjacent duplicates, so it needs the sort first; a mount point listed
    // twice appears once.
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    // Appended, so entries already in drives stay in front.
    drives.insert(drives.end(), roots.begin(), roots.end());
}

bool IsDriveReady(const std::string& root) {
    DriveInfo drive;
    return FindReadyDrive(root, drive);
}

std::string GetVolumeSerialText(const std::string& root) {
    DriveInfo drive;
    if (!FindReadyDrive(root, drive)) {
        return {};
    }
    return VolumeSerialFromUuid(drive.FileSystem, drive.FileSystemUuid);
}

std::string GetSmartKeyId(const std::string& root) {
    const std::string serial = GetVolumeSerialText(root);
    // An unready or unknown root gives an empty id, never a hash of the empty string.
    return serial.empty() ? std::string() : Md5Hex(serial);
}

} // namespace corvane
