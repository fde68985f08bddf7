#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Shell special-folder numbers, with the values Windows gives them, so that the
// callers name a folder the same way on both systems.
inline constexpr int CSIDL_DESKTOP = 0x00;
inline constexpr int CSIDL_PROGRAMS = 0x02;
inline constexpr int CSIDL_PERSONAL = 0x05;
inline constexpr int CSIDL_FAVORITES = 0x06;
inline constexpr int CSIDL_STARTUP = 0x07;
inline constexpr int CSIDL_RECENT = 0x08;
inline constexpr int CSIDL_SENDTO = 0x09;
inline constexpr int CSIDL_STARTMENU = 0x0B;
inline constexpr int CSIDL_MYMUSIC = 0x0D;
inline constexpr int CSIDL_MYVIDEO = 0x0E;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
inline constexpr int CSIDL_NETHOOD = 0x13;
inline constexpr int CSIDL_FONTS = 0x14;
inline constexpr int CSIDL_TEMPLATES = 0x15;
inline constexpr int CSIDL_COMMON_STARTMENU = 0x16;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x17;
inline constexpr int CSIDL_COMMON_STARTUP = 0x18;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x19;
inline constexpr int CSIDL_APPDATA = 0x1A;
inline constexpr int CSIDL_PRINTHOOD = 0x1B;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
inline constexpr int CSIDL_ALTSTARTUP = 0x1D;
inline constexpr int CSIDL_COMMON_ALTSTARTUP = 0x1E;
inline constexpr int CSIDL_COMMON_FAVORITES = 0x1F;
inline constexpr int CSIDL_INTERNET_CACHE = 0x20;
inline constexpr int CSIDL_COOKIES = 0x21;
inline constexpr int CSIDL_HISTORY = 0x22;
inline constexpr int CSIDL_COMMON_APPDATA = 0x23;
inline constexpr int CSIDL_WINDOWS = 0x24;
inline constexpr int CSIDL_SYSTEM = 0x25;
inline constexpr int CSIDL_PROGRAM_FILES = 0x26;
inline constexpr int CSIDL_MYPICTURES = 0x27;
inline constexpr int CSIDL_PROFILE = 0x28;
inline constexpr int CSIDL_SYSTEMX86 = 0x29;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 0x2A;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x2B;
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x2C;
inline constexpr int CSIDL_COMMON_TEMPLATES = 0x2D;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x2E;
inline constexpr int CSIDL_COMMON_ADMINTOOLS = 0x2F;
inline constexpr int CSIDL_ADMINTOOLS = 0x30;
inline constexpr int CSIDL_COMMON_MUSIC = 0x35;
inline constexpr int CSIDL_COMMON_PICTURES = 0x36;
inline constexpr int CSIDL_COMMON_VIDEO = 0x37;
inline constexpr int CSIDL_RESOURCES = 0x38;
inline constexpr int CSIDL_RESOURCES_LOCALIZED = 0x39;
inline constexpr int CSIDL_COMMON_OEM_LINKS = 0x3A;
inline constexpr int CSIDL_CDBURN_AREA = 0x3B;

// What GetSpecialFolderPath answers instead of a path. No real path equals
// either text, so a folder that does not resolve never matches in the guard.
inline constexpr std::string_view kSpecialFolderMissing =
    "The CSIDL in Folder is valid, but the folder does not exist.";
inline constexpr std::string_view kSpecialFolderInvalid = "The CSIDL in nFolder is not valid.";

// The token of every Linux system.
inline constexpr std::string_view kLinuxToken = "LINUX";

// Folder names refused wherever they lie, compared exactly. They are the
// folders of Windows installations and user profiles, which a Linux machine
// sees on dual-boot partitions and on sticks, plus the XDG public-share name.
inline constexpr std::array<std::string_view, 10> kLinuxSystemFolderNames = {
    "Documents and Settings", "Users",    "$Recycle.Bin", "Boot", "$RECYCLE.BIN", "RECYCLER", "Public", "AppData",
    "Program Files",          "PerfLogs",
};

// The path of a special folder, taken from the XDG user directories
// ($XDG_CONFIG_HOME/user-dirs.dirs, read as xdg-user-dir reads it), the XDG
// base directories, $HOME and the Filesystem Hierarchy Standard.
// kSpecialFolderMissing when the folder does not exist, kSpecialFolderInvalid
// for a number without a Linux equivalent.
[[nodiscard]] std::string GetSpecialFolderPath(int csidl);

// The own name of an existing directory (the last component of the path), or
// empty text for a file, a link, a missing path, "/" or a path ending in "/".
[[nodiscard]] std::string GetFolderName(const std::string& path);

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
