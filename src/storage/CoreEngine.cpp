#include "storage/CoreEngine.h"

#include "crypto/Cipher.h"
#include "storage/EngineJobs.h"
#include "storage/StatusCodes.h"
#include "system/File.h"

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
    const auto percent = static_cast<std::int32_t>(done * 100 / total);
    // A folder of many small files would otherwise raise the same figure once
    // per file, each a round trip to the display.
    if (percent == progress_) {
        return;
    }
    progress_ = percent;
    if (OnProgress) {
        Synchronize([this] { OnProgress(progress_); });
    }
}

std::int32_t FailureStatus(std::int32_t code, int error) {
    return IsNoSpaceError(error) ? STATUS_NO_DISK_SPACE : code;
}

} // namespace corvane
