#include "system/Drives.h"

#include "crypto/Cipher.h"
#include "system/Path.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sys/statvfs.h>

namespace corvane {
namespace {

std::mutex sourceMutex;
std::shared_ptr<const TDriveSource> replacedSource; // null: the system's

std::string UpperHexDigits(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return digits;
}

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
    for (DriveInfo& drive : CurrentDriveSource()->ListDrives()) {
        if ((drive.MountPoint == wanted || drive.DevicePath == wanted) && IsReady(drive)) {
            found = std::move(drive);
            return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<const TDriveSource> CurrentDriveSource() {
    {
        const std::lock_guard lock(sourceMutex);
        if (replacedSource) {
            return replacedSource;
        }
    }
    // The system's source holds nothing but the table path: a fresh one per
    // call is as good as a shared one.
    return MakeSystemDriveSource();
}

std::shared_ptr<const TDriveSource> SetDriveSource(std::shared_ptr<const TDriveSource> source) {
    const std::lock_guard lock(sourceMutex);
    std::swap(replacedSource, source);
    return source;
}

std::string VolumeSerialFromUuid(const std::string& fileSystem, const std::string& uuid) {
    const std::string digits = UpperHexDigits(uuid);
    if (fileSystem == "ntfs" || fileSystem == "ntfs3") {
        // blkid writes the 64-bit serial as 16 digits; Windows shows its low
        // 32 bits.
        return digits.size() == 16 && digits.size() == uuid.size() ? digits.substr(8) : std::string();
    }
    // FAT and exFAT ids are written as XXXX-XXXX, high half first, just as
    // Windows shows them.
    return digits.size() >= 8 ? digits.substr(0, 8) : std::string();
}

void GetSmartKeyDrives(std::vector<std::string>& drives) {
    std::vector<std::string> roots;
    for (const DriveInfo& drive : CurrentDriveSource()->ListDrives()) {
        if ((drive.Removable || drive.CdRom) && IsReady(drive)) {
            roots.push_back(drive.MountPoint);
        }
    }
    // Roots in order, as Windows lists drive letters.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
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
    return serial.empty() ? std::string() : Md5Hex(serial);
}

} // namespace corvane
