#include "system/Drives.h"

#include <memory>
#include <mutex>
#include <utility>

// Which drive source answers, on every system: the system's own unless a test
// has put its own in.
namespace corvane {
namespace {

std::mutex sourceMutex;
std::shared_ptr<const TDriveSource> replacedSource; // null: the system's

} // namespace

std::shared_ptr<const TDriveSource> CurrentDriveSource() {
    {
        const std::lock_guard lock(sourceMutex);
        if (replacedSource) {
            return replacedSource;
        }
    }
    // The system's source holds next to nothing: a fresh one per call is as
    // good as a shared one.
    return MakeSystemDriveSource();
}

std::shared_ptr<const TDriveSource> SetDriveSource(std::shared_ptr<const TDriveSource> source) {
    const std::lock_guard lock(sourceMutex);
    std::swap(replacedSource, source);
    return source;
}

} // namespace corvane
