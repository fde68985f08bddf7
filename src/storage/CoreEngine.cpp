#include "storage/CoreEngine.h"

#include "storage/Cipher.h"
#include "storage/EngineJobs.h"
#include "system/File.h"

#include <vector>

namespace corvane {

ProtectJob::~ProtectJob() {
    SecureZero(UserId.data(), UserId.size());
    SecureZero(Password.data(), Password.size());
    SecureZero(RecoveryKey.data(), RecoveryKey.size());
}

UnprotectJob::~UnprotectJob() {
    SecureZero(UserId.data(), UserId.size());
    SecureZero(Password.data(), Password.size());
    SecureZero(RecoveryKey.data(), RecoveryKey.size());
}

void TCoreEngine::ReportStatus(std::int32_t code) {
    status_ = code;
    if (OnStatus) {
        Synchronize([this] { OnStatus(status_); });
    }
}

void TCoreEngine::ReportProgress(std::int64_t done, std::int64_t total) {
    if (total <= 0) {
        return;
    }
    progress_ = static_cast<std::int32_t>(done * 100 / total);
    if (OnProgress) {
        Synchronize([this] { OnProgress(progress_); });
    }
}

ReadBackResult ReadBack(const std::string& path, std::uint64_t expectedHash, std::int64_t expectedLength) {
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        return ReadBackResult::Unreadable;
    }
    file.DropCache();
    file.AdviseSequential();
    ContentHash hash;
    std::vector<unsigned char> buffer(kChunkSize);
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t got = file.Read(buffer.data(), buffer.size());
        if (got < 0) {
            return ReadBackResult::Unreadable;
        }
        if (got == 0) {
            break;
        }
        hash.Update(buffer.data(), static_cast<std::size_t>(got));
        total += got;
    }
    // Leave nothing of the file in the cache either: the next reader meets the
    // device too.
    file.DropCache();
    return total == expectedLength && hash.Digest() == expectedHash ? ReadBackResult::Same : ReadBackResult::Different;
}

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace corvane
