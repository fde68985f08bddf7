#pragma once

#include "store/AppSettings.h"

#include <array>
#include <string>
#include <string_view>

namespace corvane {

// The checks both consoles and the command-line program make, in one place,
// so that no way into the program is more lenient than another.

enum class ConsoleRole { DataManager, Administrator };

// A console password has at least this many bytes; the login field takes at
// most this many characters, so a longer one could never be typed there.
inline constexpr std::size_t kMinimumConsolePasswordBytes = 6;
inline constexpr std::size_t kMaximumConsolePasswordCharacters = 25;

// Characters of UTF-8 text as the windows' fields count them towards their
// longest: a character beyond U+FFFF counts as two (UTF-16 code units), so
// that a limit checked here is the one a field lets the user type.
[[nodiscard]] std::size_t CharacterCount(std::string_view text);

// Both texts trimmed of codes 0 to 32, then compared exactly.
[[nodiscard]] bool VerifyConsolePassword(std::string_view typed, std::string_view stored);

enum class LoginCheck {
    Accepted,
    Refused,
    Unreadable, // config.db could not be read: nothing is accepted
};

// Checks typed (VerifyConsolePassword) against role's password as config.db
// holds it at this moment, read under its lock, so that a password another
// process changed counts at once; CurrentSettings() takes the record read.
[[nodiscard]] LoginCheck CheckConsolePassword(ConsoleRole role, std::string_view typed);

// What a login says when the settings cannot be read.
inline constexpr std::string_view kInvalidConfigMessage = "Invalid Config File! Re-Install Application";

// Messages the login shows for a wrong password.
[[nodiscard]] std::string_view InvalidCredentialsMessage(ConsoleRole role);

// Why a change of the settings was refused, for the window to decide by.
enum class AccessRefusal {
    None,
    WrongPassword, // the current password given is not the stored one
    Unacceptable,  // the value given fails the console's checks
    NotSaved,      // the settings file could not be read, locked or written
};

struct AccessResult {
    bool Ok = false;
    std::string Message; // what the user is told, success or refusal
    AccessRefusal Reason = AccessRefusal::None;
};

// Changes role's password in the settings file after the console's checks:
// the current password, new and confirmation equal when trimmed, at least 6
// bytes as typed and not blanks alone, stored trimmed. The checks and the
// change run on the record as the file holds it, under its lock
// (UpdateSettings), so no other change is undone; CurrentSettings() follows.
[[nodiscard]] AccessResult ChangeConsolePassword(ConsoleRole role, std::string_view current,
                                                 std::string_view newPassword, std::string_view confirm);

// The key names a hotkey can use, in the order the settings console lists
// them.
[[nodiscard]] const std::array<std::string_view, 48>& HotKeyNames();

// True for one of HotKeyNames().
[[nodiscard]] bool IsHotKeyName(std::string_view name);

// The drop-zone time-out in seconds.
inline constexpr int kMinimumDropZoneTimeout = 5;
inline constexpr int kMaximumDropZoneTimeout = 60;

enum class TimeoutFault { None, NotANumber, OutOfRange };

struct TimeoutCheck {
    TimeoutFault Fault = TimeoutFault::None;
    std::string Message; // empty when the text passes
};

// Reads a time-out text (blanks around it allowed) into seconds; refused when
// it is no whole number or lies outside 5 to 60.
[[nodiscard]] TimeoutCheck CheckDropZoneTimeout(std::string_view text, int& seconds);

// Why location (already trimmed) cannot be the protected data location, or
// empty text: it must be the full path of an existing, writable folder (not a
// link), no system folder, neither the program's folder nor holding it nor
// inside it, and every container path in it must fit the index.
[[nodiscard]] std::string CheckDataLocation(std::string_view location);

// One settings field by its record name (DataLocation, PasswordRecovery,
// SmartProtection, StealthMode, AppHotKeyCtrl, AppHotKeyAlt, AppHotKeyName,
// DropHotKeyCtrl, DropHotKeyAlt, DropHotKeyName, DropZoneTimeout,
// AfterProtectAction) as text; false for another name.
[[nodiscard]] bool SettingFieldText(const TAppSettings& settings, std::string_view name, std::string& text);

// The names SettingFieldText and ChangeSetting take, in record order.
[[nodiscard]] const std::array<std::string_view, 12>& SettingFieldNames();

// Changes one field of the settings file with the checks of the settings
// console, on the record as the file holds it and under its lock
// (UpdateSettings): every other field stays as the file has it, whatever
// another process changed since CurrentSettings() was loaded. A data location
// must be an existing, writable folder (not a link) whose container paths fit
// the index (DataLocationFitsIndex). Booleans take on/off, true/false, yes/no or 1/0;
// AfterProtectAction takes 0 leave, 1 delete, 2 overwrite and delete.
// Switching StealthMode also hides (on) or restores (off) this installation's
// file-manager entry for exePath (SwitchShellEntryForStealth). The console passwords are not settings here: they change
// only through ChangeConsolePassword.
[[nodiscard]] AccessResult ChangeSetting(std::string_view name, std::string_view value, const std::string& exePath);

// Removes this installation's file-manager entry (stealth on, HideShellEntry)
// or makes it again for exePath when stealth mode removed it (off,
// RestoreShellEntry). Empty text when the entry is as it should be afterwards,
// else the message that the settings were saved but the entry is not.
[[nodiscard]] std::string SwitchShellEntryForStealth(bool stealth, const std::string& exePath);

} // namespace corvane
