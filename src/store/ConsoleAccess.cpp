#include "store/ConsoleAccess.h"

#include "store/ShellEntry.h"
#include "store/Trim.h"
#include "system/FileOps.h"
#include "system/Utilities.h"

#include <charconv>

namespace corvane {
namespace {

AccessResult Refuse(std::string message) {
    return {false, std::move(message)};
}

bool ParseBool(std::string_view text, bool& value) {
    for (std::string_view yes : {"on", "true", "yes", "1"}) {
        if (text == yes) {
            value = true;
            return true;
        }
    }
    for (std::string_view no : {"off", "false", "no", "0"}) {
        if (text == no) {
            value = false;
            return true;
        }
    }
    return false;
}

bool ParseInt(std::string_view text, int& value) {
    text = TrimText(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool IsHotKeyName(std::string_view name) {
    for (std::string_view known : HotKeyNames()) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

AccessResult Save(TAppSettings& changed) {
    if (!SaveCurrentSettings(changed)) {
        return Refuse("The settings could not be saved; nothing was changed");
    }
    return {true, "Saved"};
}

} // namespace

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

bool VerifyConsolePassword(std::string_view typed, std::string_view stored) {
    return TrimText(typed) == TrimText(stored);
}

std::string StoredConsolePassword(ConsoleRole role) {
    return role == ConsoleRole::Administrator ? CurrentSettings().AdminPassword.Get()
                                              : CurrentSettings().DataManagerPassword.Get();
}

std::string_view InvalidCredentialsMessage(ConsoleRole role) {
    return role == ConsoleRole::Administrator ? "Invalid Administrator Credentials Supplied"
                                              : "Invalid Data Manager Credentials Supplied";
}

AccessResult ChangeConsolePassword(ConsoleRole role, std::string_view current, std::string_view newPassword,
                                   std::string_view confirm) {
    const bool admin = role == ConsoleRole::Administrator;
    std::string stored = StoredConsolePassword(role);
    const bool currentOk = TrimText(current) == stored;
    SecureZero(stored.data(), stored.size());
    if (!currentOk) {
        return Refuse(admin ? "Sorry! Specified Admin password is incorrect"
                            : "Sorry! Specified Data Manager password is incorrect");
    }
    if (TrimText(newPassword) != TrimText(confirm)) {
        return Refuse("Password to change is not matched! Please try again");
    }
    if (newPassword.size() < kMinimumConsolePasswordBytes) {
        return Refuse("Password Length must be greater than 5 characters");
    }
    if (CharacterCount(TrimText(newPassword)) > kMaximumConsolePasswordCharacters) {
        return Refuse("Password Length must not exceed 25 characters");
    }
    TAppSettings changed = CurrentSettings();
    (admin ? changed.AdminPassword : changed.DataManagerPassword).Set(TrimText(newPassword));
    const AccessResult saved = Save(changed);
    SecureZero(&changed, sizeof changed);
    if (!saved.Ok) {
        return saved;
    }
    return {true, admin ? "Admin Password Successfully changed" : "Data Manager Password Successfully changed"};
}

const std::array<std::string_view, 48>& HotKeyNames() {
    static const std::array<std::string_view, 48> names = {
        "0", "1", "2", "3", "4",  "5",  "6",  "7",  "8",  "9",  "A",  "B",  "C",  "D",   "E",   "F",
        "G", "H", "I", "J", "K",  "L",  "M",  "N",  "O",  "P",  "Q",  "R",  "S",  "T",   "U",   "V",
        "W", "X", "Y", "Z", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    return names;
}

const std::array<std::string_view, 12>& SettingFieldNames() {
    static const std::array<std::string_view, 12> names = {"DataLocation",  "SmartProtection",    "PasswordRecovery",
                                                           "StealthMode",   "AfterProtectAction", "AppHotKeyCtrl",
                                                           "AppHotKeyAlt",  "AppHotKeyName",      "DropHotKeyCtrl",
                                                           "DropHotKeyAlt", "DropHotKeyName",     "DropZoneTimeout"};
    return names;
}

bool SettingFieldText(const TAppSettings& s, std::string_view name, std::string& text) {
    auto flag = [](bool value) { return std::string(value ? "on" : "off"); };
    if (name == "DataLocation") {
        text = s.DataLocation.Get();
    } else if (name == "SmartProtection") {
        text = flag(s.SmartProtection);
    } else if (name == "PasswordRecovery") {
        text = flag(s.PasswordRecovery);
    } else if (name == "StealthMode") {
        text = flag(s.StealthMode);
    } else if (name == "AfterProtectAction") {
        text = std::to_string(s.AfterProtectAction);
    } else if (name == "AppHotKeyCtrl") {
        text = flag(s.AppHotKeyCtrl);
    } else if (name == "AppHotKeyAlt") {
        text = flag(s.AppHotKeyAlt);
    } else if (name == "AppHotKeyName") {
        text = s.AppHotKeyName.Get();
    } else if (name == "DropHotKeyCtrl") {
        text = flag(s.DropHotKeyCtrl);
    } else if (name == "DropHotKeyAlt") {
        text = flag(s.DropHotKeyAlt);
    } else if (name == "DropHotKeyName") {
        text = s.DropHotKeyName.Get();
    } else if (name == "DropZoneTimeout") {
        text = std::to_string(s.DropZoneTimeout);
    } else {
        return false;
    }
    return true;
}

AccessResult ChangeSetting(std::string_view name, std::string_view value, const std::string& exePath) {
    TAppSettings changed = CurrentSettings();
    bool flag = false;
    int number = 0;
    auto setFlag = [&](StoredBool& field) {
        if (!ParseBool(value, flag)) {
            return false;
        }
        field = flag;
        return true;
    };
    // A hotkey needs Control or Alt, and the two hotkeys need different keys.
    auto checkHotKeys = [&]() -> std::string {
        if (changed.AppHotKeyName.Get() == changed.DropHotKeyName.Get()) {
            return "Application and Drop Box Key cannot be same";
        }
        if ((!changed.AppHotKeyCtrl && !changed.AppHotKeyAlt) || (!changed.DropHotKeyCtrl && !changed.DropHotKeyAlt)) {
            return "Atleast Control or Alt Must be Selected";
        }
        return {};
    };

    if (name == "DataLocation") {
        const std::string_view location = TrimText(value);
        if (location.empty()) {
            return Refuse("Oops! Please select a folder");
        }
        if (!IsExistingFolder(std::string(location)) || !HasAccess(std::string(location), FILE_GENERIC_WRITE)) {
            return Refuse("Sorry! You cannot write to this location\rCurrent User don't have permission for "
                          "specified location/folder");
        }
        if (location.size() > 255) {
            return Refuse("The location's path is longer than 255 bytes");
        }
        changed.DataLocation.Set(location);
    } else if (name == "PasswordRecovery" || name == "SmartProtection") {
        // The two exclude each other: switching one on switches the other off.
        const bool recovery = name == "PasswordRecovery";
        if (!setFlag(recovery ? changed.PasswordRecovery : changed.SmartProtection)) {
            return Refuse("Expected on or off");
        }
        if (flag) {
            (recovery ? changed.SmartProtection : changed.PasswordRecovery) = false;
        }
    } else if (name == "StealthMode") {
        if (!setFlag(changed.StealthMode)) {
            return Refuse("Expected on or off");
        }
    } else if (name == "AfterProtectAction") {
        if (!ParseInt(value, number) || number < 0 || number > 2) {
            return Refuse("Expected 0 (leave the folder), 1 (delete it) or 2 (overwrite and delete it)");
        }
        changed.AfterProtectAction = number;
    } else if (name == "AppHotKeyCtrl" || name == "AppHotKeyAlt" || name == "DropHotKeyCtrl" ||
               name == "DropHotKeyAlt") {
        StoredBool& field = name == "AppHotKeyCtrl"    ? changed.AppHotKeyCtrl
                            : name == "AppHotKeyAlt"   ? changed.AppHotKeyAlt
                            : name == "DropHotKeyCtrl" ? changed.DropHotKeyCtrl
                                                       : changed.DropHotKeyAlt;
        if (!setFlag(field)) {
            return Refuse("Expected on or off");
        }
    } else if (name == "AppHotKeyName" || name == "DropHotKeyName") {
        if (!IsHotKeyName(value)) {
            return Refuse("Expected a key name: 0 to 9, A to Z or F1 to F12");
        }
        (name == "AppHotKeyName" ? changed.AppHotKeyName : changed.DropHotKeyName).Set(value);
    } else if (name == "DropZoneTimeout") {
        if (!ParseInt(value, number) || number < 5 || number > 60) {
            return Refuse("Duration of Seconds ranges from 5 to 60");
        }
        changed.DropZoneTimeout = number;
    } else {
        return Refuse("Unknown setting \"" + std::string(name) + "\"");
    }
    if (name.find("HotKey") != std::string_view::npos) {
        if (std::string problem = checkHotKeys(); !problem.empty()) {
            return Refuse(problem);
        }
    }

    const bool stealthChanged = changed.StealthMode != CurrentSettings().StealthMode;
    AccessResult result = Save(changed);
    if (result.Ok && stealthChanged) {
        // The file-manager entry exists exactly while stealth mode is off.
        bool entryOk = true;
        if (changed.StealthMode) {
            (void)UnregisterShellEntry();
            const ShellEntryPaths paths = GetShellEntryPaths();
            for (const std::string* path : {&paths.DesktopEntry, &paths.ServiceMenu, &paths.NautilusScript}) {
                entryOk = entryOk && !PathExists(*path);
            }
        } else {
            entryOk = RegisterShellEntry(exePath);
        }
        if (!entryOk) {
            result.Message = changed.StealthMode ? "Saved; the file-manager entry could not be removed in full"
                                                 : "Saved; the file-manager entry could not be created in full";
        }
    }
    return result;
}

} // namespace corvane
