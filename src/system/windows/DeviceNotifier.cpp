#include "system/DeviceNotifier.h"

#include <utility>

namespace corvane {

// The console program watches no drives; the desktop program, which does,
// learns of them through window messages on Windows.
struct TDeviceNotifier::Snapshot {};

TDeviceNotifier::TDeviceNotifier(Callback callback, std::shared_ptr<const TDriveSource> source)
    : callback_(std::move(callback)), source_(std::move(source)) {}

TDeviceNotifier::~TDeviceNotifier() {
    Stop();
}

bool TDeviceNotifier::Start() {
    // Descriptors to poll are all a watch offers, and Windows has no poll for
    // them: nothing can be watched here yet.
    return false;
}

void TDeviceNotifier::Stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TDeviceNotifier::Run(std::unique_ptr<TDriveWatch>) {}

} // namespace corvane
