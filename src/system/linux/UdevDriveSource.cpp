#include "system/Drives.h"
#include "system/linux/MountTable.h"
#include "system/linux/Udev.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvane {
namespace {

// A uevent monitor on block devices and the mount table, the two places where a
// stick becomes usable: udev reports the device, the mount table its mount.
class TUdevDriveWatch final : public TDriveWatch {
public:
    explicit TUdevDriveWatch(const std::string& mountInfoPath) : context_(udev_new()) {
        if (context_) {
            monitor_.reset(udev_monitor_new_from_netlink(context_.get(), "udev"));
        }
        if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "block", nullptr) < 0 ||
                         udev_monitor_enable_receiving(monitor_.get()) < 0)) {
            monitor_.reset();
        }
        mountFd_ = ::open(mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
        DrainMountTable();
    }
    ~TUdevDriveWatch() override {
        if (mountFd_ >= 0) {
            ::close(mountFd_);
        }
    }
    TUdevDriveWatch(const TUdevDriveWatch&) = delete;
    TUdevDriveWatch& operator=(const TUdevDriveWatch&) = delete;

    [[nodiscard]] bool IsOpen() const { return monitor_ != nullptr || mountFd_ >= 0; }

    [[nodiscard]] std::vector<DriveWatchHandle> Handles() const override {
        std::vector<DriveWatchHandle> handles;
        if (monitor_) {
            handles.push_back({udev_monitor_get_fd(monitor_.get()), POLLIN});
        }
        if (mountFd_ >= 0) {
            // The kernel raises POLLPRI (with POLLERR) on the mount table when
            // a mount is added or removed.
            handles.push_back({mountFd_, POLLPRI});
        }
        return handles;
    }

    void Drain() override {
        if (monitor_) {
            // The socket does not block: this ends when the queue is empty.
            while (UdevDevice device{udev_monitor_receive_device(monitor_.get())}) {
            }
        }
        DrainMountTable();
    }

private:
    // Reading the table to its end is what re-arms the kernel's notification.
    void DrainMountTable() {
        if (mountFd_ < 0 || ::lseek(mountFd_, 0, SEEK_SET) < 0) {
            return;
        }
        char buffer[4096];
        ssize_t n;
        do {
            n = ::read(mountFd_, buffer, sizeof buffer);
        } while (n > 0 || (n < 0 && errno == EINTR));
    }

    UdevContext context_;
    UdevMonitor monitor_;
    int mountFd_ = -1;
};

class TUdevDriveSource final : public TDriveSource {
public:
    explicit TUdevDriveSource(std::string mountInfoPath) : mountInfoPath_(std::move(mountInfoPath)) {}

    [[nodiscard]] std::vector<DriveInfo> ListDrives() const override {
        std::vector<DriveInfo> drives;
        UdevContext context(udev_new());
        if (!context) {
            return drives;
        }
        UdevEnumerate enumerate(udev_enumerate_new(context.get()));
        if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "block") < 0 ||
            udev_enumerate_scan_devices(enumerate.get()) < 0) {
            return drives;
        }
        const std::vector<MountEntry> mounts = ReadMountInfo(mountInfoPath_);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
            UdevDevice device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
            if (!device || udev_device_get_devnode(device.get()) == nullptr) {
                continue;
            }
            drives.push_back(Describe(device.get(), mounts));
        }
        return drives;
    }

    [[nodiscard]] std::unique_ptr<TDriveWatch> OpenWatch() const override {
        auto watch = std::make_unique<TUdevDriveWatch>(mountInfoPath_);
        if (!watch->IsOpen()) {
            return nullptr;
        }
        return watch;
    }

private:
    static DriveInfo Describe(udev_device* device, const std::vector<MountEntry>& mounts) {
        DriveInfo drive;
        drive.DevicePath = udev_device_get_devnode(device);
        const char* type = udev_device_get_devtype(device);
        // A partition takes the removable flag of its disk.
        udev_device* disk = type != nullptr && std::string(type) == "partition"
                                ? udev_device_get_parent_with_subsystem_devtype(device, "block", "disk")
                                : device;
        drive.Removable = UdevAttribute(disk, "removable") == "1";
        // Without udev's database the SCSI peripheral type still tells a
        // CD-ROM (5).
        drive.CdRom = UdevProperty(device, "ID_CDROM") == "1" || UdevProperty(disk, "ID_CDROM") == "1" ||
                      UdevAttribute(disk, "device/type") == "5";
        drive.FileSystem = UdevProperty(device, "ID_FS_TYPE");
        drive.FileSystemUuid = UdevProperty(device, "ID_FS_UUID");

        const dev_t number = udev_device_get_devnum(device);
        const MountEntry* mount = nullptr;
        for (const MountEntry& candidate : mounts) {
            // Only a mount of the whole file system is the drive's root, and the
            // first one in the table wins, as a volume has one drive letter.
            if (candidate.Root != "/") {
                continue;
            }
            const bool sameNumber = number != 0 && candidate.Major == major(number) && candidate.Minor == minor(number);
            if (sameNumber || candidate.Source == drive.DevicePath) {
                mount = &candidate;
                break;
            }
        }
        if (mount != nullptr) {
            drive.MountPoint = mount->MountPoint;
            if (drive.FileSystem.empty()) {
                drive.FileSystem = mount->FileSystem;
            }
        }
        return drive;
    }

    std::string mountInfoPath_;
};

} // namespace

std::shared_ptr<const TDriveSource> MakeSystemDriveSource(const std::string& mountInfoPath) {
    return std::make_shared<TUdevDriveSource>(mountInfoPath);
}

} // namespace corvane
