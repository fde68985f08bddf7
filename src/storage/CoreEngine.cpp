#include "storage/CoreEngine.h"

#include "storage/Cipher.h"
#include "storage/EngineJobs.h"
#include "system/File.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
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

void WritebackPacer::Written(std::size_t length) {
    static constexpr std::int64_t kStep = 8 * 1048576;
    position_ += static_cast<std::int64_t>(length);
    if (position_ - started_ >= kStep) {
        file_.StartWriteback(started_, position_ - started_);
        started_ = position_;
    }
}

namespace {

ReadBackResult ReadBackWith(const std::string& path, std::uint64_t expectedHash, std::int64_t expectedLength,
                            std::vector<unsigned char>& buffer) {
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        return ReadBackResult::Unreadable;
    }
    file.DropCache();
    if (expectedLength > static_cast<std::int64_t>(buffer.size())) {
        file.AdviseSequential();
    }
    ContentHash hash;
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

} // namespace

ReadBackResult ReadBack(const std::string& path, std::uint64_t expectedHash, std::int64_t expectedLength) {
    std::vector<unsigned char> buffer(kChunkSize);
    return ReadBackWith(path, expectedHash, expectedLength, buffer);
}

ReadBackResult ReadBackAll(const std::vector<ReadBackItem>& items) {
    static constexpr std::size_t kReaders = 4;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    ReadBackResult result = ReadBackResult::Same;
    auto work = [&] {
        std::vector<unsigned char> buffer(kChunkSize);
        while (!failed) {
            const std::size_t i = next++;
            if (i >= items.size()) {
                return;
            }
            const ReadBackResult one = ReadBackWith(items[i].Path, items[i].Hash, items[i].Size, buffer);
            if (one != ReadBackResult::Same) {
                std::lock_guard lock(mutex);
                if (!failed.exchange(true)) {
                    result = one;
                }
            }
        }
    };
    std::vector<std::thread> readers;
    for (std::size_t i = 1; i < std::min(kReaders, items.size()); ++i) {
        readers.emplace_back(work);
    }
    work();
    for (std::thread& reader : readers) {
        reader.join();
    }
    return result;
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
