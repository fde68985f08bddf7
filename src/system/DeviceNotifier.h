#pragma once

#include "system/Drives.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace corvane {

// A removable or CD-ROM drive that came or went.
struct DeviceChange {
    enum class Kind {
        Arrival, // a device appeared, was mounted, or got a medium
        Removal, // a device went, was unmounted, or lost its medium
    };
    Kind Event = Kind::Arrival;
    std::string DevicePath;
    std::string MountPoint; // the mount point it came with or lost; may be empty
};

// Watches the drives on a thread of its own and calls back once per arrival or
// removal of a removable or CD-ROM drive, so that a list of smart keys can be
// rebuilt. Callbacks run on the notifier's thread, one at a time; the desktop
// program hands them on to its GUI thread. A callback must not destroy the
// notifier.
class TDeviceNotifier {
public:
    using Callback = std::function<void(const DeviceChange&)>;

    // Watches source; null means the current drive source at Start.
    explicit TDeviceNotifier(Callback callback, std::shared_ptr<const TDriveSource> source = nullptr);
    ~TDeviceNotifier();
    TDeviceNotifier(const TDeviceNotifier&) = delete;
    TDeviceNotifier& operator=(const TDeviceNotifier&) = delete;

    // Takes the present drives as the starting point and begins watching. False
    // when the changes cannot be watched; true when already running.
    [[nodiscard]] bool Start();
    // Ends the watch and waits for a running callback to return. A callback
    // may call it; the thread then ends after that callback.
    void Stop();
    [[nodiscard]] bool IsRunning() const { return thread_.joinable(); }

private:
    void Run(std::unique_ptr<TDriveWatch> watch);

    Callback callback_;
    std::shared_ptr<const TDriveSource> source_;
    std::shared_ptr<const TDriveSource> watched_;
    std::thread thread_;
    int stopFd_ = -1;
    std::atomic<bool> stopping_{false};
    struct Snapshot;
    std::unique_ptr<Snapshot> last_;
};

} // namespace corvane
