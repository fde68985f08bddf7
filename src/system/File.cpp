/*
 * Keeps the process-wide test hook that can fail file operations, and the move and destruction
 * rules by which a File owns its descriptor. SetFileFaultHook swaps the hook under a mutex and
 * sets a flag; InjectedAt reads that flag without locking, so operations take the mutex only while
 * a hook is set.
 */
#include "system/File.h"

#include "system/FileFaults.h"

#include <atomic>
#include <mutex>
#include <utility>

// What a file is on every system: its ownership of the handle, and the test
// hook that fails chosen operations.
namespace corvane {
namespace {

struct FaultSeam {
    std::atomic<bool> active{false};
    std::mutex mutex;
    FileFaultHook hook;
};

FaultSeam& Seam() {
    // A function-local static, built once on first use from whichever thread calls first.
    static FaultSeam seam;
    return seam;
}

} // namespace

bool FaultHookActive() {
    return Seam().active.load(std::memory_order_acquire);
}

bool InjectedAt(FileOp op, const std::string& path, std::int64_t offset, std::size_t length) {
    FaultSeam& seam = Seam();
    if (!seam.active.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard lock(seam.mutex);
    return seam.hook && seam.hook(op, path, offset, length);
}

void SetFileFaultHook(FileFaultHook hook) {
    std::lock_guard lock(Seam().mutex);
    Seam().active.store(static_cast<bool>(hook), std::memory_order_release);
    Seam().hook = std::move(hook);
}

File::~File() {
    (void)Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)Close();
        fd_ = std::exchange(other.fd_, -1);
        lastError_ = other.lastError_;
        path_ = std::move(other.path_);
    }
    return *this;
}

} // namespace corvane
