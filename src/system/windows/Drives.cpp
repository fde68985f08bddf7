#include "system/Drives.h"

#include "crypto/Cipher.h"
#include "system/Path.h"
#include "system/windows/Native.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <vector>
// <windows.h> before the headers that build on it.
// clang-format off
#include <windows.h>
#include <winioctl.h>
// clang-format on

namespace corvane {
namespace {

// The drive letters with their volumes, as Windows lists them. The serial
// stands where Linux keeps the file system's UUID, and the file system's name
// is the one Windows gives, so that VolumeSerialFromUuid reads it back as is.
class LetterDriveSource final : public TDriveSource {
public:
    std::vector<DriveInfo> ListDrives() const override {
        std::vector<DriveInfo> drives;
        wchar_t buffer[513] = {};
        const DWORD length = ::GetLogicalDriveStringsW(512, buffer);
        if (length == 0 || length > 512) {
            return drives;
        }
        // No dialog for a drive without a medium.
        DWORD previous = 0;
        const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous);
        for (const wchar_t* root = buffer; *root != L'\0'; root += std::wcslen(root) + 1) {
            DriveInfo drive;
            const std::wstring wide = root;
            drive.DevicePath = Utf8Text(wide.substr(0, 2));
            const UINT type = ::GetDriveTypeW(root);
            drive.Removable = type == DRIVE_REMOVABLE;
            drive.CdRom = type == DRIVE_CDROM;
            DWORD serial = 0;
            wchar_t fileSystem[MAX_PATH + 1] = {};
            if (::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, fileSystem, MAX_PATH + 1)) {
                drive.MountPoint = Utf8Text(wide);
                drive.FileSystem = Utf8Text(fileSystem);
                char text[10];
                std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                              static_cast<unsigned>(serial & 0xFFFF));
                drive.FileSystemUuid = text;
            }
            drives.push_back(std::move(drive));
        }
        if (quiet) {
            ::SetThreadErrorMode(previous, nullptr);
        }
        return drives;
    }

    // Drive changes reach windows as messages; the console has none to watch.
    std::unique_ptr<TDriveWatch> OpenWatch() const override { return nullptr; }
};

// "E", "E:", "E:\" and "E:/" all name the root "E:\".
std::string DriveRoot(const std::string& text) {
    if (text.empty() || text.size() > 3 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        (text.size() >= 2 && text[1] != ':') || (text.size() == 3 && text[2] != '\\' && text[2] != '/')) {
        return WithoutTrailingSeparators(text);
    }
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))) + ":\\";
}

bool IsReady(const DriveInfo& drive) {
    return !drive.MountPoint.empty() && !VolumeSerialFromUuid(drive.FileSystem, drive.FileSystemUuid).empty();
}

bool FindReadyDrive(const std::string& root, DriveInfo& found) {
    if (root.empty()) {
        return false;
    }
    const std::string wanted = DriveRoot(root);
    for (DriveInfo& drive : CurrentDriveSource()->ListDrives()) {
        if ((DriveRoot(drive.MountPoint) == wanted || DriveRoot(drive.DevicePath) == wanted) && IsReady(drive)) {
            found = std::move(drive);
            return true;
        }
    }
    return false;
}

// A text of the descriptor at offset, up to its terminating zero.
std::string DescriptorText(const std::vector<unsigned char>& buffer, DWORD offset) {
    if (offset == 0 || offset >= buffer.size()) {
        return {};
    }
    const auto* begin = reinterpret_cast<const char*>(buffer.data() + offset);
    const auto* end = reinterpret_cast<const char*>(buffer.data() + buffer.size());
    return std::string(begin, std::find(begin, end, '\0'));
}

std::string Trimmed(const std::string& text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Fills the texts of query from physical drive driveNumber; the Windows error
// code when it cannot.
DWORD QueryDisk(TDiskQuery& query) {
    const std::wstring path = WideText(query.DevicePath);
    const HANDLE device =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    STORAGE_PROPERTY_QUERY request{};
    request.PropertyId = StorageDeviceProperty;
    request.QueryType = PropertyStandardQuery;
    STORAGE_DESCRIPTOR_HEADER header{};
    DWORD returned = 0;
    if (!::DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &request, sizeof request, &header, sizeof header,
                           &returned, nullptr) ||
        header.Size < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        const DWORD error = ::GetLastError() != 0 ? ::GetLastError() : ERROR_INVALID_DATA;
        ::CloseHandle(device);
        return error;
    }
    std::vector<unsigned char> buffer(2 * static_cast<std::size_t>(header.Size), 0);
    if (!::DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &request, sizeof request, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(device);
        return error;
    }
    ::CloseHandle(device);
    const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
    query.VendorId = Trimmed(DescriptorText(buffer, descriptor->VendorIdOffset));
    query.ProductId = Trimmed(DescriptorText(buffer, descriptor->ProductIdOffset));
    query.ProductRevision = Trimmed(DescriptorText(buffer, descriptor->ProductRevisionOffset));
    query.HasSerial = descriptor->SerialNumberOffset != 0;
    query.SerialNumber =
        query.HasSerial ? DiskSerialText(DescriptorText(buffer, descriptor->SerialNumberOffset)) : std::string();
    query.BusType = GetBusTypeName(static_cast<int>(descriptor->BusType));
    return ERROR_SUCCESS;
}

} // namespace

std::shared_ptr<const TDriveSource> MakeSystemDriveSource(const std::string&) {
    return std::make_shared<LetterDriveSource>();
}

void GetSmartKeyDrives(std::vector<std::string>& drives) {
    // The letters come in order already.
    for (const DriveInfo& drive : CurrentDriveSource()->ListDrives()) {
        if ((drive.Removable || drive.CdRom) && IsReady(drive)) {
            drives.push_back(drive.MountPoint);
        }
    }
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

void GetDiskQuery(int driveNumber, TDiskQuery& query) {
    query.DriveNumber = driveNumber;
    query.DevicePath = "\\\\.\\PHYSICALDRIVE" + std::to_string(driveNumber);
    query.ErrorCode = static_cast<std::int32_t>(QueryDisk(query));
    // Built also without a disk, as on Linux: the protect engine keys every
    // container body with it and needs the same value on every run.
    query.Composite = query.DevicePath + "@" + query.VendorId + "@" + query.ProductId + "@" + query.ProductRevision +
                      "@" + query.SerialNumber + "@" + query.BusType;
    query.Fingerprint = Sha256Hex(query.Composite);
}

} // namespace corvane
