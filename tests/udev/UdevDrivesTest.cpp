// The udev side of the drive functions, against umockdev testbeds that fake
// /sys, /dev and uevents. Runs under umockdev-wrapper.
#include "SystemTestSupport.h"
#include "TestSupport.h"
#include "crypto/Cipher.h"
#include "system/DeviceNotifier.h"
#include "system/Drives.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <umockdev.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// One fake block device. Record turns it into umockdev text. Properties become udev "E:" entries,
// Attributes become sysfs "A:" files, and Partition decides both DEVTYPE and the extra partition
// attribute.
struct BlockDevice {
    std::string SysPath; // below /sys, such as /devices/.../block/sdb
    std::string Name;
    bool Partition = false;
    int Major = 0;
    int Minor = 0;
    std::map<std::string, std::string> Properties;
    std::map<std::string, std::string> Attributes;
    std::string DeviceLink; // the "device" link of a disk, relative
};

// A device in umockdev's record format.
std::string Record(const BlockDevice& device) {
    // The "\\n" in the C++ source is a backslash and an n, an escape that umockdev's format reads
    // as a newline. So a sysfs value such as dev reads "8:16" plus a newline, the way the kernel
    // writes it for a disk with major 8 and minor 16.
    std::string text = "P: " + device.SysPath + "\nN: " + device.Name + "\nE: DEVNAME=/dev/" + device.Name +
                       "\nE: SUBSYSTEM=block\nE: DEVTYPE=" + (device.Partition ? "partition" : "disk") +
                       "\nE: MAJOR=" + std::to_string(device.Major) + "\nE: MINOR=" + std::to_string(device.Minor) +
                       "\nA: dev=" + std::to_string(device.Major) + ":" + std::to_string(device.Minor) + "\\n\n";
    // Every partition this builds gets the attribute value 1, whatever its number.
    if (device.Partition) {
        text += "A: partition=1\\n\n";
    }
    // std::map iterates in name order, so the same device always yields the same record text.
    for (const auto& [name, value] : device.Properties) {
        text += "E: " + name + "=" + value + "\n";
    }
    for (const auto& [name, value] : device.Attributes) {
        text += "A: " + name + "=" + value + "\\n\n";
    }
    // The link is resolved from the disk's own folder. For sdb under kUsbHost, "../../../6:0:0:0"
    // climbs from block/sdb past block and 6:0:0:0 to target6:0:0, then comes back down to the
    // SCSI device.
    if (!device.DeviceLink.empty()) {
        text += "L: device=" + device.DeviceLink + "\n";
    }
    // The empty line closes the record.
    return text + "\n";
}

// A SCSI device (the parent of a disk) with its inquiry texts.
std::string ScsiRecord(const std::string& sysPath, const std::string& vendor, const std::string& model,
                       const std::string& revision, int type, const std::string& vpdSerialHex = "") {
    // The vendor and model values are kept padded with trailing blanks, as given, and the
    // expectations further down compare trimmed texts. Type 0 is a direct-access disk and type 5 a
    // CD/DVD device, following the SCSI peripheral device types.
    std::string text = "P: " + sysPath + "\nE: SUBSYSTEM=scsi\nA: vendor=" + vendor + "\\n\nA: model=" + model +
                       "\\n\nA: rev=" + revision + "\\n\nA: type=" + std::to_string(type) + "\\n\n";
    if (!vpdSerialHex.empty()) {
        // An "H:" line carries a binary attribute, written as hex digits.
        text += "H: vpd_pg80=" + vpdSerialHex + "\n";
    }
    return text + "\n";
}

// Two uppercase hex digits per byte, high nibble first; the byte 0x80 gives "80". Iterating as
// unsigned char keeps the shift and mask in the range 0–255.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

// VPD page 0x80 holding serial.
std::string VpdSerialPage(const std::string& serial) {
    // The explicit length 3 is needed because the literal contains zero bytes. The page is: byte 0
    // holds the device type, byte 1 the page code 0x80, bytes 2–3 the length with its high byte
    // zero, then the serial. A 15-character serial therefore starts "0080000F". This layout only
    // works for serials shorter than 256 bytes.
    return Hex(std::string("\x00\x80\x00", 3) + static_cast<char>(serial.size()) + serial);
}

// Each test gets a fresh testbed. umockdev redirects /sys and /dev through LD_PRELOAD, so SetUp
// checks for it before building anything.
class Testbed : public ::testing::Test {
protected:
    void SetUp() override {
        const char* preload = std::getenv("LD_PRELOAD");
        ASSERT_TRUE(preload != nullptr && std::string(preload).find("umockdev") != std::string::npos)
            << "run under umockdev-wrapper: without it these tests would read the real /sys";
        bed_ = umockdev_testbed_new();
        ASSERT_NE(bed_, nullptr);
    }
    void TearDown() override {
        // bed_ stays null when an assertion in SetUp stopped it early.
        if (bed_ != nullptr) {
            g_object_unref(bed_);
        }
    }

    // A failed parse is an EXPECT, not an ASSERT, so the following Adds still run; the GError
    // message and the offending record are printed, then the error is freed.
    void Add(const std::string& record) {
        GError* error = nullptr;
        const bool added = umockdev_testbed_add_from_string(bed_, record.c_str(), &error);
        EXPECT_TRUE(added) << (error != nullptr ? error->message : "") << "\n" << record;
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    void Add(const BlockDevice& device) { Add(Record(device)); }

    // Sends a uevent such as "add", "change" or "remove" for the device's /sys path.
    void Event(const BlockDevice& device, const char* action) {
        umockdev_testbed_uevent(bed_, ("/sys" + device.SysPath).c_str(), action);
    }

    UMockdevTestbed* bed_ = nullptr;
};

// SCSI hosts under separate controllers: USB on 0000:00:14.0, the SATA and optical ones on
// 0000:00:17.0.
const std::string kUsbHost = "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0";
const std::string kSataHost = "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
const std::string kOpticalHost = "/devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0";
const std::string kUsbDiskHost = "/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host7/target7:0:0/7:0:0:0";

// Another SCSI device beside host, such as the next LUN of a card reader.
std::string Sibling(const std::string& host, const std::string& name) {
    // Replaces the last path component. Sibling(kUsbHost, "6:0:0:1") gives the same path ending in
    // target6:0:0/6:0:0:1.
    return host.substr(0, host.find_last_of('/') + 1) + name;
}

// Whole sd disks take major 8. The minors passed in go in steps of 16 (sdb 16, sdc 32), leaving
// room for partition minors. The device link names the host's last component, so kUsbHost gives
// "../../../6:0:0:0".
BlockDevice Disk(const std::string& host, const std::string& name, int minor, bool removable,
                 std::map<std::string, std::string> properties = {}) {
    return {host + "/block/" + name,
            name,
            false,
            8,
            minor,
            std::move(properties),
            {{"removable", removable ? "1" : "0"}},
            "../../../" + host.substr(host.find_last_of('/') + 1)};
}

// The partition lies inside the disk's sysfs folder and takes the minor disk.Minor + number.
// Partition 1 of sdb (8:16) becomes sdb1 at 8:17, the number the mount table lists for it. The
// file system type and UUID are udev properties, and a partition gets no device link.
BlockDevice Partition(const BlockDevice& disk, int number, const std::string& fileSystem, const std::string& uuid) {
    BlockDevice partition{disk.SysPath + "/" + disk.Name + std::to_string(number),
                          disk.Name + std::to_string(number),
                          true,
                          disk.Major,
                          disk.Minor + number,
                          {{"ID_FS_TYPE", fileSystem}, {"ID_FS_UUID", uuid}},
                          {},
                          ""};
    return partition;
}

// A machine with a vfat stick, an NTFS stick, a data CD, a fixed SATA disk, a
// USB disk that reports itself fixed and a stick that is not mounted. Mount
// points are temporary folders listed in a mount table the test writes.
class SmartKeyTestbed : public Testbed {
protected:
    // Each SCSI parent is added before the disk whose device link points to it, and each disk
    // before its partition, whose path lies inside the disk's folder.
    void SetUp() override {
        Testbed::SetUp();
        // The mount points in the table name real directories inside the temporary folder.
        for (const char* folder : {"media/KEY ONE", "media/NTFS", "media/CDROM", "media/HDD", "data", "bind"}) {
            fs::create_directories(dir_ / folder);
        }
        Add(ScsiRecord(kUsbHost, "SanDisk ", "Cruzer Blade    ", "1.00", 0));
        Add(stick_);
        Add(stickVolume_);
        Add(ScsiRecord(Sibling(kUsbHost, "6:0:0:1"), "SanDisk ", "Cruzer Blade    ", "1.00", 0));
        Add(ntfsStick_);
        Add(ntfsVolume_);
        Add(ScsiRecord(kOpticalHost, "HL-DT-ST", "DVDRAM GH24NSD1 ", "LG00", 5));
        Add(cdrom_);
        Add(ScsiRecord(kSataHost, "ATA     ", "Samsung SSD 860 ", "4B6Q", 0));
        Add(fixed_);
        Add(fixedVolume_);
        Add(ScsiRecord(kUsbDiskHost, "WD      ", "Elements 25A2   ", "1026", 0));
        Add(usbDisk_);
        Add(usbDiskVolume_);
        Add(ScsiRecord(Sibling(kUsbHost, "6:0:0:2"), "Generic ", "SD Reader       ", "1.00", 0));
        Add(unmounted_);
        Add(unmountedVolume_);
        // With no extra lines, sde1 appears nowhere in the table and so stays unmounted.
        WriteMountTable("");
        source_ = MakeSystemDriveSource(mountInfo_);
        // installed_ holds the source for the whole test and is reset in TearDown before the
        // testbed is released.
        installed_ = std::make_unique<test::ScopedDriveSource>(source_);
    }
    void TearDown() override {
        installed_.reset();
        Testbed::TearDown();
    }

    // The table as the kernel writes it, with the given extra lines.
    void WriteMountTable(const std::string& extra) {
        // The table follows the mountinfo format: id, parent id, major:minor, root inside the file
        // system, mount point, options, optional fields, a dash, file system type, source and
        // super options. The kernel escapes a blank as \040, which is why "KEY ONE" is written
        // "KEY\040ONE".
        const std::string media = (dir_ / "media").c_str();
        test::WriteFile(mountInfo_, "22 1 0:21 / /proc rw,relatime - proc proc rw\n"
                                    "28 1 8:1 / " +
                                        dir_ / "data" +
                                        " rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                        // A bind mount of a folder of the stick comes first but is not its root.
                                        "39 28 8:17 /photos " +
                                        dir_ / "bind" +
                                        " rw,relatime - vfat /dev/sdb1 rw\n"
                                        "40 28 8:17 / " +
                                        media +
                                        "/KEY\\040ONE rw,nosuid,nodev shared:200 - vfat /dev/sdb1 rw\n"
                                        // ntfs-3g through FUSE: the number is FUSE's, the source names the device.
                                        "41 28 0:55 / " +
                                        media +
                                        "/NTFS rw,nosuid,nodev - fuseblk /dev/sdc1 rw,user_id=0\n"
                                        "42 28 11:0 / " +
                                        media +
                                        "/CDROM ro,nosuid,nodev - iso9660 /dev/sr0 ro\n"
                                        "43 28 8:49 / " +
                                        media + "/HDD rw,nosuid,nodev - ntfs3 /dev/sdd1 rw\n" + extra);
    }

    // dir_ is declared before mountInfo_ because members are initialised in declaration order, and
    // mountInfo_'s initialiser uses dir_.
    test::TempDir dir_;
    std::string mountInfo_ = dir_ / "mountinfo";
    std::shared_ptr<const TDriveSource> source_;
    std::unique_ptr<test::ScopedDriveSource> installed_;

    // Only sdb and sdd carry ID_BUS. sdd reports removable 0 even though it is on USB, which lets
    // the tests separate the removable flag from the bus.
    BlockDevice stick_ = Disk(kUsbHost, "sdb", 16, true, {{"ID_BUS", "usb"}});
    BlockDevice stickVolume_ = Partition(stick_, 1, "vfat", "1A2B-3C4D");
    BlockDevice ntfsStick_ = Disk(Sibling(kUsbHost, "6:0:0:1"), "sdc", 32, true);
    BlockDevice ntfsVolume_ = Partition(ntfsStick_, 1, "ntfs", "0123456789ABCDEF");
    // The optical disc has no partition: the file system properties sit on sr0 itself, at major
    // 11, minor 0.
    BlockDevice cdrom_{kOpticalHost + "/block/sr0",
                       "sr0",
                       false,
                       11,
                       0,
                       {{"ID_CDROM", "1"}, {"ID_FS_TYPE", "iso9660"}, {"ID_FS_UUID", "2020-01-01-12-00-00-00"}},
                       {{"removable", "1"}},
                       "../../../1:0:0:0"};
    BlockDevice fixed_ = Disk(kSataHost, "sda", 0, false, {{"ID_BUS", "ata"}});
    BlockDevice fixedVolume_ = Partition(fixed_, 1, "ext4", "3e6be9de-8139-11d1-9106-a43f08d823a6");
    BlockDevice usbDisk_ = Disk(kUsbDiskHost, "sdd", 48, false, {{"ID_BUS", "usb"}});
    BlockDevice usbDiskVolume_ = Partition(usbDisk_, 1, "ntfs", "FEDCBA9876543210");
    BlockDevice unmounted_ = Disk(Sibling(kUsbHost, "6:0:0:2"), "sde", 64, true);
    BlockDevice unmountedVolume_ = Partition(unmounted_, 1, "vfat", "5555-6666");
};

// Each listed drive is keyed by its device node.
TEST_F(SmartKeyTestbed, DescribesEveryBlockDeviceWithItsMount) {
    std::map<std::string, DriveInfo> byNode;
    for (const DriveInfo& drive : source_->ListDrives()) {
        byNode[drive.DevicePath] = drive;
    }
    const std::string media = dir_ / "media";
    struct Expected {
        std::string Node, Mount, FileSystem, Uuid;
        bool Removable, CdRom;
    };
    // The whole disk sdb has no mount or file system of its own, because only its partition is
    // mounted. sdb1 reports the KEY ONE root, not the bind mount that precedes it in the table.
    // sdc1 is found only through the FUSE entry's source.
    const Expected cases[] = {
        {"/dev/sdb", "", "", "", true, false},
        {"/dev/sdb1", media + "/KEY ONE", "vfat", "1A2B-3C4D", true, false},
        {"/dev/sdc1", media + "/NTFS", "ntfs", "0123456789ABCDEF", true, false},
        {"/dev/sr0", media + "/CDROM", "iso9660", "2020-01-01-12-00-00-00", true, true},
        {"/dev/sda1", dir_ / "data", "ext4", "3e6be9de-8139-11d1-9106-a43f08d823a6", false, false},
        {"/dev/sdd1", media + "/HDD", "ntfs", "FEDCBA9876543210", false, false},
        {"/dev/sde1", "", "vfat", "5555-6666", true, false},
    };
    for (const Expected& e : cases) {
        ASSERT_TRUE(byNode.count(e.Node)) << e.Node;
        const DriveInfo& drive = byNode[e.Node];
        EXPECT_EQ(drive.MountPoint, e.Mount) << e.Node;
        EXPECT_EQ(drive.FileSystem, e.FileSystem) << e.Node;
        EXPECT_EQ(drive.FileSystemUuid, e.Uuid) << e.Node;
        EXPECT_EQ(drive.Removable, e.Removable) << e.Node;
        EXPECT_EQ(drive.CdRom, e.CdRom) << e.Node;
    }
}

// The fixed disk sda1 and sdd1, which reports itself fixed, are left out, as are the unmounted
// sde1 and the bind mount. The expected list is in path order.
TEST_F(SmartKeyTestbed, ListsMountedSticksAndDiscsButNoFixedDisk) {
    std::vector<std::string> drives;
    GetSmartKeyDrives(drives);
    const std::string media = dir_ / "media";
    EXPECT_EQ(drives, (std::vector<std::string>{media + "/CDROM", media + "/KEY ONE", media + "/NTFS"}));
}

TEST_F(SmartKeyTestbed, SerialAndIdentityMatchWindows) {
    const std::string media = dir_ / "media";
    // The expected texts drop the dashes and keep eight characters. That is the whole vfat serial
    // "1A2B3C4D", the last eight of the NTFS UUID "89ABCDEF", and "20200101" from the start of the
    // ISO date.
    EXPECT_EQ(GetVolumeSerialText(media + "/KEY ONE"), "1A2B3C4D");
    // The identity is the MD5 hex of the serial text, and the same value comes back whether the
    // volume is named by its mount point or by its device node.
    EXPECT_EQ(GetSmartKeyId(media + "/KEY ONE"), Md5Hex("1A2B3C4D"));
    EXPECT_EQ(GetSmartKeyId("/dev/sdb1"), Md5Hex("1A2B3C4D"));
    EXPECT_EQ(GetVolumeSerialText(media + "/NTFS"), "89ABCDEF");
    EXPECT_EQ(GetVolumeSerialText(media + "/CDROM"), "20200101");
    // Not mounted, so not ready and without identity.
    EXPECT_FALSE(IsDriveReady("/dev/sde1"));
    EXPECT_FALSE(IsDriveReady("/dev/sde"));
    EXPECT_EQ(GetSmartKeyId("/dev/sde1"), "");
    // A bind mount of a folder is not the drive's root.
    EXPECT_FALSE(IsDriveReady(dir_ / "bind"));
}

TEST_F(SmartKeyTestbed, AStickThatIsMountedLaterBecomesAKey) {
    const std::string mount = dir_ / "media/LATER";
    fs::create_directories(mount);
    EXPECT_FALSE(IsDriveReady(mount));
    WriteMountTable("50 28 8:65 / " + mount + " rw - vfat /dev/sde1 rw\n");
    EXPECT_TRUE(IsDriveReady(mount));
    EXPECT_EQ(GetSmartKeyId(mount), Md5Hex("55556666"));
    std::vector<std::string> drives;
    GetSmartKeyDrives(drives);
    EXPECT_NE(std::find(drives.begin(), drives.end(), mount), drives.end());
}

TEST_F(SmartKeyTestbed, AVolumeWhoseDeviceWentHasNoIdentity) {
    const std::string root = dir_ / "media/KEY ONE";
    ASSERT_EQ(GetVolumeSerialText(root), "1A2B3C4D");
    // Pulled out without unmounting: the table still lists it, udev does not.
    umockdev_testbed_remove_device(bed_, ("/sys" + stickVolume_.SysPath).c_str());
    EXPECT_EQ(GetVolumeSerialText(root), "");
    EXPECT_EQ(GetSmartKeyId(root), "");
    EXPECT_FALSE(IsDriveReady(root));
}

// Reports arrive on the notifier's callback and are queued, and each Next takes the next one.
TEST_F(SmartKeyTestbed, NotifierReportsUeventsOfSticksOnly) {
    test::EventQueue<DeviceChange> changes;
    TDeviceNotifier notifier([&](const DeviceChange& change) { changes.Push(change); });
    ASSERT_TRUE(notifier.Start());

    // A fixed disk arrives first: no report, so the first one is the stick's.
    const BlockDevice fixed = Disk(Sibling(kSataHost, "0:0:1:0"), "sdh", 112, false);
    Add(ScsiRecord(Sibling(kSataHost, "0:0:1:0"), "ATA     ", "Other disk", "1", 0));
    Add(fixed);
    Event(fixed, "add");

    // The stick sdf at minor 80 has its partition sdf1 at 8:81, the number the mount line below
    // uses.
    const std::string host = Sibling(kUsbHost, "6:0:0:5");
    const BlockDevice stick = Disk(host, "sdf", 80, true);
    const BlockDevice volume = Partition(stick, 1, "vfat", "ABCD-0001");
    Add(ScsiRecord(host, "Kingston", "DataTraveler    ", "1.00", 0));
    Add(stick);
    Event(stick, "add");
    std::optional<DeviceChange> change = changes.Next();
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->Event, DeviceChange::Kind::Arrival);
    EXPECT_EQ(change->DevicePath, "/dev/sdf");

    Add(volume);
    Event(volume, "add");
    change = changes.Next();
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->Event, DeviceChange::Kind::Arrival);
    EXPECT_EQ(change->DevicePath, "/dev/sdf1");
    // No table line names sdf1 yet.
    EXPECT_EQ(change->MountPoint, "");

    // Mounted: the table changes; the next uevent of the device brings it in.
    const std::string mount = dir_ / "media/KINGSTON";
    fs::create_directories(mount);
    WriteMountTable("51 28 8:81 / " + mount + " rw - vfat /dev/sdf1 rw\n");
    // Only the change uevent makes the notifier read the table again and report the mount point.
    Event(volume, "change");
    change = changes.Next();
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->Event, DeviceChange::Kind::Arrival);
    EXPECT_EQ(change->MountPoint, mount);

    // Pulled out. The kernel has removed the device by the time udev reports
    // it; the testbed can only report a device that is there, so the removal
    // is followed by the media change of the disk that the kernel also sends.
    Event(volume, "remove");
    umockdev_testbed_remove_device(bed_, ("/sys" + volume.SysPath).c_str());
    Event(stick, "change");
    change = changes.Next();
    ASSERT_TRUE(change.has_value());
    // The removal still carries the mount point; the table still lists sdf1 under it.
    EXPECT_EQ(change->Event, DeviceChange::Kind::Removal);
    EXPECT_EQ(change->DevicePath, "/dev/sdf1");
    EXPECT_EQ(change->MountPoint, mount);

    notifier.Stop();
}

// A SATA disk, an NVMe disk with its hidden multipath node, a USB stick on a
// controller that comes first on the PCI bus, a loop device and a DVD drive.
class DiskQueryTestbed : public Testbed {
protected:
    // sda's sysfs inquiry texts and VPD serial differ from its udev ID_MODEL and ID_SERIAL_SHORT,
    // so the expectations show which of the two is read. The optical drive, the hidden nvme0c0n1
    // node and loop0 all exist here, yet none of them becomes a numbered drive.
    void SetUp() override {
        Testbed::SetUp();
        Add(ScsiRecord(kUsbHost, "SanDisk ", "Cruzer Blade    ", "1.00", 0));
        Add(Disk(kUsbHost, "sdb", 16, true, {{"ID_BUS", "usb"}, {"ID_SERIAL_SHORT", "4C530001230920103374"}}));
        Add(ScsiRecord(kSataHost, "ATA     ", "Samsung SSD 860 EVO 500GB", "4B6Q", 0,
                       VpdSerialPage("S3Z9NB0K123456X")));
        // udev's own spelling differs: sysfs, which needs no udev, comes first.
        Add(Disk(kSataHost, "sda", 0, false,
                 {{"ID_BUS", "ata"}, {"ID_MODEL", "Samsung_SSD_860_EVO_500GB"}, {"ID_SERIAL_SHORT", "other"}}));
        Add(ScsiRecord(kOpticalHost, "HL-DT-ST", "DVDRAM GH24NSD1 ", "LG00", 5));
        Add(BlockDevice{kOpticalHost + "/block/sr0",
                        "sr0",
                        false,
                        11,
                        0,
                        {{"ID_CDROM", "1"}},
                        {{"removable", "1"}},
                        "../../../1:0:0:0"});
        // The NVMe controller is written by hand. Its model and serial are padded with blanks and
        // expected back trimmed, and no vendor value is given.
        Add("P: /devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0\nE: SUBSYSTEM=nvme\n"
            "A: model=Samsung SSD 970 EVO Plus 1TB          \\n\nA: serial=S4EWNX0R123456      \\n\n"
            "A: firmware_rev=2B2QEXM7\\n\n\n");
        Add(BlockDevice{"/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1",
                        "nvme0n1",
                        false,
                        259,
                        0,
                        {},
                        {{"removable", "0"}},
                        "../../nvme0"});
        Add(BlockDevice{"/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0c0n1",
                        "nvme0c0n1",
                        false,
                        259,
                        1,
                        {},
                        {{"removable", "0"}, {"hidden", "1"}},
                        "../../nvme0"});
        // loop0 lives under /devices/virtual and has no device link.
        Add(BlockDevice{"/devices/virtual/block/loop0", "loop0", false, 7, 0, {}, {{"removable", "0"}}, ""});
    }
};

// Drive numbers 0 to 2 give the SATA disk, then the NVMe disk, then the USB stick. Vendor and
// model texts come back without their padding.
TEST_F(DiskQueryTestbed, DrivesAreInternalDisksInHardwareOrderThenHotplugOnes) {
    struct Expected {
        std::string DevicePath, VendorId, ProductId, ProductRevision, SerialNumber, BusType;
    };
    const Expected drives[] = {
        {"/dev/sda", "ATA", "Samsung SSD 860 EVO 500GB", "4B6Q", "S3Z9NB0K123456X", "SATA"},
        {"/dev/nvme0n1", "", "Samsung SSD 970 EVO Plus 1TB", "2B2QEXM7", "S4EWNX0R123456", "NVMe"},
        {"/dev/sdb", "SanDisk", "Cruzer Blade", "1.00", "4C530001230920103374", "USB"},
    };
    for (int number = 0; number < 3; ++number) {
        const Expected& e = drives[number];
        TDiskQuery query;
        GetDiskQuery(number, query);
        EXPECT_EQ(query.ErrorCode, 0) << number;
        EXPECT_EQ(query.DriveNumber, number);
        EXPECT_EQ(query.DevicePath, e.DevicePath) << number;
        EXPECT_EQ(query.VendorId, e.VendorId) << number;
        EXPECT_EQ(query.ProductId, e.ProductId) << number;
        EXPECT_EQ(query.ProductRevision, e.ProductRevision) << number;
        EXPECT_EQ(query.SerialNumber, e.SerialNumber) << number;
        EXPECT_TRUE(query.HasSerial) << number;
        EXPECT_EQ(query.BusType, e.BusType) << number;
        // The six fields are joined with '@', and the fingerprint is the SHA-256 hex of that
        // joined text.
        const std::string composite = e.DevicePath + "@" + e.VendorId + "@" + e.ProductId + "@" + e.ProductRevision +
                                      "@" + e.SerialNumber + "@" + e.BusType;
        EXPECT_EQ(query.Composite, composite);
        EXPECT_EQ(query.Fingerprint, Sha256Hex(composite));
    }
    // Number 3 is past the last drive: it gives ENODEV and five '@' separators between empty
    // fields.
    TDiskQuery beyond;
    GetDiskQuery(3, beyond);
    EXPECT_EQ(beyond.ErrorCode, ENODEV);
    EXPECT_EQ(beyond.Composite, "@@@@@");
}

// This disk has no SCSI parent and no device link, so the vendor, model, revision and serial can
// only come from the udev properties, and the bus "scsi" is expected as "SCSI".
TEST_F(Testbed, DiskKnownOnlyToUdevTakesItsProperties) {
    Add(BlockDevice{"/devices/platform/host9/target9:0:0/9:0:0:0/block/sdx",
                    "sdx",
                    false,
                    65,
                    112,
                    {{"ID_BUS", "scsi"},
                     {"ID_VENDOR", "QEMU"},
                     {"ID_MODEL", "QEMU_HARDDISK"},
                     {"ID_REVISION", "2.5+"},
                     {"ID_SERIAL_SHORT", "drive-scsi0"}},
                    {{"removable", "0"}},
                    ""});
    TDiskQuery query;
    GetDiskQuery(0, query);
    EXPECT_EQ(query.ErrorCode, 0);
    EXPECT_EQ(query.Composite, "/dev/sdx@QEMU@QEMU_HARDDISK@2.5+@drive-scsi0@SCSI");
    EXPECT_TRUE(query.HasSerial);
}

// Even with no disk at all, the composite is "@@@@@" and the fingerprint is that text's hash, so
// every diskless machine gets the same value.
TEST_F(Testbed, MachineWithoutDisksStillGetsTheSameFingerprint) {
    TDiskQuery query;
    GetDiskQuery(0, query);
    EXPECT_NE(query.ErrorCode, 0);
    EXPECT_EQ(query.DevicePath, "");
    EXPECT_EQ(query.BusType, "");
    EXPECT_FALSE(query.HasSerial);
    EXPECT_EQ(query.Composite, "@@@@@");
    EXPECT_EQ(query.Fingerprint, Sha256Hex("@@@@@"));
    std::vector<std::string> drives;
    GetSmartKeyDrives(drives);
    EXPECT_TRUE(drives.empty());
}

} // namespace
} // namespace corvane
