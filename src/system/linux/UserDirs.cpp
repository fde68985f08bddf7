#include "system/linux/UserDirs.h"

#include "system/FileOps.h"
#include "system/Path.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string BaseDirectory(const char* variable, const char* fallback) {
    const std::string value = Environment(variable);
    // The base-directory rules say a relative value is invalid and ignored.
    if (!value.empty() && value.front() == '/') {
        return WithoutTrailingSeparators(value);
    }
    const std::string home = HomeDirectory();
    // Without a home folder there is no default: never a folder at the root.
    return home.empty() ? std::string() : WithoutTrailingSeparators(home) + fallback;
}

// The value of a user-dirs.dirs line, read the way the shell that sources the
// file reads it, with $HOME expanded. Nothing when it is not an absolute path.
std::optional<std::string> ShellValue(const std::string& raw, const std::string& home) {
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote != '\'' && c == '\\' && i + 1 < raw.size()) {
            value += raw[++i];
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote != '\'' && c == '$' && raw.compare(i, 7, "${HOME}") == 0) {
            value += home;
            i += 6;
        } else if (quote != '\'' && c == '$' && raw.compare(i, 5, "$HOME") == 0 &&
                   (i + 5 == raw.size() ||
                    !(std::isalnum(static_cast<unsigned char>(raw[i + 5])) || raw[i + 5] == '_'))) {
            value += home;
            i += 4;
        } else if (quote == 0 && (c == ' ' || c == '\t' || c == '#')) {
            break; // the end of the word
        } else {
            value += c;
        }
    }
    if (value.empty() || value.front() != '/') {
        return std::nullopt;
    }
    return WithoutTrailingSeparators(value);
}

} // namespace

std::string HomeDirectory() {
    std::string home = Environment("HOME");
    if (!home.empty()) {
        return home;
    }
    return AccountHomeDirectory();
}

std::string AccountHomeDirectory() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr) {
        return {};
    }
    return result->pw_dir;
}

std::string XdgConfigHome() {
    return BaseDirectory("XDG_CONFIG_HOME", "/.config");
}
std::string XdgDataHome() {
    return BaseDirectory("XDG_DATA_HOME", "/.local/share");
}
std::string XdgCacheHome() {
    return BaseDirectory("XDG_CACHE_HOME", "/.cache");
}
std::string XdgStateHome() {
    return BaseDirectory("XDG_STATE_HOME", "/.local/state");
}

std::string XdgUserDir(const std::string& name) {
    const std::string home = WithoutTrailingSeparators(HomeDirectory());
    const std::string key = "XDG_" + name + "_DIR";

    // The shell sources the file, so the last assignment of the key wins.
    std::optional<std::string> found;
    // Read without waiting: a fifo or a folder in its place must not hold up
    // or end the program.
    constexpr std::size_t kLongestUserDirsFile = 64 * 1024;
    std::string text;
    (void)ReadSmallFile(XdgConfigHome() + "/user-dirs.dirs", kLongestUserDirsFile, text);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size() + 1, key + "=") != 0) {
            continue;
        }
        if (auto value = ShellValue(line.substr(start + key.size() + 1), home)) {
            found = std::move(value);
        }
    }
    if (found) {
        return *found;
    }
    const std::string variable = Environment(key.c_str());
    if (!variable.empty() && variable.front() == '/') {
        return WithoutTrailingSeparators(variable);
    }
    return name == "DESKTOP" ? home + "/Desktop" : home;
}

} // namespace corvane
