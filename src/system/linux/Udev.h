/*
 * Wraps libudev handles in unique_ptr types whose deleter drops one reference, so each context,
 * device, enumeration and monitor is released when its owner goes out of scope. Two helpers read a
 * device's property or sysfs attribute as a string.
 */
#pragma once

#include <libudev.h>
#include <memory>
#include <string>

namespace corvane {

// One deleter serves all four handle types: overload resolution on the pointer type picks the
// matching unref call.
struct UdevRelease {
    void operator()(udev* p) const { udev_unref(p); }
    void operator()(udev_device* p) const { udev_device_unref(p); }
    void operator()(udev_enumerate* p) const { udev_enumerate_unref(p); }
    void operator()(udev_monitor* p) const { udev_monitor_unref(p); }
};

using UdevContext = std::unique_ptr<udev, UdevRelease>;
using UdevDevice = std::unique_ptr<udev_device, UdevRelease>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, UdevRelease>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevRelease>;

// A udev property or sysfs attribute as text; empty when it is absent.
inline std::string UdevProperty(udev_device* device, const char* name) {
    const char* value = device != nullptr ? udev_device_get_property_value(device, name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

// A null device also gives an empty string, so a parent lookup that found nothing may be passed in
// unchecked.
inline std::string UdevAttribute(udev_device* device, const char* name) {
    const char* value = device != nullptr ? udev_device_get_sysattr_value(device, name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace corvane
