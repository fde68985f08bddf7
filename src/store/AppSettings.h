#pragma once

#include "crypto/Cipher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

// The settings record fills the first 2404 bytes of config.db, encrypted as
// one block from keystream byte 0 under the settings pass phrase. The index
// records behind it are never read or written here.
inline constexpr std::size_t kSettingsRecordSize = 2404;

static_assert(std::endian::native == std::endian::little, "stored integers are little-endian");

// A length byte, then up to Capacity bytes of UTF-8 text, then filler.
template <std::size_t Capacity> struct ShortString {
    static_assert(Capacity <= 255);
    std::uint8_t Length;
    char Text[Capacity];

    // A stored length above the capacity is read as the capacity: the bytes
    // behind the field belong to other fields.
    [[nodiscard]] std::string Get() const { return std::string(Text, std::min<std::size_t>(Length, Capacity)); }

    // Stores text cut to the capacity in bytes. The filler is zeroed so that no
    // part of an earlier, longer value (an old password) stays in the file.
    void Set(std::string_view text) {
        const std::size_t n = std::min(text.size(), Capacity);
        Length = static_cast<std::uint8_t>(n);
        std::memcpy(Text, text.data(), n);
        std::memset(Text + n, 0, Capacity - n);
    }
};

// A stored boolean byte: 0 is false, anything else true; true is written as 1.
struct StoredBool {
    std::uint8_t Value;

    operator bool() const { return Value != 0; }
    StoredBool& operator=(bool value) {
        Value = value ? 1 : 0;
        return *this;
    }
};

#pragma pack(push, 1)
struct TAppSettings {
    std::uint8_t Reserved1[1608]; // carried through exactly as read
    ShortString<255> DataLocation;
    StoredBool SmartProtection;
    StoredBool PasswordRecovery;
    ShortString<255> AdminPassword;
    ShortString<255> DataManagerPassword;
    std::uint8_t Reserved2[1];
    StoredBool StealthMode;
    std::int32_t AfterProtectAction; // 0 leave intact, 1 delete, 2 securely delete
    StoredBool AppHotKeyCtrl;
    StoredBool AppHotKeyAlt;
    ShortString<4> AppHotKeyName;
    StoredBool DropHotKeyCtrl;
    StoredBool DropHotKeyAlt;
    ShortString<4> DropHotKeyName;
    std::uint8_t Reserved3[2];
    std::int32_t DropZoneTimeout; // seconds
};
#pragma pack(pop)

static_assert(std::is_trivially_copyable_v<TAppSettings> && std::is_standard_layout_v<TAppSettings>);
static_assert(sizeof(TAppSettings) == kSettingsRecordSize);
static_assert(offsetof(TAppSettings, Reserved1) == 0);
static_assert(offsetof(TAppSettings, DataLocation) == 1608);
static_assert(offsetof(TAppSettings, SmartProtection) == 1864);
static_assert(offsetof(TAppSettings, PasswordRecovery) == 1865);
static_assert(offsetof(TAppSettings, AdminPassword) == 1866);
static_assert(offsetof(TAppSettings, DataManagerPassword) == 2122);
static_assert(offsetof(TAppSettings, Reserved2) == 2378);
static_assert(offsetof(TAppSettings, StealthMode) == 2379);
static_assert(offsetof(TAppSettings, AfterProtectAction) == 2380);
static_assert(offsetof(TAppSettings, AppHotKeyCtrl) == 2384);
static_assert(offsetof(TAppSettings, AppHotKeyAlt) == 2385);
static_assert(offsetof(TAppSettings, AppHotKeyName) == 2386);
static_assert(offsetof(TAppSettings, DropHotKeyCtrl) == 2391);
static_assert(offsetof(TAppSettings, DropHotKeyAlt) == 2392);
static_assert(offsetof(TAppSettings, DropHotKeyName) == 2393);
static_assert(offsetof(TAppSettings, Reserved3) == 2398);
static_assert(offsetof(TAppSettings, DropZoneTimeout) == 2400);

using EncryptedSettings = std::array<unsigned char, kSettingsRecordSize>;

// The record encrypted under passPhrase, as it stands at the start of
// config.db. False when the pass phrase is not a valid one or the cipher fails.
[[nodiscard]] bool EncryptSettings(const TAppSettings& settings, std::string_view passPhrase,
                                   EncryptedSettings& encrypted);

// How long a reader or writer of the record waits for another process's lock
// on config.db: long enough for any single operation of another process.
inline constexpr int kSettingsLockTimeoutMs = 30'000;

// Reads the record from ConfigDatabasePath() under a shared lock, waiting at
// most lockTimeoutMs for it. On failure (no installation loaded, the file
// missing, locked too long or shorter than 2404 bytes) settings is all zero
// bytes and the result false.
[[nodiscard]] bool LoadSettings(TAppSettings& settings, int lockTimeoutMs = kSettingsLockTimeoutMs);

// Writes the record over the first 2404 bytes of the existing config.db under
// an exclusive lock and flushes it; the index behind it stays as it was. Never
// creates the file. True when all 2404 bytes were written.
[[nodiscard]] bool SaveSettings(const TAppSettings& settings);

// True when DataLocation, trimmed, is not empty.
[[nodiscard]] bool IsDataLocationSet(const TAppSettings& settings);

// The one process-wide record, all zero until loaded.
TAppSettings& CurrentSettings();

// Reads the record as config.db holds it now into CurrentSettings(), so that a
// change another process made counts from here on. False leaves
// CurrentSettings() as it was.
[[nodiscard]] bool RefreshCurrentSettings(int lockTimeoutMs = kSettingsLockTimeoutMs);

// Saves changed and reloads CurrentSettings() from the file, so that memory
// holds what the file holds. Where that is impossible the record in memory
// stays usable: when the save worked but the reload fails it becomes changed;
// when both fail it stays as it was (never all zero, which would empty both
// console passwords). Returns whether the save worked.
bool SaveCurrentSettings(const TAppSettings& changed);

enum class SettingsUpdate {
    Written,
    Refused, // change said no; the file is as it was
    Failed,  // the file could not be read, locked or written
};

// Reads the record from config.db, lets change alter it and writes it back,
// all under one exclusive lock: a change another process makes in between is
// never undone by writing back the record as it was before. change sees the
// record as the file holds it and returns false to leave the file untouched.
// Afterwards CurrentSettings() holds what the file holds, as after
// SaveCurrentSettings.
[[nodiscard]] SettingsUpdate UpdateSettings(const std::function<bool(TAppSettings&)>& change);

// Tests only: the next count loads fail as if the file could not be read.
void FailSettingsLoadsForTesting(int count);

} // namespace corvane
