/*
 * Checks how drives are turned into identities. Pure text helpers turn file-system UUIDs and raw
 * disk serials into serial text, and a table maps bus numbers to names. The disk query for drive 0
 * builds a composite record and a SHA-256 fingerprint, which must stay the same between calls. The
 * smart-key tests read drives through a fake source that each fixture test installs, and the
 * notifier tests feed that source a series of drive lists. The final test forks a child with its
 * own mount namespace to check that the system source's watch handles wake on a mount and on an
 * unmount.
 */
#include "system/Drives.h"

#include "SystemTestSupport.h"
#include "TestSupport.h"
#include "crypto/Cipher.h"
#include "system/DeviceNotifier.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace corvane {
namespace {

// Traced from the cases: vfat and exfat drop the dash and upper-case ("1a2b-3c4d" gives
// "1A2B3C4D"). ntfs and ntfs3 keep the last eight of exactly sixteen hex digits, so fifteen
// digits, or sixteen with a dash, give "". ext4 keeps its first group upper-cased. iso9660 keeps
// the digits of its first three groups ("2020-01-01-…" gives "20200101"). Any other malformed,
// empty or typeless input gives an empty serial.
TEST(VolumeSerial, IsWhatWindowsShowsForTheSameVolume) {
    struct Case {
        std::string FileSystem;
        std::string Uuid;
        std::string Serial;
    };
    const Case cases[] = {
        {"vfat", "1A2B-3C4D", "1A2B3C4D"},
        {"vfat", "0000-00FF", "000000FF"},
        {"exfat", "1a2b-3c4d", "1A2B3C4D"},
        {"ntfs", "0123456789ABCDEF", "89ABCDEF"},
        {"ntfs", "0123456789abcdef", "89ABCDEF"},
        {"ntfs3", "0123456789ABCDEF", "89ABCDEF"},
        {"ntfs", "0123456789ABCDE", ""},
        {"ntfs", "01234567-89ABCDEF", ""},
        {"ext4", "3e6be9de-8139-11d1-9106-a43f08d823a6", "3E6BE9DE"},
        {"iso9660", "2020-01-01-12-00-00-00", "20200101"},
        {"btrfs", "1234-567", ""},
        {"vfat", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The streamed file system and UUID name the failing case in the test output.
        EXPECT_EQ(VolumeSerialFromUuid(c.FileSystem, c.Uuid), c.Serial) << c.FileSystem << " " << c.Uuid;
    }
}

// Surrounding spaces and tabs are trimmed, and serials of up to twenty characters are kept as they
// are. A longer raw value keeps only its first twenty bytes, with each adjacent pair swapped. For
// example, "ab cdefghijklmnopqrstu" (22 characters) is cut to "ab cdefghijklmnopqrs" and then
// swapped to "bac edgfihkjmlonqpsr". The padded 40-character case swaps to the serial followed by
// spaces, and those spaces are then trimmed.
TEST(DiskSerial, LongSerialsAreCutAndPairSwapped) {
    const std::pair<std::string, std::string> cases[] = {
        {"S3Z9NB0K123456X", "S3Z9NB0K123456X"},
        {"  WD-WCC4N0123456\t ", "WD-WCC4N0123456"},
        {"12345678901234567890", "12345678901234567890"},
        // 40 characters: the first 20 bytes, each pair swapped.
        {"3S9ZBNK0214365 X    ABCDEFGHIJKLMNOPQRST", "S3Z9NB0K123456X"},
        {"ab cdefghijklmnopqrstu", "bac edgfihkjmlonqpsr"},
        {"", ""},
    };
    for (const auto& [raw, serial] : cases) {
        EXPECT_EQ(DiskSerialText(raw), serial) << raw;
    }
}

// Numbers 0 to 19 index the names array in order, and 0 itself is "Unknown". Out-of-range numbers,
// both above (20, 127, 255) and below (-1), must also give "Unknown" rather than index past the
// table.
TEST(BusTypeName, NamesEveryWindowsBusType) {
    const char* names[] = {"Unknown", "SCSI",  "ATAPI", "ATA",  "I394",     "SSA", "FIBRE",   "USB",
                           "RAID",    "ISCSI", "SAS",   "SATA", "Reserved", "MMC", "Virtual", "FileBackedVirtual",
                           "Spaces",  "NVMe",  "SCM",   "UFS"};
    for (int number = 0; number < 20; ++number) {
        EXPECT_EQ(GetBusTypeName(number), names[number]) << number;
    }
    for (const int number : {20, 127, 255, -1}) {
        EXPECT_EQ(GetBusTypeName(number), "Unknown") << number;
    }
}

// The test depends on the machine it runs on, so it checks relations rather than fixed values. The
// composite always joins six fields with "@", and the fingerprint is the 64-character SHA-256 hex
// of it. That holds even when the query fails, because then every field is empty and the composite
// is five "@".
TEST(DiskQuery, FillsWhatThisMachineReportsAndBuildsTheFingerprint) {
    TDiskQuery query;
    GetDiskQuery(0, query);
    EXPECT_EQ(query.DriveNumber, 0);
    EXPECT_EQ(query.Composite, query.DevicePath + "@" + query.VendorId + "@" + query.ProductId + "@" +
                                   query.ProductRevision + "@" + query.SerialNumber + "@" + query.BusType);
    EXPECT_EQ(query.Fingerprint, Sha256Hex(query.Composite));
    EXPECT_EQ(query.Fingerprint.size(), 64u);

    if (query.ErrorCode == 0) {
        EXPECT_EQ(query.DevicePath.rfind("/dev/", 0), 0u) << query.DevicePath;
        // Strips the five-character "/dev/" prefix, so "/dev/sda" becomes "sda" for the sysfs
        // lookups.
        const std::string name = query.DevicePath.substr(5);
        EXPECT_TRUE(fs::exists("/sys/block/" + name)) << name;
        EXPECT_FALSE(query.BusType.empty());
        // Whatever sysfs reports about the disk is in the record.
        std::ifstream serial("/sys/block/" + name + "/serial");
        std::string text;
        // Serial and vendor are checked only when sysfs has the file. The serial must equal
        // DiskSerialText of the sysfs line, so the query applies the same cut-and-swap rules.
        if (std::getline(serial, text)) {
            EXPECT_TRUE(query.HasSerial);
            EXPECT_EQ(query.SerialNumber, DiskSerialText(text));
        }
        std::ifstream vendor("/sys/block/" + name + "/device/vendor");
        if (std::getline(vendor, text)) {
            EXPECT_FALSE(query.VendorId.empty());
            // Only containment is required: the sysfs vendor line must include VendorId, not equal
            // it.
            EXPECT_NE(text.find(query.VendorId), std::string::npos);
        }
    } else {
        EXPECT_TRUE(query.DevicePath.empty());
        EXPECT_EQ(query.Composite, "@@@@@");
    }
    // Printed so that the log shows what this machine reported, whether the query succeeded or
    // not.
    std::cout << "drive 0: " << query.Composite << " error " << query.ErrorCode << "\n";

    // The protect engine keys every container with it: it must not change.
    TDiskQuery again;
    // A second query must give the same fingerprint, so nothing that varies between calls may
    // enter the composite.
    GetDiskQuery(0, again);
    EXPECT_EQ(again.Fingerprint, query.Fingerprint);
}

TEST(DiskQuery, ADriveNumberBeyondTheDisksFindsNothing) {
    TDiskQuery query;
    // 4096 is taken as a number no disk has. The query still echoes DriveNumber, leaves every
    // field empty and fingerprints "@@@@@".
    GetDiskQuery(4096, query);
    EXPECT_NE(query.ErrorCode, 0);
    EXPECT_EQ(query.DriveNumber, 4096);
    EXPECT_EQ(query.Composite, "@@@@@");
    EXPECT_EQ(query.Fingerprint, Sha256Hex("@@@@@"));
    EXPECT_FALSE(query.HasSerial);
}

// Drives behind the seam: mount points are real folders in a temporary
// directory, so that the readiness check can look at them.
class SmartKeyDrives : public ::testing::Test {
protected:
    // GONE is deliberately left out of the folders, so that one drive's mount point does not exist
    // on disk.
    void SetUp() override {
        for (const char* folder : {"KEY", "CDROM", "FIXED", "NOUUID", "USBDISK"}) {
            fs::create_directories(dir_ / folder);
        }
        // The fake source is filled before each test, so every test starts from the same eight
        // entries.
        source_->Set(Drives());
    }

    // Each entry is, in order, device path, mount point, file system, UUID and two flags. The
    // first flag is true for the removable entries, and the second only for /dev/sr0. /dev/sdb is
    // a bare disk with no file system, /dev/sdd1 is not mounted, and /dev/sdc1 has no UUID.
    std::vector<DriveInfo> Drives() {
        return {
            {"/dev/sda1", dir_ / "FIXED", "ext4", "3e6be9de-8139-11d1-9106-a43f08d823a6", false, false},
            {"/dev/sdb", "", "", "", true, false},
            {"/dev/sdb1", dir_ / "KEY", "vfat", "1A2B-3C4D", true, false},
            {"/dev/sdc1", dir_ / "NOUUID", "vfat", "", true, false},
            {"/dev/sdd1", "", "vfat", "5555-6666", true, false},
            {"/dev/sde1", dir_ / "GONE", "vfat", "7777-8888", true, false},
            {"/dev/sdf1", dir_ / "USBDISK", "ntfs", "0123456789ABCDEF", false, false}, // a USB disk that says fixed
            {"/dev/sr0", dir_ / "CDROM", "iso9660", "2020-01-01-12-00-00-00", true, true},
        };
    }

    // Members are built in declaration order, so source_ exists before installed_ is given it, and
    // they are destroyed in reverse order.
    test::TempDir dir_;
    std::shared_ptr<test::FakeDriveSource> source_ = std::make_shared<test::FakeDriveSource>();
    test::ScopedDriveSource installed_{source_};
};

TEST_F(SmartKeyDrives, ListsReadyRemovableAndCdRomDrivesInRootOrder) {
    std::vector<std::string> drives = {"already there"};
    // Entries are appended to what the vector already holds. Only KEY and CDROM qualify: FIXED and
    // USBDISK have the removable flag false, NOUUID has no serial, /dev/sdd1 is unmounted and GONE
    // is missing. CDROM comes before KEY.
    GetSmartKeyDrives(drives);
    EXPECT_EQ(drives, (std::vector<std::string>{"already there", dir_ / "CDROM", dir_ / "KEY"}));
}

TEST_F(SmartKeyDrives, ReadinessNeedsAMountedAnsweringVolumeWithASerial) {
    // A root may be a mount point, with or without a trailing slash, or a device path. FIXED
    // counts as ready, so readiness does not look at the removable flag. The temporary folder
    // itself is no mount point, and "" matches nothing.
    const std::pair<std::string, bool> cases[] = {
        {dir_ / "KEY", true},          {dir_ / "KEY/", true}, {"/dev/sdb1", true}, {dir_ / "CDROM", true},
        {dir_ / "FIXED", true},        {"/dev/sdb", false}, // a disk without a mounted file system
        {"/dev/sdd1", false},                               // a file system that is not mounted
        {dir_ / "NOUUID", false},                           // no serial to identify it by
        {dir_ / "GONE", false},                             // the mount point does not answer
        {dir_.Path().string(), false}, {"", false},
    };
    for (const auto& [root, ready] : cases) {
        EXPECT_EQ(IsDriveReady(root), ready) << root;
    }
}

TEST_F(SmartKeyDrives, IdentityIsTheDigestOfTheSerialText) {
    // The serial text follows VolumeSerialFromUuid for the drive's file system: ntfs on USBDISK
    // gives "89ABCDEF", iso9660 on CDROM gives "20200101". The identity is the MD5 hex of that
    // text, so it is 32 characters long.
    EXPECT_EQ(GetVolumeSerialText(dir_ / "KEY"), "1A2B3C4D");
    EXPECT_EQ(GetSmartKeyId(dir_ / "KEY"), Md5Hex("1A2B3C4D"));
    EXPECT_EQ(GetVolumeSerialText(dir_ / "USBDISK"), "89ABCDEF");
    EXPECT_EQ(GetSmartKeyId(dir_ / "CDROM"), Md5Hex("20200101"));
    EXPECT_EQ(GetSmartKeyId(dir_ / "KEY").size(), 32u);
}

TEST_F(SmartKeyDrives, AVolumeThatWentHasNoIdentity) {
    const std::string root = dir_ / "KEY";
    ASSERT_FALSE(GetSmartKeyId(root).empty());
    std::vector<DriveInfo> drives = Drives();
    // Only the source's entry is removed. The KEY folder still exists on disk, so the identity
    // must come from the source and not from the folder.
    std::erase_if(drives, [](const DriveInfo& drive) { return drive.DevicePath == "/dev/sdb1"; });
    source_->Set(drives);
    EXPECT_EQ(GetVolumeSerialText(root), "");
    EXPECT_EQ(GetSmartKeyId(root), "");
    EXPECT_EQ(GetSmartKeyId(dir_ / "NOUUID"), "");
    EXPECT_EQ(GetSmartKeyId(""), "");
}

// Each callback is queued, and expect pops the next change and compares its kind, device and mount
// point. A removable device gives one arrival when it appears and another when it is mounted.
// Unmounting gives a removal that still names the old mount point, and pulling the device gives a
// removal with an empty one.
TEST_F(SmartKeyDrives, NotifierReportsEachArrivalAndRemoval) {
    test::EventQueue<DeviceChange> changes;
    TDeviceNotifier notifier([&](const DeviceChange& change) { changes.Push(change); });
    ASSERT_TRUE(notifier.Start());

    const auto expect = [&](DeviceChange::Kind kind, const std::string& device, const std::string& mount) {
        const std::optional<DeviceChange> change = changes.Next();
        ASSERT_TRUE(change.has_value()) << "nothing reported for " << device;
        EXPECT_EQ(change->Event, kind) << device;
        EXPECT_EQ(change->DevicePath, device);
        EXPECT_EQ(change->MountPoint, mount) << device;
    };

    std::vector<DriveInfo> drives = Drives();
    // A stick plugged in: first the device, then its mount.
    drives.push_back({"/dev/sdg1", "", "vfat", "ABCD-0001", true, false});
    source_->Set(drives);
    expect(DeviceChange::Kind::Arrival, "/dev/sdg1", "");
    drives.back().MountPoint = dir_ / "NEW";
    source_->Set(drives);
    expect(DeviceChange::Kind::Arrival, "/dev/sdg1", dir_ / "NEW");

    // Fixed disks come and go unreported; the next report is the stick's.
    drives.push_back({"/dev/sdh", "", "", "", false, false});
    source_->Set(drives);
    drives.back().MountPoint = dir_ / "FIXED2";
    source_->Set(drives);

    // Unmounted, then pulled out.
    drives.pop_back();
    drives.back().MountPoint.clear();
    source_->Set(drives);
    expect(DeviceChange::Kind::Removal, "/dev/sdg1", dir_ / "NEW");
    drives.pop_back();
    source_->Set(drives);
    expect(DeviceChange::Kind::Removal, "/dev/sdg1", "");

    // A disc put into the drive that was empty.
    drives = Drives();
    drives.back().FileSystemUuid.clear();
    drives.back().MountPoint.clear();
    source_->Set(drives);
    expect(DeviceChange::Kind::Removal, "/dev/sr0", dir_ / "CDROM");
    drives.back().FileSystemUuid = "2021-02-02-00-00-00-00";
    source_->Set(drives);
    expect(DeviceChange::Kind::Arrival, "/dev/sr0", "");

    // After Stop no further change may reach the callback; a 200 ms wait with nothing queued is
    // taken as proof.
    notifier.Stop();
    EXPECT_FALSE(notifier.IsRunning());
    source_->Set(Drives());
    EXPECT_FALSE(changes.Next(std::chrono::milliseconds(200)).has_value()) << "reported after Stop";
}

TEST_F(SmartKeyDrives, NotifierCanBeStoppedFromItsCallbackAndByItsDestructor) {
    test::EventQueue<int> calls;
    {
        // A notifier with a null callback can still start. Start called again while running
        // returns true, and the scope ends with the notifier still running.
        TDeviceNotifier notifier(nullptr);
        ASSERT_TRUE(notifier.Start());
        EXPECT_TRUE(notifier.Start()); // already running
    }
    TDeviceNotifier* self = nullptr;
    // The callback stops its own notifier. self is filled in after construction, because the
    // lambda only holds a reference to it.
    TDeviceNotifier notifier([&](const DeviceChange&) {
        calls.Push(1);
        self->Stop();
    });
    self = &notifier;
    ASSERT_TRUE(notifier.Start());
    std::vector<DriveInfo> drives = Drives();
    drives.push_back({"/dev/sdg1", "", "", "", true, false});
    drives.push_back({"/dev/sdh1", "", "", "", true, false});
    // Two arrivals appear in a single update, but the first callback's Stop must prevent the
    // second from being delivered.
    source_->Set(drives);
    ASSERT_TRUE(calls.Next().has_value());
    // Two arrivals at once, but the first callback stopped the watch.
    EXPECT_FALSE(calls.Next(std::chrono::milliseconds(200)).has_value());
    // Stop is called again after the callback already stopped the notifier, and it must leave it
    // stopped.
    notifier.Stop();
    EXPECT_FALSE(notifier.IsRunning());
}

// Mounting needs privileges: the check runs in a child with a mount namespace
// of its own, so the mount is never seen outside it.
TEST(MountTableWatch, WakesOnAMountAndRearms) {
    // Mounting happens only in the forked child. The child reports through its exit status: 77
    // means the privileges were missing, and 10 to 14 each name the step that failed.
    test::TempDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Making / recursively private in the new namespace keeps the test mount from propagating
        // back to the host's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        std::unique_ptr<TDriveWatch> watch = MakeSystemDriveSource()->OpenWatch();
        if (!watch) {
            ::_exit(10);
        }
        // Each watch handle becomes one pollfd with its own event mask, so a change on any handle
        // wakes the poll.
        std::vector<pollfd> fds;
        for (const DriveWatchHandle& handle : watch->Handles()) {
            fds.push_back({handle.Fd, handle.Events, 0});
        }
        // poll returns the number of ready descriptors, so any value above zero means a change is
        // pending. Zero is a timeout and negative is an error.
        const auto wakes = [&](int milliseconds) { return ::poll(fds.data(), fds.size(), milliseconds) > 0; };
        if (wakes(0)) {
            ::_exit(11); // nothing happened yet
        }
        if (::mount("corvane-test", dir.Path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(77);
        }
        if (!wakes(2000)) {
            ::_exit(12);
        }
        // Drain must consume the pending change, or the next zero-timeout poll would still see the
        // mount and exit with 13.
        watch->Drain();
        if (wakes(0)) {
            ::_exit(13); // not re-armed
        }
        if (::umount(dir.Path().c_str()) != 0 || !wakes(2000)) {
            ::_exit(14);
        }
        ::_exit(0);
    }
    // The parent only reads the child's exit status: 77 turns into a skip, and any other non-zero
    // code is the failing step.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no privilege to mount";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace corvane
