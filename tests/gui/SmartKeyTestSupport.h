#pragma once

// Removable drives for the smart-key window tests: a umockdev testbed that
// fakes their block devices and uevents, and a mount table that mounts each
// one on a temporary folder. The tests run under umockdev-wrapper.

#include "SystemTestSupport.h"
#include "TestSupport.h"
#include "system/Drives.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
// glib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

namespace corvane::test {

class SmartDrives {
public:
    // False when the process does not run under umockdev-wrapper: the
    // testbed would then not be what udev reads.
    [[nodiscard]] static bool Available() {
        const char* preload = std::getenv("LD_PRELOAD");
        return preload != nullptr && std::string(preload).find("umockdev") != std::string::npos;
    }

    SmartDrives() : bed_(umockdev_testbed_new()) {
        WriteMountTable();
        installed_ = std::make_unique<ScopedDriveSource>(MakeSystemDriveSource(mountInfo_));
    }
    ~SmartDrives() {
        installed_.reset();
        g_object_unref(bed_);
    }
    SmartDrives(const SmartDrives&) = delete;
    SmartDrives& operator=(const SmartDrives&) = delete;

    // Plugs in a disk named sdX (one letter) with one partition holding a
    // vfat file system of this UUID, mounted on a folder named label; a fixed
    // disk when removable is false. Returns the mount point.
    std::string Plug(char letter, const std::string& label, const std::string& uuid, bool removable = true) {
        const std::string disk = std::string("sd") + letter;
        const int minor = (letter - 'a') * 16;
        const std::string diskPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(minor) + "/host" +
                                     std::to_string(minor) + "/block/" + disk;
        const std::string partPath = diskPath + "/" + disk + "1";
        Add("P: " + diskPath + "\nN: " + disk + "\nE: DEVNAME=/dev/" + disk +
            "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: MAJOR=8\nE: MINOR=" + std::to_string(minor) +
            "\nA: dev=8:" + std::to_string(minor) + "\\n\nA: removable=" + (removable ? "1" : "0") + "\\n\n\n");
        Add("P: " + partPath + "\nN: " + disk + "1\nE: DEVNAME=/dev/" + disk +
            "1\nE: SUBSYSTEM=block\nE: DEVTYPE=partition\nE: MAJOR=8\nE: MINOR=" + std::to_string(minor + 1) +
            "\nA: dev=8:" + std::to_string(minor + 1) +
            "\\n\nA: partition=1\\n\nE: ID_FS_TYPE=vfat\nE: ID_FS_UUID=" + uuid + "\n\n");
        const std::string mount = dir_.Path() / "media" / label;
        std::filesystem::create_directories(mount);
        mounts_[letter] = {mount, "8:" + std::to_string(minor + 1), "/dev/" + disk + "1", partPath, diskPath};
        WriteMountTable();
        umockdev_testbed_uevent(bed_, ("/sys" + diskPath).c_str(), "add");
        umockdev_testbed_uevent(bed_, ("/sys" + partPath).c_str(), "add");
        return mount;
    }

    // Pulls the disk out: unmounted, its partition gone, as the kernel
    // reports it.
    void Unplug(char letter) {
        const Mount mount = mounts_.at(letter);
        mounts_.erase(letter);
        WriteMountTable();
        umockdev_testbed_uevent(bed_, ("/sys" + mount.PartitionPath).c_str(), "remove");
        umockdev_testbed_remove_device(bed_, ("/sys" + mount.PartitionPath).c_str());
        umockdev_testbed_uevent(bed_, ("/sys" + mount.DiskPath).c_str(), "change");
    }

    [[nodiscard]] std::string MountPoint(char letter) const { return mounts_.at(letter).Point; }

    // Takes the partition away without a uevent: the list still shows the
    // drive, but its identity cannot be read.
    void VanishSilently(char letter) {
        umockdev_testbed_remove_device(bed_, ("/sys" + mounts_.at(letter).PartitionPath).c_str());
    }

private:
    struct Mount {
        std::string Point;
        std::string Numbers;
        std::string Device;
        std::string PartitionPath;
        std::string DiskPath;
    };

    void Add(const std::string& record) {
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(bed_, record.c_str(), &error)) {
            const std::string message = error != nullptr ? error->message : "unknown";
            if (error != nullptr) {
                g_error_free(error);
            }
            throw std::runtime_error("umockdev refused a device: " + message);
        }
    }

    void WriteMountTable() {
        std::string table = "22 1 0:21 / /proc rw,relatime - proc proc rw\n";
        int id = 40;
        for (const auto& [letter, mount] : mounts_) {
            table += std::to_string(id++) + " 1 " + mount.Numbers + " / " + mount.Point + " rw,nosuid,nodev - vfat " +
                     mount.Device + " rw\n";
        }
        WriteFile(mountInfo_, table);
    }

    TempDir dir_;
    std::string mountInfo_ = dir_ / "mountinfo";
    UMockdevTestbed* bed_;
    std::map<char, Mount> mounts_;
    std::unique_ptr<ScopedDriveSource> installed_;
};

} // namespace corvane::test
