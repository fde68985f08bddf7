/*
 * Turns raw drive data into the texts the drive functions report: a disk serial, a Windows bus
 * type name, and a volume serial taken from a file system UUID.
 */
#include "system/Drives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace corvane {
namespace {

// Windows storage bus type names by number.
constexpr std::array<std::string_view, 20> kBusTypeNames = {
    "Unknown", "SCSI",  "ATAPI", "ATA",  "I394",     "SSA", "FIBRE",   "USB",
    "RAID",    "ISCSI", "SAS",   "SATA", "Reserved", "MMC", "Virtual", "FileBackedVirtual",
    "Spaces",  "NVMe",  "SCM",   "UFS",
};

std::string Trim(const std::string& text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    // base() turns the reverse iterator into the position just past the last non-blank; an
    // all-blank text leaves first not before last and gives an empty string.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string UpperHexDigits(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        // Only hex digits are kept, upper-cased, so the dashes of "1a2b-3c4d" drop out.
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return digits;
}

} // namespace

std::string DiskSerialText(const std::string& raw) {
    // Up to 20 characters the text is only trimmed; a longer one is cut to 20 bytes and each
    // adjacent pair swapped, so "BADC" becomes "ABCD".
    if (raw.size() <= 20) {
        return Trim(raw);
    }
    std::string swapped = raw.substr(0, 20);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }
    return Trim(swapped);
}

std::string GetBusTypeName(int busType) {
    // Negative or too large numbers fall back to the first name.
    if (busType < 0 || static_cast<std::size_t>(busType) >= kBusTypeNames.size()) {
        return std::string(kBusTypeNames[0]);
    }
    return std::string(kBusTypeNames[static_cast<std::size_t>(busType)]);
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

} // namespace corvane
