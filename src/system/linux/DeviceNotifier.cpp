#include "system/DeviceNotifier.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace corvane {

namespace {

struct DriveState {
    std::string MountPoint;
    std::string Uuid;
};

} // namespace

// What the smart-key drives looked like at the last look, by device node.
struct TDeviceNotifier::Snapshot {
    std::map<std::string, DriveState> Drives;

    static Snapshot Take(const TDriveSource& source) {
        Snapshot snapshot;
        for (const DriveInfo& drive : source.ListDrives()) {
            if (drive.Removable || drive.CdRom) {
                snapshot.Drives[drive.DevicePath] = {drive.MountPoint, drive.FileSystemUuid};
            }
        }
        return snapshot;
    }
};

namespace {

std::vector<DeviceChange> Differences(const std::map<std::string, DriveState>& before,
                                      const std::map<std::string, DriveState>& after) {
    std::vector<DeviceChange> changes;
    for (const auto& [device, old] : before) {
        if (after.find(device) == after.end()) {
            changes.push_back({DeviceChange::Kind::Removal, device, old.MountPoint});
        }
    }
    for (const auto& [device, now] : after) {
        const auto found = before.find(device);
        if (found == before.end()) {
            changes.push_back({DeviceChange::Kind::Arrival, device, now.MountPoint});
            continue;
        }
        const DriveState& old = found->second;
        if (old.MountPoint == now.MountPoint && old.Uuid == now.Uuid) {
            continue;
        }
        // Mounted, mounted elsewhere or given a medium is an arrival; the rest
        // (unmounted, medium taken out) a removal.
        const bool arrived = (!now.MountPoint.empty() && now.MountPoint != old.MountPoint) ||
                             (old.Uuid.empty() && !now.Uuid.empty()) ||
                             (!now.Uuid.empty() && now.MountPoint == old.MountPoint);
        changes.push_back({arrived ? DeviceChange::Kind::Arrival : DeviceChange::Kind::Removal, device,
                           arrived ? now.MountPoint : old.MountPoint});
    }
    return changes;
}

} // namespace

TDeviceNotifier::TDeviceNotifier(Callback callback, std::shared_ptr<const TDriveSource> source)
    : callback_(std::move(callback)), source_(std::move(source)) {}

TDeviceNotifier::~TDeviceNotifier() {
    Stop();
    if (thread_.joinable()) {
        // Destroyed from its own callback against the rule: the thread cannot
        // join itself, so it is left to end on its own.
        thread_.detach();
    }
}

bool TDeviceNotifier::Start() {
    if (thread_.joinable()) {
        return true;
    }
    watched_ = source_ ? source_ : CurrentDriveSource();
    // The watch opens before the first look, so nothing that happens between
    // the two is missed.
    std::unique_ptr<TDriveWatch> watch = watched_->OpenWatch();
    if (!watch) {
        return false;
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        return false;
    }
    last_ = std::make_unique<Snapshot>(Snapshot::Take(*watched_));
    stopping_ = false;
    thread_ = std::thread(&TDeviceNotifier::Run, this, std::move(watch));
    return true;
}

void TDeviceNotifier::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    stopping_ = true;
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    if (thread_.get_id() == std::this_thread::get_id()) {
        return; // from a callback: the loop sees the flag when it returns
    }
    thread_.join();
    ::close(stopFd_);
    stopFd_ = -1;
}

void TDeviceNotifier::Run(std::unique_ptr<TDriveWatch> watch) {
    const std::vector<DriveWatchHandle> handles = watch->Handles();
    std::vector<pollfd> fds;
    fds.push_back({stopFd_, POLLIN, 0});
    for (const DriveWatchHandle& handle : handles) {
        fds.push_back({handle.Fd, handle.Events, 0});
    }
    while (!stopping_) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || stopping_ || (fds[0].revents & POLLIN) != 0) {
            break;
        }
        // A descriptor that went bad would wake the loop forever.
        if (std::any_of(fds.begin(), fds.end(), [](const pollfd& fd) { return (fd.revents & POLLNVAL) != 0; })) {
            break;
        }
        watch->Drain();
        Snapshot now = Snapshot::Take(*watched_);
        for (const DeviceChange& change : Differences(last_->Drives, now.Drives)) {
            if (stopping_) {
                break;
            }
            if (callback_) {
                callback_(change);
            }
        }
        *last_ = std::move(now);
    }
}

} // namespace corvane
