#pragma once

#include <string>
#include <string_view>

namespace corvane {

// How the file names of programs end: ".exe" on Windows, with nothing
// elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kExecutableSuffix = ".exe";
#else
inline constexpr std::string_view kExecutableSuffix = "";
#endif

// The absolute path of the running program's executable, links resolved; empty
// when the system does not tell.
[[nodiscard]] std::string ExecutablePath();

} // namespace corvane
