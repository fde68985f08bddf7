/*
 * Finds the home folder and the XDG data and config homes, each from its environment variable when
 * that holds an absolute path. HomeFolder falls back to the password entry of the real user id.
 * The XDG homes fall back to a path under HomeFolder, and are empty when no home is known.
 */
#include "system/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

// Trailing slashes are dropped but a lone "/" is kept: "/home/u//" becomes "/home/u" and "/" stays
// "/".
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // The base directory rules ignore relative values.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// A separator is added only when home lacks one, so a home of "/" gives "/.config", not
// "//.config".
std::string UnderHome(const char* relative) {
    std::string home = HomeFolder();
    if (home.empty()) {
        return {};
    }
    if (home.back() != '/') {
        home += '/';
    }
    return home + relative;
}

} // namespace

std::string HomeFolder() {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) {
        return home;
    }
    // sysconf may report no limit (-1), and then 16384 bytes are used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup, a missing entry or a relative home folder all give an empty string.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

std::string XdgDataHome() {
    std::string path = AbsoluteFromEnvironment("XDG_DATA_HOME");
    return path.empty() ? UnderHome(".local/share") : path;
}

std::string XdgConfigHome() {
    std::string path = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    return path.empty() ? UnderHome(".config") : path;
}

} // namespace corvane
