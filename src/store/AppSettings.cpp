#include "store/AppSettings.h"

#include "store/Installation.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"
#include "system/File.h"

#include <atomic>

namespace corvane {
namespace {

// Long enough for any other process's single operation on config.db.
constexpr int kLockTimeoutMs = 30'000;

std::atomic<int> failLoads{0};

void Zero(TAppSettings& settings) {
    SecureZero(&settings, sizeof settings);
}

} // namespace

bool EncryptSettings(const TAppSettings& settings, std::string_view passPhrase, EncryptedSettings& encrypted) {
    std::memcpy(encrypted.data(), &settings, kSettingsRecordSize);
    CipherContext context;
    const bool ok = IsValidPassPhrase(passPhrase) && InitCipher(context, passPhrase) &&
                    ApplyCipher(context, encrypted.data(), encrypted.data(), encrypted.size());
    if (!ok) {
        SecureZero(encrypted.data(), encrypted.size());
    }
    return ok;
}

bool LoadSettings(TAppSettings& settings) {
    Zero(settings);
    if (failLoads.load() > 0) {
        --failLoads;
        return false;
    }
    const std::string& passPhrase = CurrentInstallation().SettingsPassPhrase;
    if (!IsValidPassPhrase(passPhrase)) {
        return false;
    }
    File file;
    if (!file.Open(ConfigDatabasePath(), File::Mode::Read) || !file.LockWithin(false, kLockTimeoutMs)) {
        return false;
    }
    EncryptedSettings buffer;
    const bool complete = file.ReadExact(buffer.data(), buffer.size());
    (void)file.Close();
    CipherContext context;
    const bool ok = complete && InitCipher(context, passPhrase) &&
                    ApplyCipher(context, buffer.data(), buffer.data(), buffer.size());
    if (ok) {
        std::memcpy(&settings, buffer.data(), kSettingsRecordSize);
    }
    SecureZero(buffer.data(), buffer.size());
    return ok;
}

bool SaveSettings(const TAppSettings& settings) {
    File file;
    // ReadWrite never creates: the installation lays the file down.
    if (!file.Open(ConfigDatabasePath(), File::Mode::ReadWrite)) {
        return false;
    }
    EncryptedSettings buffer;
    if (!EncryptSettings(settings, CurrentInstallation().SettingsPassPhrase, buffer)) {
        return false;
    }
    const bool ok = file.LockWithin(true, kLockTimeoutMs) && file.Seek(0) &&
                    file.WriteAll(buffer.data(), buffer.size()) && file.Sync();
    SecureZero(buffer.data(), buffer.size());
    return file.Close() && ok;
}

bool IsDataLocationSet(const TAppSettings& settings) {
    return !TrimText(settings.DataLocation.Get()).empty();
}

TAppSettings& CurrentSettings() {
    static TAppSettings settings{};
    return settings;
}

bool SaveCurrentSettings(const TAppSettings& changed) {
    // A copy first: changed may be CurrentSettings() itself.
    TAppSettings saved = changed;
    const bool savedOk = SaveSettings(saved);
    TAppSettings reloaded;
    if (LoadSettings(reloaded)) {
        CurrentSettings() = reloaded;
    } else if (savedOk) {
        CurrentSettings() = saved;
    }
    Zero(reloaded);
    Zero(saved);
    return savedOk;
}

void FailSettingsLoadsForTesting(int count) {
    failLoads = count;
}

} // namespace corvane
