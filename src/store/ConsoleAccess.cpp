/*
 * Validates and applies console changes to the settings record, and checks console passwords
 * against it. Field changes and password changes both go through Update, which wraps
 * UpdateSettings so that each change runs on the record as the file holds it, under the file's
 * exclusive lock, and turns the outcome into an AccessResult. ChangeField parses and checks one
 * named field and returns refusal text. ChangeSetting then switches the file-manager entry when
 * StealthMode flipped. Password checks reread the file first and zero their copy of the stored
 * password after comparing.
 */
#include "store/ConsoleAccess.h"

#include "store/ConfigDatabase.h"
#include "store/ProgramPaths.h"
#include "store/ShellEntry.h"
#include "store/Trim.h"
#include "system/Directory.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"

#include <charconv>
#include <functional>

namespace corvane {
namespace {

// A refused result carrying the message shown to the user and the reason callers branch on.
AccessResult Refuse(std::string message, AccessRefusal reason) {
    return {false, std::move(message), reason};
}

// Only these exact lowercase words are accepted, untrimmed: "On" or " on" returns false and leaves
// value unchanged.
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

// The text is trimmed first. from_chars takes a leading minus but no plus, and rejects values
// outside int. Trailing text fails because end stops short: for "12x" end points at 'x'.
bool ParseInt(std::string_view text, int& value) {
    text = TrimText(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// Runs change on the record as the file holds it, under the file's lock, so
// that changes made at the same time never undo one another. change gives
// the refusal, or empty text to write the record.
AccessResult Update(const std::function<std::string(TAppSettings&)>& change) {
    // Carries the callback's text out, since UpdateSettings itself only learns whether to write.
    std::string refusal;
    const SettingsUpdate update = UpdateSettings([&](TAppSettings& record) {
        refusal = change(record);
        return refusal.empty();
    });
    switch (update) {
    case SettingsUpdate::Written:
        // The two-member form leaves Reason at its default.
        return {true, "Saved"};
    case SettingsUpdate::Refused:
        return Refuse(refusal, AccessRefusal::Unacceptable);
    case SettingsUpdate::Failed:
        // Failed falls through to the NotSaved refusal below.
        break;
    }
    return Refuse("The settings could not be saved; nothing was changed", AccessRefusal::NotSaved);
}

// Changes field name of changed to value with the settings console's checks;
// gives the refusal, or empty text.
std::string ChangeField(TAppSettings& changed, std::string_view name, std::string_view value) {
    // flag and number are shared by the branches. setFlag leaves the field untouched when the text
    // is not an on/off word.
    bool flag = false;
    int number = 0;
    auto setFlag = [&](StoredBool& field) {
        if (!ParseBool(value, flag)) {
            return false;
        }
        field = flag;
        return true;
    };

    // The trimmed location is both checked and stored, so blanks around it never reach the record.
    if (name == "DataLocation") {
        const std::string_view location = TrimText(value);
        if (std::string problem = CheckDataLocation(location); !problem.empty()) {
            return problem;
        }
        changed.DataLocation.Set(location);
    } else if (name == "PasswordRecovery" || name == "SmartProtection") {
        // The two exclude each other: switching one on switches the other off.
        const bool recovery = name == "PasswordRecovery";
        // Example: PasswordRecovery on stores 1 there and 0 in SmartProtection. PasswordRecovery
        // off clears only itself and leaves SmartProtection as it was.
        if (!setFlag(recovery ? changed.PasswordRecovery : changed.SmartProtection)) {
            return "Expected on or off";
        }
        if (flag) {
            (recovery ? changed.SmartProtection : changed.PasswordRecovery) = false;
        }
    } else if (name == "StealthMode") {
        if (!setFlag(changed.StealthMode)) {
            return "Expected on or off";
        }
    } else if (name == "AfterProtectAction") {
        if (!ParseInt(value, number) || number < 0 || number > 2) {
            return "Expected 0 (leave the folder), 1 (delete it) or 2 (overwrite and delete it)";
        }
        changed.AfterProtectAction = number;
    } else if (name == "AppHotKeyCtrl" || name == "AppHotKeyAlt" || name == "DropHotKeyCtrl" ||
               name == "DropHotKeyAlt") {
        // The names are already narrowed to these four, so the last arm is DropHotKeyAlt.
        StoredBool& field = name == "AppHotKeyCtrl"    ? changed.AppHotKeyCtrl
                            : name == "AppHotKeyAlt"   ? changed.AppHotKeyAlt
                            : name == "DropHotKeyCtrl" ? changed.DropHotKeyCtrl
                                                       : changed.DropHotKeyAlt;
        if (!setFlag(field)) {
            return "Expected on or off";
        }
    } else if (name == "AppHotKeyName" || name == "DropHotKeyName") {
        // The match is exact and case-sensitive, so "a" or "f1" fails. The longest name has three
        // bytes, so Set never cuts it at the capacity of 4.
        if (!IsHotKeyName(value)) {
            return "Expected a key name: 0 to 9, A to Z or F1 to F12";
        }
        (name == "AppHotKeyName" ? changed.AppHotKeyName : changed.DropHotKeyName).Set(value);
    } else if (name == "DropZoneTimeout") {
        if (!ParseInt(value, number) || number < kMinimumDropZoneTimeout || number > kMaximumDropZoneTimeout) {
            return "Duration of Seconds ranges from 5 to 60";
        }
        changed.DropZoneTimeout = number;
    } else {
        // An unknown name returns before anything in the record is touched.
        return "Unknown setting \"" + std::string(name) + "\"";
    }
    // A hotkey needs Control or Alt, and the two hotkeys need different keys.
    if (name.find("HotKey") != std::string_view::npos) {
        // These checks run on the whole record after the change. Example: setting AppHotKeyName to
        // "F5" while DropHotKeyName is already "F5" is refused, and because the callback returns
        // text, the file is not written.
        if (changed.AppHotKeyName.Get() == changed.DropHotKeyName.Get()) {
            return "Application and Drop Box Key cannot be same";
        }
        if ((!changed.AppHotKeyCtrl && !changed.AppHotKeyAlt) || (!changed.DropHotKeyCtrl && !changed.DropHotKeyAlt)) {
            return "Atleast Control or Alt Must be Selected";
        }
    }
    return {};
}

} // namespace

// The checks run in order and the first failure's message is returned; \r splits a message into
// two lines.
std::string CheckDataLocation(std::string_view location) {
    if (location.empty()) {
        return "Oops! Please select a folder";
    }
    const std::string path(location);
    if (!IsAbsolutePath(path)) {
        return "Sorry! This location is not a full path\rPlease select the folder by its full path";
    }
    DirectoryItem item;
    if (!StatItem(path, item)) {
        return "Sorry! This location does not exist\rPlease select an existing folder";
    }
    // A link is refused rather than followed, even when it points to a folder.
    if (item.Kind == ItemKind::Link) {
        return "Sorry! This location is a symbolic link\rPlease select the folder it points to";
    }
    if (item.Kind != ItemKind::Folder) {
        return "Sorry! This location is not a folder\rPlease select a folder";
    }
    if (!HasAccess(path, Access::Write)) {
        return "Sorry! You cannot write to this location\rCurrent User don't have permission for specified "
               "location/folder";
    }
    if (IsSystemFolder(path)) {
        return "Sorry! This location is a system folder\rPlease select a folder of your own";
    }
    // Containers beside the program or the installation would be swept away
    // with it, and either folder inside the location would be counted as
    // protected data.
    std::string canonical;
    // When the location cannot be canonicalised, the overlap test is skipped and only the length
    // check remains.
    if (CanonicalPath(path, canonical)) {
        // A separator is needed at the boundary: "/data2" is not inside "/data", but "/data/x" is.
        // An outer path ending in '/', such as "/", needs none.
        auto inside = [](const std::string& inner, const std::string& outer) {
            return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                   (outer.back() == '/' || inner[outer.size()] == '/');
        };
        const std::pair<std::string, const char*> folders[] = {{ProgramFolder(), "program's folder"},
                                                               {InstallFolder(), "installation's folder"}};
        for (const auto& [folder, name] : folders) {
            std::string kept;
            // A folder that is empty or cannot be canonicalised is not compared.
            if (folder.empty() || !CanonicalPath(folder, kept)) {
                continue;
            }
            // Example: the location /opt/app with the program folder /opt/app/bin gives "holds".
            const char* relation = canonical == kept         ? "is"
                                   : inside(kept, canonical) ? "holds"
                                   : inside(canonical, kept) ? "lies inside"
                                                             : nullptr;
            if (relation != nullptr) {
                return std::string("Sorry! This location ") + relation + " the " + name +
                       "\rPlease select a folder outside it";
            }
        }
    }
    // The limit is 255 - 1 - 41 = 213 bytes. A 213-byte location without a trailing slash gives
    // 213 + 1 + 41 = 255 and passes. A 214-byte location passes only when it ends in '/'.
    if (!DataLocationFitsIndex(location)) {
        return "Sorry! The path of this location is too long\rIt can have at most " +
               std::to_string(kMaximumDataLocationBytes) + " bytes, so that every container path fits the index";
    }
    return {};
}

bool IsHotKeyName(std::string_view name) {
    for (std::string_view known : HotKeyNames()) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

// seconds holds the parsed value whenever parsing succeeded, even when the range check then
// refuses it.
TimeoutCheck CheckDropZoneTimeout(std::string_view text, int& seconds) {
    if (!ParseInt(text, seconds)) {
        return {TimeoutFault::NotANumber, "\"" + std::string(text) + "\" is not a valid integer value"};
    }
    if (seconds < kMinimumDropZoneTimeout || seconds > kMaximumDropZoneTimeout) {
        return {TimeoutFault::OutOfRange, "Duration of Seconds ranges from 5 to 60"};
    }
    return {};
}

// Example: "aé😀" has 1 + 2 + 4 bytes. 'a' counts 1, é's lead byte 0xC3 counts 1 and its
// continuation byte 0, and the emoji's lead byte 0xF0 counts 2, for a total of 4.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        // A lead byte starts a character; one of four bytes, beyond U+FFFF,
        // fills two places of a window's field.
        count += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    }
    return count;
}

// Both sides are trimmed, so blanks around a typed or stored password are ignored.
bool VerifyConsolePassword(std::string_view typed, std::string_view stored) {
    return TrimText(typed) == TrimText(stored);
}

LoginCheck CheckConsolePassword(ConsoleRole role, std::string_view typed) {
    // Never a copy read earlier: the password may have changed since.
    if (!RefreshCurrentSettings()) {
        return LoginCheck::Unreadable;
    }
    const TAppSettings& settings = CurrentSettings();
    // This copy is zeroed right after the comparison, so the text does not linger in freed memory.
    std::string stored =
        role == ConsoleRole::Administrator ? settings.AdminPassword.Get() : settings.DataManagerPassword.Get();
    const bool ok = VerifyConsolePassword(typed, stored);
    SecureZero(stored.data(), stored.size());
    return ok ? LoginCheck::Accepted : LoginCheck::Refused;
}

std::string_view InvalidCredentialsMessage(ConsoleRole role) {
    return role == ConsoleRole::Administrator ? "Invalid Administrator Credentials Supplied"
                                              : "Invalid Data Manager Credentials Supplied";
}

AccessResult ChangeConsolePassword(ConsoleRole role, std::string_view current, std::string_view newPassword,
                                   std::string_view confirm) {
    const bool admin = role == ConsoleRole::Administrator;
    bool wrongPassword = false;
    AccessResult result = Update([&](TAppSettings& record) -> std::string {
        auto& field = admin ? record.AdminPassword : record.DataManagerPassword;
        // Against the password as it is now, not as it was when the command
        // or the console started.
        std::string stored = field.Get();
        // Only the typed side is trimmed here; the stored side is compared as it stands in the
        // record.
        const bool currentOk = TrimText(current) == stored;
        SecureZero(stored.data(), stored.size());
        if (!currentOk) {
            wrongPassword = true;
            return admin ? "Sorry! Specified Admin password is incorrect"
                         : "Sorry! Specified Data Manager password is incorrect";
        }
        if (TrimText(newPassword) != TrimText(confirm)) {
            return "Password to change is not matched! Please try again";
        }
        // Blanks alone pass the count as typed but would be stored empty.
        if (newPassword.size() < kMinimumConsolePasswordBytes || TrimText(newPassword).empty()) {
            return "Password Length must be greater than 5 characters";
        }
        // The minimum counts bytes of the untrimmed text, while the maximum counts characters of
        // the trimmed text that is actually stored.
        if (CharacterCount(TrimText(newPassword)) > kMaximumConsolePasswordCharacters) {
            return "Password Length must not exceed 25 characters";
        }
        field.Set(TrimText(newPassword));
        return {};
    });
    // Update marks every refusal Unacceptable, so a wrong current password is told apart by the
    // flag set inside the callback.
    if (!result.Ok) {
        if (wrongPassword) {
            result.Reason = AccessRefusal::WrongPassword;
        }
        return result;
    }
    return {true, admin ? "Admin Password Successfully changed" : "Data Manager Password Successfully changed"};
}

// Ten digits, 26 letters and twelve function keys, in that order. IsHotKeyName compares against
// these exactly.
const std::array<std::string_view, 48>& HotKeyNames() {
    static const std::array<std::string_view, 48> names = {
        "0", "1", "2", "3", "4",  "5",  "6",  "7",  "8",  "9",  "A",  "B",  "C",  "D",   "E",   "F",
        "G", "H", "I", "J", "K",  "L",  "M",  "N",  "O",  "P",  "Q",  "R",  "S",  "T",   "U",   "V",
        "W", "X", "Y", "Z", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    return names;
}

// The same twelve names that ChangeField and SettingFieldText accept.
const std::array<std::string_view, 12>& SettingFieldNames() {
    static const std::array<std::string_view, 12> names = {"DataLocation",  "SmartProtection",    "PasswordRecovery",
                                                           "StealthMode",   "AfterProtectAction", "AppHotKeyCtrl",
                                                           "AppHotKeyAlt",  "AppHotKeyName",      "DropHotKeyCtrl",
                                                           "DropHotKeyAlt", "DropHotKeyName",     "DropZoneTimeout"};
    return names;
}

// Flags are shown as on/off, words ParseBool accepts. Numbers are shown as stored, without range
// checks.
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
    bool stealthBefore = false;
    bool stealthAfter = false;
    // Both values come from the record as the file held it under the lock, so the switch follows
    // the real change and not an older copy in memory.
    AccessResult result = Update([&](TAppSettings& changed) -> std::string {
        stealthBefore = changed.StealthMode;
        std::string problem = ChangeField(changed, name, value);
        stealthAfter = changed.StealthMode;
        return problem;
    });
    // A failure to switch the entry leaves the record saved and Ok true; only the message tells of
    // it.
    if (result.Ok && stealthBefore != stealthAfter) {
        if (std::string problem = SwitchShellEntryForStealth(stealthAfter, exePath); !problem.empty()) {
            result.Message = problem;
        }
    }
    return result;
}

std::string SwitchShellEntryForStealth(bool stealth, const std::string& exePath) {
    // This installation's entry is away while stealth mode is on, and back
    // after only when it was there before; other installations' stay as they are.
    if (stealth ? HideShellEntry() : RestoreShellEntry(exePath)) {
        return {};
    }
    return stealth ? "Saved; the file-manager entry could not be removed in full"
                   : "Saved; the file-manager entry could not be created in full";
}

} // namespace corvane
