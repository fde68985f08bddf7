#include "crypto/Cipher.h"
#include "system/Drives.h"
#include "system/FileOps.h"
#include "system/linux/Udev.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace corvane {
namespace {

// Windows storage bus type numbers.
enum BusTypeNumber {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeAtapi = 2,
    BusTypeAta = 3,
    BusType1394 = 4,
    BusTypeSsa = 5,
    BusTypeFibre = 6,
    BusTypeUsb = 7,
    BusTypeRaid = 8,
    BusTypeiScsi = 9,
    BusTypeSas = 10,
    BusTypeSata = 11,
    BusTypeSd = 12,
    BusTypeMmc = 13,
    BusTypeVirtual = 14,
    BusTypeFileBackedVirtual = 15,
    BusTypeSpaces = 16,
    BusTypeNvme = 17,
    BusTypeScm = 18,
    BusTypeUfs = 19,
};

constexpr std::string_view kSysBlock = "/sys/block/";

std::string Trim(const std::string& text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// A sysfs attribute without the newline the kernel ends it with; nothing when
// the attribute does not exist.
std::optional<std::string> ReadAttribute(const std::string& path) {
    // A read error of an attribute is no identity, not an exception that
    // would end the program from a worker thread.
    constexpr std::size_t kLongestAttribute = 64 * 1024;
    std::string text;
    if (!ReadSmallFile(path, kLongestAttribute, text)) {
        return std::nullopt;
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The unit serial number of SCSI VPD page 0x80: a 4-byte header whose bytes 2
// and 3 give the length of the serial that follows.
std::optional<std::string> ReadVpdSerial(const std::string& path) {
    const std::optional<std::string> page = ReadAttribute(path);
    if (!page || page->size() < 4 || static_cast<unsigned char>((*page)[1]) != 0x80) {
        return std::nullopt;
    }
    const std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>((*page)[2])) << 8 | static_cast<unsigned char>((*page)[3]);
    std::string serial = page->substr(4, length);
    serial.erase(std::find(serial.begin(), serial.end(), '\0'), serial.end());
    return serial;
}

std::string LinkTarget(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length > 0 && static_cast<std::size_t>(length) < sizeof target
               ? std::string(target, static_cast<std::size_t>(length))
               : std::string();
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

struct DiskCandidate {
    std::string Name;
    std::string DevicePath; // the sysfs device path, from the /sys/block link
    bool Hotplug = false;
};

// Whole disks that can be drive 0, internal ones first, each group in the
// order of the hardware path. Kernel names (sda, sdb) follow probe order, which
// can change between boots; the hardware path does not.
int ListDisks(std::vector<DiskCandidate>& disks) {
    DIR* dir = ::opendir(std::string(kSysBlock).c_str());
    if (dir == nullptr) {
        return errno;
    }
    static constexpr std::array<std::string_view, 6> kSkippedPrefixes = {"loop", "ram", "zram", "dm-", "md", "sr"};
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.' ||
            std::any_of(kSkippedPrefixes.begin(), kSkippedPrefixes.end(),
                        [&](std::string_view prefix) { return name.rfind(prefix, 0) == 0; })) {
            continue;
        }
        const std::string base = std::string(kSysBlock) + name;
        const std::string path = LinkTarget(base);
        if (Contains(path, "/virtual/") || ReadAttribute(base + "/partition") ||
            ReadAttribute(base + "/hidden") == "1" || ReadAttribute(base + "/device/type") == "5") {
            continue;
        }
        const bool hotplug = ReadAttribute(base + "/removable") == "1" || Contains(path, "/usb");
        disks.push_back({name, path, hotplug});
    }
    ::closedir(dir);
    std::sort(disks.begin(), disks.end(), [](const DiskCandidate& a, const DiskCandidate& b) {
        return std::tie(a.Hotplug, a.DevicePath, a.Name) < std::tie(b.Hotplug, b.DevicePath, b.Name);
    });
    return disks.empty() ? ENODEV : 0;
}

int BusTypeOf(const std::string& devicePath, const std::string& udevBus) {
    // The hardware path is there with or without udev's database, so it
    // decides first and the fingerprint does not depend on udev running.
    static constexpr std::array<std::pair<std::string_view, int>, 9> kPathParts = {{
        {"/nvme", BusTypeNvme},
        {"/usb", BusTypeUsb},
        {"/mmc", BusTypeMmc},
        {"/virtio", BusTypeVirtual},
        {"/end_device-", BusTypeSas},
        {"/rport-", BusTypeFibre},
        {"/session", BusTypeiScsi},
        {"/ata", BusTypeSata},
        {"/fw", BusType1394},
    }};
    for (const auto& [part, number] : kPathParts) {
        if (Contains(devicePath, part)) {
            return number;
        }
    }
    static constexpr std::array<std::pair<std::string_view, int>, 6> kUdevBuses = {{
        {"ata", BusTypeSata},
        {"usb", BusTypeUsb},
        {"ieee1394", BusType1394},
        {"nvme", BusTypeNvme},
        {"mmc", BusTypeMmc},
        {"scsi", BusTypeScsi},
    }};
    for (const auto& [bus, number] : kUdevBuses) {
        if (udevBus == bus) {
            return number;
        }
    }
    return Contains(devicePath, "/target") ? BusTypeScsi : BusTypeUnknown;
}

// The first attribute that exists, else the udev property.
std::optional<std::string> FirstOf(std::initializer_list<std::string> paths, udev_device* device, const char* property,
                                   bool vpd = false) {
    for (const std::string& path : paths) {
        if (auto value = vpd && path.ends_with("vpd_pg80") ? ReadVpdSerial(path) : ReadAttribute(path)) {
            return value;
        }
    }
    if (const char* value = device != nullptr ? udev_device_get_property_value(device, property) : nullptr) {
        return std::string(value);
    }
    return std::nullopt;
}

void Describe(const DiskCandidate& disk, TDiskQuery& query) {
    const std::string base = std::string(kSysBlock) + disk.Name;
    const std::string device = base + "/device";
    UdevContext context(udev_new());
    UdevDevice udevDevice(context ? udev_device_new_from_subsystem_sysname(context.get(), "block", disk.Name.c_str())
                                  : nullptr);
    const char* node = udevDevice ? udev_device_get_devnode(udevDevice.get()) : nullptr;
    query.DevicePath = node != nullptr ? std::string(node) : "/dev/" + disk.Name;

    query.VendorId =
        Trim(FirstOf({device + "/vendor", device + "/manfid"}, udevDevice.get(), "ID_VENDOR").value_or(""));
    query.ProductId = Trim(FirstOf({device + "/model", device + "/name"}, udevDevice.get(), "ID_MODEL").value_or(""));
    query.ProductRevision =
        Trim(FirstOf({device + "/rev", device + "/firmware_rev", device + "/fwrev"}, udevDevice.get(), "ID_REVISION")
                 .value_or(""));
    const std::optional<std::string> serial = FirstOf({base + "/serial", device + "/serial", device + "/vpd_pg80"},
                                                      udevDevice.get(), "ID_SERIAL_SHORT", true);
    query.HasSerial = serial.has_value();
    query.SerialNumber = serial ? DiskSerialText(*serial) : std::string();
    query.BusType = GetBusTypeName(BusTypeOf(disk.DevicePath, UdevProperty(udevDevice.get(), "ID_BUS")));
}

} // namespace

void GetDiskQuery(int driveNumber, TDiskQuery& query) {
    query.DriveNumber = driveNumber;
    std::vector<DiskCandidate> disks;
    query.ErrorCode = ListDisks(disks);
    if (query.ErrorCode == 0 && (driveNumber < 0 || static_cast<std::size_t>(driveNumber) >= disks.size())) {
        query.ErrorCode = ENODEV;
    }
    if (query.ErrorCode == 0) {
        Describe(disks[static_cast<std::size_t>(driveNumber)], query);
    }
    // Built also without a disk, from the empty fields: the protect engine keys
    // every container body with it and needs the same value on every run.
    query.Composite = query.DevicePath + "@" + query.VendorId + "@" + query.ProductId + "@" + query.ProductRevision +
                      "@" + query.SerialNumber + "@" + query.BusType;
    query.Fingerprint = Sha256Hex(query.Composite);
}

} // namespace corvane
