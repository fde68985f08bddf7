#pragma once

#include "system/UserFolders.h"

#include <array>
#include <string>
#include <string_view>

namespace corvane {

// The user-directory names of xdg-user-dirs.
inline constexpr std::array<std::string_view, 8> kXdgUserDirNames = {
    "DESKTOP", "DOWNLOAD", "TEMPLATES", "PUBLICSHARE", "DOCUMENTS", "MUSIC", "PICTURES", "VIDEOS",
};

// $HOME, else the account's home folder.
[[nodiscard]] std::string HomeDirectory();

// The home folder of the account of the effective user, whatever $HOME says;
// empty when the account has none.
[[nodiscard]] std::string AccountHomeDirectory();

// The XDG base directories: the variable when it holds an absolute path, else
// the default below the home folder (XdgConfigHome and XdgDataHome are
// declared in system/UserFolders.h for the layers above).
[[nodiscard]] std::string XdgCacheHome();
[[nodiscard]] std::string XdgStateHome();

// An XDG user directory as xdg-user-dir finds it: the entry XDG_<name>_DIR of
// user-dirs.dirs in the config home, else the variable of that name, else
// $HOME/Desktop for DESKTOP and $HOME for every other name.
[[nodiscard]] std::string XdgUserDir(const std::string& name);

} // namespace corvane
