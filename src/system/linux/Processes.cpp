#include "Version.h"
#include "system/Path.h"
#include "system/Utilities.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

// The real user id of a process, from the first number of its Uid line.
bool ProcessRealUid(const std::string& procDir, uid_t& uid) {
    std::ifstream status(procDir + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            unsigned long value = 0;
            if (fields >> value) {
                uid = static_cast<uid_t>(value);
                return true;
            }
            return false;
        }
    }
    return false;
}

// The file name of a process's executable, also after that file was replaced
// or removed (the link then ends in " (deleted)"); empty when it cannot be read,
// as for kernel threads and other users' processes.
std::string ExecutableName(const std::string& procDir) {
    char target[4096];
    const ssize_t length = ::readlink((procDir + "/exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        return {};
    }
    std::string path(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        path.resize(path.size() - kDeleted.size());
    }
    return LastComponent(path);
}

} // namespace

bool GetFileVersion(const std::string& executablePath, FileVersion& version) {
    struct stat file {};
    struct stat self {};
    if (executablePath.empty() || ::stat(executablePath.c_str(), &file) != 0 || ::stat("/proc/self/exe", &self) != 0 ||
        file.st_dev != self.st_dev || file.st_ino != self.st_ino) {
        return false;
    }
    version.Major = CORVANE_VERSION_MAJOR;
    version.Minor = CORVANE_VERSION_MINOR;
    version.Release = CORVANE_VERSION_PATCH;
    version.Build = 0;
    return true;
}

std::string VersionText(const FileVersion& version) {
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." + std::to_string(version.Release) +
           "." + std::to_string(version.Build);
}

bool TerminateOtherInstances(const std::string& executableName) {
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) {
        return false;
    }
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    int matched = 0;
    int terminated = 0;
    while (const dirent* entry = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self) {
            continue;
        }
        const std::string procDir = std::string("/proc/") + entry->d_name;
        uid_t owner = 0;
        if (!ProcessRealUid(procDir, owner) || owner != user || ExecutableName(procDir) != executableName) {
            continue;
        }
        ++matched;
        // A process that ended meanwhile is as good as terminated.
        if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0 || errno == ESRCH) {
            ++terminated;
        }
    }
    return matched == terminated;
}

} // namespace corvane
