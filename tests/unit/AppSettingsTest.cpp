/*
 * Tests reading and writing the settings record, the first 2404 bytes of the file at db_,
 * encrypted with Crypt under the installation's settings phrase; the test applies the same Crypt
 * call to encrypt and to decrypt. Inside the record each field sits at a fixed offset: texts as a
 * length byte followed by a fixed capacity, flags as single bytes, and numbers as 32-bit
 * little-endian values. The record also holds reserved bytes. Whatever follows the record in the
 * file must come back unchanged. The later tests cover CurrentSettings, SaveCurrentSettings and
 * UpdateSettings, which keep the in-memory copy in step with the file.
 */
#include "store/AppSettings.h"

#include "StoreTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::Crypt;
using test::LittleEndian;

// The phrase both encrypts the records written here and decrypts the files read back.
const std::string kSettingsPhrase = test::TestInstallation().SettingsPassPhrase;

class AppSettings : public test::StoreFixture {};

// Reads the length byte at offset, then that many bytes after it; at offset 1866 with length 6
// that is bytes 1867 to 1872.
std::string ShortText(const std::string& plain, std::size_t offset) {
    return plain.substr(offset + 1, static_cast<unsigned char>(plain[offset]));
}

// A plain record laid out by hand at the stored offsets, every reserved byte
// and filler byte non-zero so that a writer that touches them shows.
std::string HandBuiltRecord() {
    // Bytes 0 to 1607 are reserved and get the pattern i*7+3, truncated to a char, so byte 1 holds
    // 10.
    std::string plain(2404, '\0');
    for (std::size_t i = 0; i < 1608; ++i) {
        plain[i] = static_cast<char>(i * 7 + 3);
    }
    // The length byte counts bytes, not characters, so the Cyrillic letters in the data location
    // count two each. Whatever is left up to the capacity gets 0x5A.
    auto putShort = [&](std::size_t offset, std::size_t capacity, const std::string& text) {
        plain[offset] = static_cast<char>(text.size());
        plain.replace(offset + 1, text.size(), text);
        for (std::size_t i = offset + 1 + text.size(); i < offset + 1 + capacity; ++i) {
            plain[i] = '\x5A'; // stale filler
        }
    };
    // Layout: data location at 1608 (1+255 bytes), two flags at 1864–1865, admin password at 1866
    // and manager password at 2122 (256 bytes each), reserved 2378, stealth 2379, action
    // 2380–2383, key flags 2384–2385, name 2386 (1+4), drop flags 2391–2392, name 2393 (1+4),
    // reserved 2398–2399, timeout 2400–2403.
    putShort(1608, 255, "/srv/корвейн data");
    plain[1864] = 1;
    plain[1865] = 0;
    putShort(1866, 255, "admin secret");
    putShort(2122, 255, "manager secret");
    plain[2378] = '\xA5';
    plain[2379] = 1;
    test::PutLittleEndian32(plain, 2380, 1);
    plain[2384] = 0;
    plain[2385] = 1;
    putShort(2386, 4, "F12");
    plain[2391] = 1;
    plain[2392] = 0;
    putShort(2393, 4, "Q");
    plain[2398] = '\xC3';
    plain[2399] = '\x3C';
    test::PutLittleEndian32(plain, 2400, 45);
    return plain;
}

// Stands for what follows the record in the file; every writer must leave it byte for byte as it
// was.
const std::string kIndexTail = std::string(1284, '\x11') + std::string(1284, '\x22') + "partial";

TEST_F(AppSettings, LoadReadsEveryFieldFromItsOffset) {
    test::WriteFile(db_, Crypt(HandBuiltRecord(), kSettingsPhrase) + kIndexTail);

    TAppSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    EXPECT_EQ(settings.DataLocation.Get(), "/srv/корвейн data");
    EXPECT_TRUE(settings.SmartProtection);
    EXPECT_FALSE(settings.PasswordRecovery);
    EXPECT_EQ(settings.AdminPassword.Get(), "admin secret");
    EXPECT_EQ(settings.DataManagerPassword.Get(), "manager secret");
    EXPECT_TRUE(settings.StealthMode);
    EXPECT_EQ(settings.AfterProtectAction, 1);
    EXPECT_FALSE(settings.AppHotKeyCtrl);
    EXPECT_TRUE(settings.AppHotKeyAlt);
    EXPECT_EQ(settings.AppHotKeyName.Get(), "F12");
    EXPECT_TRUE(settings.DropHotKeyCtrl);
    EXPECT_FALSE(settings.DropHotKeyAlt);
    EXPECT_EQ(settings.DropHotKeyName.Get(), "Q");
    EXPECT_EQ(settings.DropZoneTimeout, 45);
}

// The file starts zeroed, so unwritten reserved bytes and text fillers must still read zero
// afterwards.
TEST_F(AppSettings, SaveWritesEveryFieldAtItsOffsetAndOnlyTheFirst2404Bytes) {
    test::WriteFile(db_, std::string(2404, '\0') + kIndexTail);

    TAppSettings settings{};
    settings.DataLocation.Set("/home/ana/Protected");
    settings.SmartProtection = false;
    settings.PasswordRecovery = true;
    settings.AdminPassword.Set("Adm1n!");
    settings.DataManagerPassword.Set("d4ta-manager");
    settings.StealthMode = true;
    settings.AfterProtectAction = 2;
    settings.AppHotKeyCtrl = true;
    settings.AppHotKeyAlt = false;
    settings.AppHotKeyName.Set("K");
    settings.DropHotKeyCtrl = false;
    settings.DropHotKeyAlt = true;
    settings.DropHotKeyName.Set("F7");
    settings.DropZoneTimeout = -7; // stored as it stands; the console guards the range
    ASSERT_TRUE(SaveSettings(settings));

    const std::string file = test::ReadFile(db_);
    ASSERT_EQ(file.size(), 2404 + kIndexTail.size());
    EXPECT_EQ(file.substr(2404), kIndexTail);
    const std::string plain = Crypt(file.substr(0, 2404), kSettingsPhrase);
    EXPECT_EQ(plain.substr(0, 1608), std::string(1608, '\0'));
    EXPECT_EQ(ShortText(plain, 1608), "/home/ana/Protected");
    EXPECT_EQ(plain[1864], 0);
    EXPECT_EQ(plain[1865], 1);
    EXPECT_EQ(ShortText(plain, 1866), "Adm1n!");
    // An admin password of 6 bytes leaves 255 − 6 = 249 filler bytes, all zero.
    EXPECT_EQ(plain.substr(1866 + 1 + 6, 249), std::string(249, '\0'));
    EXPECT_EQ(ShortText(plain, 2122), "d4ta-manager");
    EXPECT_EQ(plain[2379], 1);
    EXPECT_EQ(LittleEndian(plain, 2380, 4), 2);
    EXPECT_EQ(plain[2384], 1);
    EXPECT_EQ(plain[2385], 0);
    EXPECT_EQ(ShortText(plain, 2386), "K");
    EXPECT_EQ(plain[2391], 0);
    EXPECT_EQ(plain[2392], 1);
    EXPECT_EQ(ShortText(plain, 2393), "F7");
    EXPECT_EQ(LittleEndian(plain, 2400, 4), -7);
}

// Byte-identical output means Save keeps the reserved bytes and the 0x5A fillers of unchanged
// texts, not only the field values.
TEST_F(AppSettings, LoadThenSaveGivesBackTheSameBytesReservedOnesIncluded) {
    const std::string original = Crypt(HandBuiltRecord(), kSettingsPhrase) + kIndexTail;
    test::WriteFile(db_, original);
    TAppSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    ASSERT_TRUE(SaveSettings(settings));
    EXPECT_EQ(test::ReadFile(db_), original);
}

// Checks the raw object bytes, padding included.
bool AllZero(const TAppSettings& settings) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
    return std::all_of(bytes, bytes + sizeof settings, [](unsigned char b) { return b == 0; });
}

TEST_F(AppSettings, MissingOrShortFileLoadsAsAllZeroWithTheFailureFlag) {
    TAppSettings settings;
    // Filling with 0x77 first makes any field the failed load left untouched show up.
    std::memset(&settings, 0x77, sizeof settings);
    EXPECT_FALSE(LoadSettings(settings));
    EXPECT_TRUE(AllZero(settings));

    // 2403 bytes is one short of a full record.
    test::WriteFile(db_, Crypt(HandBuiltRecord(), kSettingsPhrase).substr(0, 2403));
    std::memset(&settings, 0x77, sizeof settings);
    EXPECT_FALSE(LoadSettings(settings));
    EXPECT_TRUE(AllZero(settings));
}

TEST_F(AppSettings, SaveWithoutFileFailsAndCreatesNothing) {
    TAppSettings settings{};
    settings.AdminPassword.Set("whatever");
    EXPECT_FALSE(SaveSettings(settings));
    EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(AppSettings, WithoutAnInstallationNothingIsReadOrWritten) {
    const std::string original = Crypt(HandBuiltRecord(), kSettingsPhrase);
    test::WriteFile(db_, original);
    // An empty installation gives no phrase to work with.
    SetCurrentInstallation({});
    TAppSettings settings{};
    EXPECT_FALSE(LoadSettings(settings));
    EXPECT_FALSE(SaveSettings(settings)); // would otherwise encrypt under a key derived from nothing
    EXPECT_EQ(test::ReadFile(db_), original);
}

TEST_F(AppSettings, LongTextsAreCutToTheirCapacityInBytes) {
    test::WriteFile(db_, std::string(2404, '\0'));
    TAppSettings settings{};
    settings.AdminPassword.Set(std::string(300, 'p'));
    // Cutting by bytes splits the two-byte é, so only its first byte, 0xC3, is kept.
    settings.DataLocation.Set(std::string(254, 'd') + "\xC3\xA9"); // 256 bytes
    settings.AppHotKeyName.Set("ABCDE");
    // DropHotKeyCtrl at 2391 must survive the five-character name being cut to four bytes.
    settings.DropHotKeyCtrl = true; // right behind the key name
    ASSERT_TRUE(SaveSettings(settings));

    const std::string plain = Crypt(test::ReadFile(db_), kSettingsPhrase);
    EXPECT_EQ(static_cast<unsigned char>(plain[1866]), 255);
    EXPECT_EQ(plain.substr(1867, 255), std::string(255, 'p'));
    EXPECT_EQ(ShortText(plain, 1608), std::string(254, 'd') + "\xC3");
    EXPECT_EQ(static_cast<unsigned char>(plain[2386]), 4);
    EXPECT_EQ(plain.substr(2387, 4), "ABCD");
    EXPECT_EQ(plain[2391], 1);

    TAppSettings loaded;
    ASSERT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(loaded.AdminPassword.Get(), std::string(255, 'p'));
    EXPECT_EQ(loaded.AppHotKeyName.Get(), "ABCD");
}

TEST_F(AppSettings, AShorterPasswordLeavesNothingOfTheOldOneInTheFile) {
    std::string plain = HandBuiltRecord();
    test::WriteFile(db_, Crypt(plain, kSettingsPhrase));
    TAppSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    settings.AdminPassword.Set("newpw1");
    ASSERT_TRUE(SaveSettings(settings));

    const std::string saved = Crypt(test::ReadFile(db_), kSettingsPhrase);
    EXPECT_EQ(ShortText(saved, 1866), "newpw1");
    EXPECT_EQ(saved.substr(1866 + 1 + 6, 249), std::string(249, '\0'));
    // Every other byte, fillers of untouched fields included, is as it was.
    plain.replace(1866, 256, saved.substr(1866, 256));
    EXPECT_EQ(saved, plain);
}

TEST_F(AppSettings, StoredLengthAboveTheCapacityReadsNoFurtherThanTheField) {
    std::string plain = HandBuiltRecord();
    // Reading stops at the field's end: "F12" plus one filler byte makes the four-byte capacity.
    plain[2386] = '\xC8'; // 200 for a 4-byte name
    test::WriteFile(db_, Crypt(plain, kSettingsPhrase));
    TAppSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    EXPECT_EQ(settings.AppHotKeyName.Get(), std::string("F12") + '\x5A');
}

TEST(AppSettingsText, DataLocationIsSetOnlyWithTextBesidesBlanksAndControls) {
    const struct {
        std::string location;
        bool set;
    } cases[] = {
        {"", false}, {"   ", false}, {"\t\r\n \x01", false}, {" /data ", true}, {"x", true},
    };
    for (const auto& c : cases) {
        TAppSettings settings{};
        settings.DataLocation.Set(c.location);
        EXPECT_EQ(IsDataLocationSet(settings), c.set) << '"' << c.location << '"';
    }
}

class CurrentSettingsSave : public test::StoreFixture {
protected:
    // The hook and the global record are reset so later tests don't inherit them.
    void TearDown() override {
        FailSettingsLoadsForTesting(0);
        CurrentSettings() = TAppSettings{};
        StoreFixture::TearDown();
    }
};

TEST_F(CurrentSettingsSave, SavedValuesAreInMemoryAfterTheReload) {
    test::WriteFile(db_, Crypt(HandBuiltRecord(), kSettingsPhrase));
    ASSERT_TRUE(LoadSettings(CurrentSettings()));
    TAppSettings changed = CurrentSettings();
    changed.AdminPassword.Set("new admin pass");
    EXPECT_TRUE(SaveCurrentSettings(changed));
    EXPECT_EQ(CurrentSettings().AdminPassword.Get(), "new admin pass");
    EXPECT_EQ(CurrentSettings().DataLocation.Get(), "/srv/корвейн data");
}

TEST_F(CurrentSettingsSave, FailedReloadAfterAGoodSaveKeepsTheSavedValues) {
    test::WriteFile(db_, Crypt(HandBuiltRecord(), kSettingsPhrase));
    ASSERT_TRUE(LoadSettings(CurrentSettings()));
    TAppSettings changed = CurrentSettings();
    changed.DataManagerPassword.Set("changed dm pass");
    // From here on, loads are set to fail, so the reload that follows the save fails.
    FailSettingsLoadsForTesting(1);
    EXPECT_TRUE(SaveCurrentSettings(changed));
    // Not all zero: both console passwords would be empty.
    EXPECT_EQ(CurrentSettings().DataManagerPassword.Get(), "changed dm pass");
    EXPECT_EQ(CurrentSettings().AdminPassword.Get(), "admin secret");

    TAppSettings onDisk;
    ASSERT_TRUE(LoadSettings(onDisk));
    EXPECT_EQ(onDisk.DataManagerPassword.Get(), "changed dm pass");
}

TEST_F(CurrentSettingsSave, FailedSaveAndReloadLeaveMemoryAsItWas) {
    test::WriteFile(db_, Crypt(HandBuiltRecord(), kSettingsPhrase));
    ASSERT_TRUE(LoadSettings(CurrentSettings()));
    // Without the file the save fails, and neither memory nor the disk changes.
    std::filesystem::remove(db_);
    TAppSettings changed = CurrentSettings();
    changed.AdminPassword.Set("lost change");
    EXPECT_FALSE(SaveCurrentSettings(changed));
    EXPECT_EQ(CurrentSettings().AdminPassword.Get(), "admin secret");
    EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(CurrentSettingsSave, AnUpdateChangesTheRecordAsTheFileHoldsIt) {
    test::WriteFile(db_, Crypt(HandBuiltRecord(), kSettingsPhrase) + kIndexTail);
    ASSERT_TRUE(LoadSettings(CurrentSettings()));
    // Another process changes the file after this one loaded it.
    TAppSettings other;
    ASSERT_TRUE(LoadSettings(other));
    other.DropZoneTimeout = 33;
    ASSERT_TRUE(SaveSettings(other));

    // UpdateSettings reads the record from the file, not from memory, which is why the callback
    // sees the 33 the other writer stored.
    const SettingsUpdate update = UpdateSettings([](TAppSettings& record) {
        EXPECT_EQ(record.DropZoneTimeout, 33);
        record.AdminPassword.Set("changed admin");
        return true;
    });
    EXPECT_EQ(update, SettingsUpdate::Written);
    TAppSettings onDisk;
    ASSERT_TRUE(LoadSettings(onDisk));
    EXPECT_EQ(onDisk.DropZoneTimeout, 33);
    EXPECT_EQ(onDisk.AdminPassword.Get(), "changed admin");
    EXPECT_EQ(CurrentSettings().DropZoneTimeout, 33) << "memory follows the file";
    EXPECT_EQ(CurrentSettings().AdminPassword.Get(), "changed admin");
    EXPECT_EQ(test::ReadFile(db_).substr(2404), kIndexTail);
}

TEST_F(CurrentSettingsSave, ARefusedOrImpossibleUpdateWritesNothing) {
    const std::string bytes = Crypt(HandBuiltRecord(), kSettingsPhrase);
    test::WriteFile(db_, bytes);
    EXPECT_EQ(UpdateSettings([](TAppSettings& record) {
                  record.AdminPassword.Set("not wanted");
                  return false;
              }),
              SettingsUpdate::Refused);
    EXPECT_EQ(test::ReadFile(db_), bytes);

    test::WriteFile(db_, bytes.substr(0, 2403));
    bool asked = false;
    // A short or missing file gives Failed without calling the callback and leaves the file as it
    // was.
    EXPECT_EQ(UpdateSettings([&](TAppSettings&) { return asked = true; }), SettingsUpdate::Failed);
    EXPECT_FALSE(asked) << "a short file has no record to change";
    EXPECT_EQ(test::ReadFile(db_), bytes.substr(0, 2403));

    std::filesystem::remove(db_);
    EXPECT_EQ(UpdateSettings([](TAppSettings&) { return true; }), SettingsUpdate::Failed);
    EXPECT_FALSE(std::filesystem::exists(db_));
}

} // namespace
} // namespace corvane
