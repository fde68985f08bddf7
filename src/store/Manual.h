#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The address earlier installations were given for the manual, which never
// served one: it counts as no address.
inline constexpr std::string_view kFormerManualAddress = "https://corvane.example.org/manual";

// Where the manual lies beside the program, as the package installs it and the
// build folder holds it: <programFolder>/../share/corvane/manual/index.html.
[[nodiscard]] std::string LocalManualPath(const std::string& programFolder);

// What Help opens: the address the installation names, or the manual shipped
// with the program when it names none (empty, blanks or the former address).
[[nodiscard]] std::string ManualToOpen(std::string_view manualAddress, const std::string& programFolder);

} // namespace corvane
