#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

// One block device (a whole disk or a partition) as the drive listing sees it.
struct DriveInfo {
    std::string DevicePath;     // the device node, such as /dev/sdb1
    std::string MountPoint;     // where its file system is mounted; empty when it is not
    std::string FileSystem;     // blkid's type: vfat, exfat, ntfs, ext4, iso9660, ...
    std::string FileSystemUuid; // blkid's UUID text, as udev reports it
    bool Removable = false;     // the disk's removable flag (USB sticks, card readers)
    bool CdRom = false;         // an optical drive
};

// Descriptors that become ready when the drives may have changed.
struct DriveWatchHandle {
    int Fd = -1;
    short Events = 0; // poll events to wait for
};

// What tells of changes to the drives: open while it exists.
class TDriveWatch {
public:
    virtual ~TDriveWatch() = default;
    [[nodiscard]] virtual std::vector<DriveWatchHandle> Handles() const = 0;
    // Takes in what made a handle ready, so that the next poll waits again.
    virtual void Drain() = 0;
};

// Where the drive functions learn which block devices exist and where they are
// mounted. The system's source reads udev and the mount table; tests put their
// own in with SetDriveSource. Implementations are safe to call from any
// thread.
class TDriveSource {
public:
    virtual ~TDriveSource() = default;
    // Every block device, fixed ones included, in a stable order.
    [[nodiscard]] virtual std::vector<DriveInfo> ListDrives() const = 0;
    // Null when the changes cannot be watched.
    [[nodiscard]] virtual std::unique_ptr<TDriveWatch> OpenWatch() const = 0;
};

// The system's source over libudev and a mount table in the format of
// /proc/self/mountinfo.
[[nodiscard]] std::shared_ptr<const TDriveSource>
MakeSystemDriveSource(const std::string& mountInfoPath = "/proc/self/mountinfo");

// The source every drive function below uses; the system's unless replaced.
[[nodiscard]] std::shared_ptr<const TDriveSource> CurrentDriveSource();
// Replaces it; null restores the system's. Returns the one it replaced.
std::shared_ptr<const TDriveSource> SetDriveSource(std::shared_ptr<const TDriveSource> source);

// Appends the root (mount point) of every ready removable or CD-ROM drive, in
// the order of the roots. Fixed disks are never listed, even on USB.
void GetSmartKeyDrives(std::vector<std::string>& drives);

// True when the volume at root can be read: root (a mount point, or the device
// node of a mounted file system) is mounted, answers, and its volume serial is
// known.
[[nodiscard]] bool IsDriveReady(const std::string& root);

// The volume serial of the file system mounted at root as the 8 upper-case hex
// digits Windows shows for the same volume: FAT and exFAT give their volume id,
// NTFS the low 32 bits of its serial, other file systems the first 8 hex digits
// of their UUID. Empty when the drive is not ready: an empty serial is never an
// identity.
[[nodiscard]] std::string GetVolumeSerialText(const std::string& root);

// Md5Hex of the volume serial text; empty when that is empty. Callers treat an
// empty identity as "no usable key" and never write or accept it.
[[nodiscard]] std::string GetSmartKeyId(const std::string& root);

// The volume serial text for a file system's type and UUID; empty when the UUID
// gives fewer than 8 hex digits (or not 16 for NTFS).
[[nodiscard]] std::string VolumeSerialFromUuid(const std::string& fileSystem, const std::string& uuid);

// The identifying data of a physical disk.
struct TDiskQuery {
    std::int32_t DriveNumber = 0;
    std::string DevicePath;
    std::string BusType;
    std::string VendorId;
    std::string ProductId;
    std::string ProductRevision;
    std::string SerialNumber;
    std::int32_t ErrorCode = 0; // errno value; 0 when the disk was found
    bool HasSerial = false;
    std::string Composite;   // DevicePath@VendorId@ProductId@ProductRevision@SerialNumber@BusType
    std::string Fingerprint; // Sha256Hex(Composite)
};

// Fills query for physical drive driveNumber: the driveNumber-th whole disk of
// /sys/block, leaving out loop, ram, zram, device-mapper, md, optical, hidden
// and virtual block devices, internal disks before removable and USB ones,
// each group in the order of its sysfs device path, which stays the same across
// reboots. When no such disk exists, ErrorCode is ENODEV and the texts stay
// empty, but Composite and Fingerprint are still built from them, so that the
// fingerprint is the same on every run of such a machine.
void GetDiskQuery(int driveNumber, TDiskQuery& query);

// The serial number as the disk query records it: a raw text of at most 20
// characters trimmed; a longer one cut to 20 bytes, each pair swapped, trimmed.
[[nodiscard]] std::string DiskSerialText(const std::string& raw);

// The Windows name of a storage bus type number; "Unknown" for numbers it does
// not know.
[[nodiscard]] std::string GetBusTypeName(int busType);

} // namespace corvane
