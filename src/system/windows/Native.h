#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// The one conversion between the core's UTF-8 text and the UTF-16 of the
// system's wide calls. Invalid sequences become U+FFFD either way.
[[nodiscard]] std::wstring WideText(const std::string& text);
[[nodiscard]] std::string Utf8Text(const std::wstring& text);
[[nodiscard]] std::string Utf8Text(const wchar_t* text, std::size_t length);

// A path of the core ("/" separators, "C:/a/b") as the wide calls take it:
// "\" separators, a bare drive ("C:") as its root, and absolute paths given
// the "\\?\" prefix once they are long, so that MAX_PATH never cuts them.
[[nodiscard]] std::wstring SystemPath(const std::string& path);

// A path the system gave back, as the core writes it: "/" separators and no
// "\\?\" prefix.
[[nodiscard]] std::string CorePath(const std::wstring& path);

// The errno value closest to a Windows error code; sets errno to it too.
int ErrnoOf(unsigned long error);
// The same for GetLastError().
int LastErrno();

// 100-nanosecond intervals since 1601 and nanoseconds since 1970.
[[nodiscard]] std::int64_t NsOfFileTime(std::uint64_t fileTime);
[[nodiscard]] std::uint64_t FileTimeOfNs(std::int64_t ns);

// Mode bits as the core stores them, for the read-only attribute and kind.
[[nodiscard]] std::uint32_t PermissionsOf(std::uint32_t attributes);

} // namespace corvane
