#include "system/SystemFolders.h"

#include "system/Path.h"
#include "system/linux/UserDirs.h"

#include <cstdlib>
#include <fstream>
#include <sys/utsname.h>
#include <vector>

namespace corvane {
namespace {

// Where the system keeps its programs, libraries, configuration, devices and
// state. Protecting any folder inside them erases what the system, and Corvane
// with it, runs on: each is refused with everything inside it.
constexpr std::array<std::string_view, 15> kSystemTrees = {
    "/bin",  "/boot", "/dev",  "/etc",  "/lib", "/lib32", "/lib64", "/libx32",
    "/proc", "/run",  "/sbin", "/snap", "/sys", "/usr",   "/var",
};

// Top-level folders that hold the users' own folders: only the folder itself is
// refused, never a user's folder inside it.
constexpr std::array<std::string_view, 8> kUserAreaRoots = {
    "/", "/home", "/media", "/mnt", "/opt", "/root", "/srv", "/tmp",
};

// The user's and the system's special folders, each with its Linux place: the
// XDG user and base directories, the autostart and application-menu folders,
// fonts, programs and shared data.
enum class Base { UserDir, Home, ConfigHome, DataHome, CacheHome, Fixed };

struct SpecialFolder {
    Base From;
    std::string_view Name; // user-dir name, sub-path of a base, or a fixed path
};

constexpr std::array<SpecialFolder, 21> kSpecialFolders = {{
    {Base::UserDir, "DESKTOP"},
    {Base::UserDir, "DOCUMENTS"},
    {Base::UserDir, "MUSIC"},
    {Base::UserDir, "VIDEOS"},
    {Base::UserDir, "PICTURES"},
    {Base::UserDir, "TEMPLATES"},
    {Base::Home, ""},
    {Base::ConfigHome, ""},
    {Base::DataHome, ""},
    {Base::CacheHome, ""},
    {Base::ConfigHome, "/autostart"},
    {Base::DataHome, "/applications"},
    {Base::Fixed, "/usr/share/fonts"},
    {Base::Fixed, "/usr/share/applications"},
    {Base::Fixed, "/etc/xdg/autostart"},
    {Base::Fixed, "/var/lib"},
    {Base::Fixed, "/usr"},
    {Base::Fixed, "/usr/bin"},
    {Base::Fixed, "/usr/lib"},
    {Base::Fixed, "/opt"},
    {Base::Fixed, "/usr/share"},
}};

std::string SpecialFolderPlace(const SpecialFolder& folder) {
    switch (folder.From) {
    case Base::UserDir:
        return XdgUserDir(std::string(folder.Name));
    case Base::Home:
        return HomeDirectory();
    case Base::ConfigHome:
        return XdgConfigHome() + std::string(folder.Name);
    case Base::DataHome:
        return XdgDataHome() + std::string(folder.Name);
    case Base::CacheHome:
        return XdgCacheHome() + std::string(folder.Name);
    case Base::Fixed:
        return std::string(folder.Name);
    }
    return {};
}

// Absolute, links and ".." resolved, no trailing "/"; empty when the path
// cannot be resolved.
std::string Canonical(const std::string& path) {
    std::string canonical;
    return CanonicalPath(path, canonical) ? canonical : std::string{};
}

// One value of an os-release file, with its shell quoting removed.
std::string OsReleaseValue(std::istream& in, const std::string& key) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size() + 1, key + "=") != 0) {
            continue;
        }
        const std::string raw = line.substr(key.size() + 1);
        std::string value;
        char quote = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
                value += raw[++i];
            } else {
                value += c;
            }
        }
        return value;
    }
    return {};
}

bool IsStrictlyInside(const std::string& path, const std::string& folder) {
    return path != folder && IsInsideFolder(path, folder);
}

void AddCanonical(std::vector<std::string>& places, const std::string& place) {
    std::string resolved = Canonical(place);
    // A missing folder cannot equal an existing one.
    if (!resolved.empty()) {
        places.push_back(std::move(resolved));
    }
}

} // namespace

SystemPlaces CurrentSystemPlaces() {
    SystemPlaces places;
    for (const std::string_view tree : kSystemTrees) {
        // Both spellings: /lib is often a link to /usr/lib, and a tree moved
        // elsewhere by a link stays a tree there.
        places.Trees.emplace_back(tree);
        AddCanonical(places.Trees, std::string(tree));
    }
    std::vector<std::string> exact;
    for (const std::string_view root : kUserAreaRoots) {
        exact.emplace_back(root);
        const std::string resolved = Canonical(std::string(root));
        // Image-based systems link /home to /var/home, /root to /var/roothome
        // and so on: the users' folders there are not the system's.
        if (!resolved.empty() && resolved != root) {
            for (const std::string& tree : places.Trees) {
                if (IsStrictlyInside(resolved, tree)) {
                    places.UserAreas.push_back(resolved);
                    break;
                }
            }
        }
    }
    exact.push_back(HomeDirectory());
    exact.push_back(AccountHomeDirectory());
    for (const std::string_view name : kXdgUserDirNames) {
        exact.push_back(XdgUserDir(std::string(name)));
    }
    exact.push_back(XdgConfigHome());
    exact.push_back(XdgDataHome());
    exact.push_back(XdgCacheHome());
    exact.push_back(XdgStateHome());
    // The counterpart of a Windows profile's AppData: it holds the data and
    // state homes.
    exact.push_back(HomeDirectory() + "/.local");
    for (const SpecialFolder& folder : kSpecialFolders) {
        exact.push_back(SpecialFolderPlace(folder));
    }
    for (const std::string& place : exact) {
        AddCanonical(places.Exact, place);
    }
    return places;
}

bool IsSystemPath(const std::string& canonical, const SystemPlaces& places) {
    for (const std::string& place : places.Exact) {
        if (canonical == place) {
            return true;
        }
    }
    for (const std::string& area : places.UserAreas) {
        if (IsStrictlyInside(canonical, area)) {
            return false;
        }
    }
    for (const std::string& tree : places.Trees) {
        if (IsInsideFolder(canonical, tree)) {
            return true;
        }
    }
    return false;
}

std::string UserDocumentsFolder() {
    const std::string place = XdgUserDir("DOCUMENTS");
    return IsFolder(place) ? place : std::string(kDocumentsFolderMissing);
}

std::string GetOSVersionName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) {
            continue;
        }
        std::string name = OsReleaseValue(in, "PRETTY_NAME");
        if (!name.empty()) {
            return name;
        }
    }
    struct utsname system {};
    if (::uname(&system) != 0) {
        return "GetVersionEx Failed";
    }
    return std::string(system.sysname) + " " + system.release;
}

std::string GetOSToken() {
    return std::string(kLinuxToken);
}

bool IsSystemFolder(const std::string& path) {
    // Every token gets the Linux lists: no other family exists here.
    const std::string canonical = Canonical(path);
    if (canonical.empty() || IsSystemPath(canonical, CurrentSystemPlaces())) {
        return true;
    }
    const std::string name = GetFolderName(canonical);
    for (const std::string_view listed : kLinuxSystemFolderNames) {
        if (name == listed) {
            return true;
        }
    }
    return false;
}

} // namespace corvane
