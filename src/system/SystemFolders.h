#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What UserDocumentsFolder answers when the folder does not exist. No real path
// equals the text, so a missing folder never matches an existing one.
inline constexpr std::string_view kDocumentsFolderMissing =
    "The CSIDL in Folder is valid, but the folder does not exist.";

// The token of every Linux system.
inline constexpr std::string_view kLinuxToken = "LINUX";

// Folder names refused wherever they lie, compared exactly. They are the
// folders of Windows installations and user profiles, which a Linux machine
// sees on dual-boot partitions and on sticks, plus the XDG public-share name.
inline constexpr std::array<std::string_view, 10> kLinuxSystemFolderNames = {
    "Documents and Settings", "Users",    "$Recycle.Bin", "Boot", "$RECYCLE.BIN", "RECYCLER", "Public", "AppData",
    "Program Files",          "PerfLogs",
};

// The user's Documents folder: XDG_DOCUMENTS_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs, read as xdg-user-dir reads it, else the
// variable of that name, else $HOME. kDocumentsFolderMissing when the folder
// does not exist.
[[nodiscard]] std::string UserDocumentsFolder();

// The running system's own name: PRETTY_NAME of os-release, else the kernel's
// name and release.
[[nodiscard]] std::string GetOSVersionName();

// kLinuxToken.
[[nodiscard]] std::string GetOSToken();

// The places the guard compares a canonical path with, all canonical.
struct SystemPlaces {
    // Where the system lives (/usr, /etc, /var, ...): refused with everything
    // inside them.
    std::vector<std::string> Trees;
    // Refused themselves, not what lies inside them: /, /home, /tmp, /mnt, the
    // home folder, the XDG user and base directories, the special folders.
    std::vector<std::string> Exact;
    // Folders of users that lie inside a tree because a top-level folder links
    // there (/home to /var/home): what is inside them is not the system's.
    std::vector<std::string> UserAreas;
};

// The places of this machine and user; places that do not exist drop out.
[[nodiscard]] SystemPlaces CurrentSystemPlaces();

// The path test of the guard on a canonical path: true when it equals an exact
// place, or lies in a tree and not inside a user area.
[[nodiscard]] bool IsSystemPath(const std::string& canonical, const SystemPlaces& places);

// True when the folder must not be protected. The path is first made canonical
// (absolute, links and ".." resolved, no trailing "/"); a path that cannot be
// made canonical (missing, unreadable parent) is refused, because nothing can
// show it is not a system folder. The canonical path is refused by
// IsSystemPath with CurrentSystemPlaces(), or when its last component equals
// one of kLinuxSystemFolderNames.
[[nodiscard]] bool IsSystemFolder(const std::string& path);

} // namespace corvane
