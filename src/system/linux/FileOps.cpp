#include "system/FileOps.h"

#include "system/File.h"
#include "system/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace corvane {
namespace {

bool WriteWhole(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Moves from to to unless to exists. Falls back to a hard link on file
// systems that cannot rename without replacing.
WriteResult MoveIntoPlace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return WriteResult::Written;
    }
    if (errno == EEXIST) {
        return WriteResult::Exists;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return WriteResult::Failed;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return WriteResult::Written;
    }
    return errno == EEXIST ? WriteResult::Exists : WriteResult::Failed;
}

} // namespace

WriteResult WriteFileAtomically(const std::string& path, std::string_view content, unsigned permissions, bool replace) {
    if (!replace && PathExists(path)) {
        return WriteResult::Exists;
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return WriteResult::Failed;
    }
    bool ok = ::fchmod(fd, static_cast<mode_t>(permissions)) == 0 && WriteWhole(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    WriteResult result = WriteResult::Failed;
    if (ok) {
        if (replace) {
            result = ::rename(temporary.c_str(), path.c_str()) == 0 ? WriteResult::Written : WriteResult::Failed;
        } else {
            result = MoveIntoPlace(temporary, path);
        }
    }
    if (result != WriteResult::Written) {
        ::unlink(temporary.c_str());
        return result;
    }
    // The new name must reach the device too, or a crash could lose the file.
    return SyncDirectory(ParentPath(path)) ? WriteResult::Written : WriteResult::Failed;
}

bool MakeDirectories(const std::string& path, unsigned permissions) {
    if (path.empty()) {
        return false;
    }
    if (IsFolder(path)) {
        return true;
    }
    const std::string parent = ParentPath(path);
    if (parent != path && !MakeDirectories(parent, permissions)) {
        return false;
    }
    if (::mkdir(path.c_str(), static_cast<mode_t>(permissions)) == 0) {
        return true;
    }
    return errno == EEXIST && IsFolder(path);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

HeldBlocks::~HeldBlocks() {
    LetGo();
}

void HeldBlocks::LetGo() {
    if (gate_ >= 0) {
        ::close(gate_);
        gate_ = -1;
    }
}

bool RemoveFileFreeingLater(const std::string& path, HeldBlocks& blocks) {
    blocks.LetGo();
    // While a descriptor holds the file, its name goes without its blocks.
    const int held = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) {
        return RemoveFile(path);
    }
    if (::unlink(path.c_str()) != 0) {
        const int error = errno;
        ::close(held);
        errno = error;
        return false;
    }
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) {
        ::close(held);
        return true;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Nothing but system calls here: other threads of the parent may have
        // held locks when it forked. Every other descriptor goes at once, the
        // gate's other end too, so that no pipe or terminal of the caller's
        // stays open meanwhile.
        const auto low = static_cast<unsigned>(std::min(held, gate[0]));
        const auto high = static_cast<unsigned>(std::max(held, gate[0]));
        if (low > 0) {
            ::close_range(0, low - 1, 0);
        }
        if (high > low + 1) {
            ::close_range(low + 1, high - 1, 0);
        }
        ::close_range(high + 1, ~0U, 0);
        // The gate closes when the parent lets go, or dies; the last hold on
        // the file is this one.
        char byte = 0;
        while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(gate[0]);
    ::close(held);
    if (child < 0) {
        ::close(gate[1]);
        return true;
    }
    blocks.gate_ = gate[1];
    try {
        std::thread([child] {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Reaped by init once this process is gone.
    }
    return true;
}

bool RemoveEmptyFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0;
}

} // namespace corvane
