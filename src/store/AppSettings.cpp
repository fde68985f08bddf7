/*
 * Keeps the settings record encrypted with the installation's pass phrase at the start of the
 * config database file, and one in-memory copy in CurrentSettings. Loads and writes each open and
 * lock the file within a timeout. UpdateSettings holds its lock across the read, the change and
 * the write, so nothing written between them is lost. After a save or update, memory is reloaded
 * from the file. Every temporary record and buffer is zeroed before it goes.
 */
#include "store/AppSettings.h"

#include "store/Installation.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"
#include "system/File.h"

#include <atomic>

namespace corvane {
namespace {

// Loads still to fail on purpose; each LoadSettings call uses up one.
std::atomic<int> failLoads{0};

void Zero(TAppSettings& settings) {
    SecureZero(&settings, sizeof settings);
}

// Reads and decrypts the record from the start of the open file.
bool ReadRecord(File& file, TAppSettings& settings) {
    const std::string& passPhrase = CurrentInstallation().SettingsPassPhrase;
    EncryptedSettings buffer;
    CipherContext context;
    // Any failing step stops the rest; the cipher runs in place, so the buffer ends up holding
    // plaintext.
    const bool ok = IsValidPassPhrase(passPhrase) && file.Seek(0) && file.ReadExact(buffer.data(), buffer.size()) &&
                    InitCipher(context, passPhrase) &&
                    ApplyCipher(context, buffer.data(), buffer.data(), buffer.size());
    if (ok) {
        std::memcpy(&settings, buffer.data(), kSettingsRecordSize);
    }
    // Wiped whether or not the read succeeded.
    SecureZero(buffer.data(), buffer.size());
    return ok;
}

// Encrypts the record over the start of the open file and flushes it.
bool WriteRecord(File& file, const TAppSettings& settings) {
    EncryptedSettings buffer;
    const bool ok = EncryptSettings(settings, CurrentInstallation().SettingsPassPhrase, buffer) && file.Seek(0) &&
                    file.WriteAll(buffer.data(), buffer.size()) && file.Sync();
    SecureZero(buffer.data(), buffer.size());
    return ok;
}

// After a write: memory holds what the file holds, or what was written when
// the file cannot be read back.
void ReloadCurrentSettings(const TAppSettings& written, bool writtenOk) {
    TAppSettings reloaded;
    if (LoadSettings(reloaded)) {
        CurrentSettings() = reloaded;
    } else if (writtenOk) {
        CurrentSettings() = written;
    }
    // Zeroed even when it was not copied.
    Zero(reloaded);
}

} // namespace

bool EncryptSettings(const TAppSettings& settings, std::string_view passPhrase, EncryptedSettings& encrypted) {
    std::memcpy(encrypted.data(), &settings, kSettingsRecordSize);
    CipherContext context;
    const bool ok = IsValidPassPhrase(passPhrase) && InitCipher(context, passPhrase) &&
                    ApplyCipher(context, encrypted.data(), encrypted.data(), encrypted.size());
    // A failure leaves no plaintext in the output.
    if (!ok) {
        SecureZero(encrypted.data(), encrypted.size());
    }
    return ok;
}

bool LoadSettings(TAppSettings& settings, int lockTimeoutMs) {
    // Every failure path therefore returns an all-zero record.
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
    if (!file.Open(ConfigDatabasePath(), File::Mode::Read) || !file.LockWithin(false, lockTimeoutMs)) {
        return false;
    }
    const bool ok = ReadRecord(file, settings);
    (void)file.Close();
    return ok;
}

bool SaveSettings(const TAppSettings& settings) {
    File file;
    // ReadWrite never creates: the installation lays the file down.
    if (!file.Open(ConfigDatabasePath(), File::Mode::ReadWrite)) {
        return false;
    }
    const bool ok = file.LockWithin(true, kSettingsLockTimeoutMs) && WriteRecord(file, settings);
    // Close comes first, so it runs even when locking or writing failed.
    return file.Close() && ok;
}

bool IsDataLocationSet(const TAppSettings& settings) {
    // Whitespace only counts as unset.
    return !TrimText(settings.DataLocation.Get()).empty();
}

TAppSettings& CurrentSettings() {
    static TAppSettings settings{};
    return settings;
}

bool RefreshCurrentSettings(int lockTimeoutMs) {
    TAppSettings stored;
    const bool ok = LoadSettings(stored, lockTimeoutMs);
    // On failure the copy in memory stays as it was.
    if (ok) {
        CurrentSettings() = stored;
    }
    Zero(stored);
    return ok;
}

bool SaveCurrentSettings(const TAppSettings& changed) {
    // A copy first: changed may be CurrentSettings() itself.
    TAppSettings saved = changed;
    const bool savedOk = SaveSettings(saved);
    // Runs even after a failed save: a readable file still replaces memory, otherwise memory
    // stays.
    ReloadCurrentSettings(saved, savedOk);
    Zero(saved);
    return savedOk;
}

SettingsUpdate UpdateSettings(const std::function<bool(TAppSettings&)>& change) {
    File file;
    if (!file.Open(ConfigDatabasePath(), File::Mode::ReadWrite) || !file.LockWithin(true, kSettingsLockTimeoutMs)) {
        return SettingsUpdate::Failed;
    }
    TAppSettings record;
    if (!ReadRecord(file, record)) {
        Zero(record);
        return SettingsUpdate::Failed;
    }
    // A refused change writes nothing.
    if (!change(record)) {
        Zero(record);
        return SettingsUpdate::Refused;
    }
    bool written = WriteRecord(file, record);
    // The lock goes with the close, only after the record is on the device.
    written = file.Close() && written;
    // A failed write still reloads, since the file may have changed.
    ReloadCurrentSettings(record, written);
    Zero(record);
    return written ? SettingsUpdate::Written : SettingsUpdate::Failed;
}

void FailSettingsLoadsForTesting(int count) {
    failLoads = count;
}

} // namespace corvane
