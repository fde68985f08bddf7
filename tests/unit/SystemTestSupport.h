#pragma once

#include "TestSupport.h"
#include "system/Drives.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace corvane::test {

// Sets (or, with nullopt, removes) an environment variable for the life of the
// object and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            SetEnvironment(name_, *value);
        } else {
            UnsetEnvironment(name_);
        }
    }

    std::string name_;
    std::optional<std::string> old_;
};

// Installs a drive source for the life of the object.
class ScopedDriveSource {
public:
    explicit ScopedDriveSource(std::shared_ptr<const TDriveSource> source) : old_(SetDriveSource(std::move(source))) {}
    ~ScopedDriveSource() { (void)SetDriveSource(old_); }
    ScopedDriveSource(const ScopedDriveSource&) = delete;
    ScopedDriveSource& operator=(const ScopedDriveSource&) = delete;

private:
    std::shared_ptr<const TDriveSource> old_;
};

// Drives the test sets; every change wakes a watch, as a uevent would.
class FakeDriveSource final : public TDriveSource {
public:
    FakeDriveSource() : eventFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FakeDriveSource() override { ::close(eventFd_); }
    FakeDriveSource(const FakeDriveSource&) = delete;
    FakeDriveSource& operator=(const FakeDriveSource&) = delete;

    void Set(std::vector<DriveInfo> drives) {
        {
            const std::lock_guard lock(mutex_);
            drives_ = std::move(drives);
        }
        const std::uint64_t one = 1;
        (void)!::write(eventFd_, &one, sizeof one);
    }

    [[nodiscard]] std::vector<DriveInfo> ListDrives() const override {
        const std::lock_guard lock(mutex_);
        return drives_;
    }

    [[nodiscard]] std::unique_ptr<TDriveWatch> OpenWatch() const override { return std::make_unique<Watch>(eventFd_); }

private:
    class Watch final : public TDriveWatch {
    public:
        explicit Watch(int fd) : fd_(fd) {}
        [[nodiscard]] std::vector<DriveWatchHandle> Handles() const override { return {{fd_, POLLIN}}; }
        void Drain() override {
            std::uint64_t count = 0;
            (void)!::read(fd_, &count, sizeof count);
        }

    private:
        int fd_;
    };

    mutable std::mutex mutex_;
    std::vector<DriveInfo> drives_;
    int eventFd_;
};

// Collects what a notifier reports, for a test thread to wait on.
template <typename T> class EventQueue {
public:
    void Push(const T& item) {
        {
            const std::lock_guard lock(mutex_);
            items_.push_back(item);
        }
        ready_.notify_all();
    }

    // The next item, or nothing when none comes within the time.
    std::optional<T> Next(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [this] { return !items_.empty(); })) {
            return std::nullopt;
        }
        T item = items_.front();
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

} // namespace corvane::test
