#pragma once

#include <string>

namespace corvane {

// The user's data and configuration homes of the XDG base directory rules:
// $XDG_DATA_HOME and $XDG_CONFIG_HOME when they are absolute paths, else
// ~/.local/share and ~/.config. Empty when no home folder is known. Never with
// a trailing separator.
[[nodiscard]] std::string XdgDataHome();
[[nodiscard]] std::string XdgConfigHome();

} // namespace corvane
