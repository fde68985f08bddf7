#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// What HasAccess asks the kernel for, in the terms of access(2).
enum class Access {
    Read,    // R_OK
    Write,   // W_OK, and on a folder also X_OK: creating an entry needs both
    Execute, // X_OK
};

// Four numbers, in order major, minor, release, build.
struct FileVersion {
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;
    std::uint16_t Build = 0;
};

// Whether the current user is granted the access: the kernel decides, with the
// effective ids, permission bits, ACLs and read-only mounts. False for a
// missing path.
[[nodiscard]] bool HasAccess(const std::string& path, Access access);

// Bytes the current user may still write on the file system that holds path;
// 0 when that cannot be told.
[[nodiscard]] std::int64_t AvailableBytes(const std::string& path);

// A new random version-4 GUID in the 38-character brace form with upper-case
// digits, such as {0F8FAD5B-D9CB-469F-A165-70867728950E}; empty when the
// random generator fails.
[[nodiscard]] std::string NewGuidText();

// The byte count in the largest unit it exceeds, with at most two decimals and
// the decimal separator of the user's LC_NUMERIC locale: 1024 gives "1024
// Bytes", 1536 "1.5 KB".
[[nodiscard]] std::string FormatSizeText(std::int64_t byteCount);

// The decimal separator of the user's numeric conventions; empty when none is
// known.
[[nodiscard]] std::string DecimalSeparator();

// The file's last-write time in local time at the two-second resolution of a
// DOS date-time, as the user's LC_TIME short date, a blank and the time with
// seconds; the time is left out at exactly midnight. Throws std::system_error
// when the file cannot be opened, as the callers expect a raised error.
[[nodiscard]] std::string GetFileDateText(const std::string& path);

// The same without exceptions: false, and text unchanged, when the file cannot
// be opened. For worker threads, where an escaping exception ends the program.
[[nodiscard]] bool GetFileDateText(const std::string& path, std::string& text);

// Linux executables carry no version resource: the version of this build,
// compiled in, is the version of the running executable. True and the record
// filled when path names the running executable; otherwise false and the
// record unchanged.
[[nodiscard]] bool GetFileVersion(const std::string& executablePath, FileVersion& version);

// The four numbers in decimal, joined with ".".
[[nodiscard]] std::string VersionText(const FileVersion& version);

// Sends SIGTERM to every process of the same real user, other than the caller,
// whose executable's file name equals executableName exactly. True when every
// matching process was signalled (or had ended already), so also when none
// matched.
[[nodiscard]] bool TerminateOtherInstances(const std::string& executableName);

} // namespace corvane
