#pragma once

// What the console tests share: console passwords in the sandbox's settings,
// and protected folders in its index whose containers hold a real header, so
// that every check the consoles make before an operation reads real files.

#include "GuiTestSupport.h"
#include "storage/ContainerFormat.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/ConsoleAccess.h"
#include "system/Executable.h"
#include "system/Utilities.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>

namespace corvane::test {

inline void SetConsolePasswords(const std::string& admin, const std::string& dataManager) {
    TAppSettings settings = CurrentSettings();
    settings.AdminPassword.Set(admin);
    settings.DataManagerPassword.Set(dataManager);
    if (!SaveCurrentSettings(settings)) {
        throw std::runtime_error("cannot save the test settings");
    }
}

// Changes the stored settings as another program does (corvane-cli settings
// set and passwd, through the same store functions), while this process's
// CurrentSettings() keeps the record it held before, as that of a program
// started earlier would.
inline void ChangeElsewhere(const std::function<AccessResult()>& change) {
    const TAppSettings before = CurrentSettings();
    const AccessResult result = change();
    CurrentSettings() = before;
    if (!result.Ok) {
        throw std::runtime_error("the change elsewhere was refused: " + result.Message);
    }
}

inline void ChangeSettingElsewhere(const std::string& name, const std::string& value) {
    ChangeElsewhere([&] { return ChangeSetting(name, value, ExecutablePath()); });
}

inline void ChangePasswordElsewhere(ConsoleRole role, const std::string& current, const std::string& fresh) {
    ChangeElsewhere([&] { return ChangeConsolePassword(role, current, fresh, fresh); });
}

struct FixtureContainer {
    FixtureContainer(std::string folderName, std::int32_t kind, std::string recoveryKey = {},
                     std::string sizeText = "2048", std::string userId = "alice", std::string password = "wonder-land")
        : FolderName(std::move(folderName)), Kind(kind), RecoveryKey(std::move(recoveryKey)),
          SizeText(std::move(sizeText)), UserId(std::move(userId)), Password(std::move(password)) {}

    std::string FolderName;
    std::int32_t Kind;
    std::string RecoveryKey; // empty: protected without one
    std::string SizeText;
    std::string UserId;
    std::string Password;
};

// Writes a container of one header for fixture into the data location and
// records it in the index; returns the container's path.
inline std::string AddContainer(const Sandbox& sandbox, const FixtureContainer& fixture) {
    StorageHeaderInput input;
    const bool smart = fixture.Kind == PROTECTION_SMART_KEY;
    input.UserId = smart ? std::string(SmartUserIdPlaceholder) : fixture.UserId;
    input.Password = smart ? std::string(SmartPasswordPlaceholder) : fixture.Password;
    input.RecoveryKey = fixture.RecoveryKey.empty() ? std::string(NoRecoveryMarker) : fixture.RecoveryKey;
    input.SmartKeyId = smart ? std::string(32, 'a') : std::string(PasswordModeMarker);
    input.ProtectionKind = fixture.Kind;
    input.FolderName = fixture.FolderName;
    input.StorageFileName = NewGuidText() + (smart ? "" : ".cv");
    input.BodyKeySource = std::string(64, '0');
    EncryptedHeader header{};
    if (!BuildStorageHeader(input, header)) {
        throw std::runtime_error("cannot build a container header");
    }
    const std::string path = sandbox.DataLocation() + "/" + input.StorageFileName;
    WriteFile(path, std::string(2, '\0') + std::string(header.begin(), header.end()));

    IndexRecord record{};
    record.FolderName.Set(fixture.FolderName);
    record.SizeText.Set(fixture.SizeText);
    record.DateText.Set("16/12/2026 10:00:00");
    record.StorageFileName.Set(input.StorageFileName);
    record.StoragePath.Set(path);
    record.ProtectionKind = fixture.Kind;
    TConfigDatabase database;
    if (!database.Open() || !database.AppendRecord(record)) {
        throw std::runtime_error("cannot append an index record");
    }
    return path;
}

// Types text into edit as a person would, so that its change handlers run.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    } else {
        QTest::keyClicks(edit, text);
    }
}

} // namespace corvane::test
