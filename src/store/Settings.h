#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct TAppSettings;

// What is done with a folder once its container is proven and listed.
enum class AfterProtect {
    Leave,              // stored 0
    Delete,             // stored 1, and any value the console never writes
    OverwriteAndDelete, // stored 2
};

// The settings as the program decides by them, made once from the stored
// record (TAppSettings, which stays the form config.db holds): texts trimmed,
// numbers turned into what they mean. A record converts implicitly, so a
// caller holding CurrentSettings() passes it as it is.
struct Settings {
    Settings() = default;
    Settings(const TAppSettings& record); // NOLINT(google-explicit-constructor)

    // Trimmed, without trailing separators; empty when none is set.
    std::string DataLocation;
    bool SmartProtection = false;
    bool PasswordRecovery = false;
    bool StealthMode = false;
    AfterProtect AfterProtectAction = AfterProtect::Leave;
    std::int32_t DropZoneTimeout = 0; // seconds
};

} // namespace corvane
