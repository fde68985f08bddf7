/*
 * Implements the settings and passwd commands of the command-line tool, with their help texts.
 * Each checks its arguments first and fails with status 2 on bad usage, then opens the
 * installation and asks for the Administrator Password before doing anything, returning 1 if
 * either step fails. settings prints every field, or after a change only the field it changed.
 * passwd reads three more secrets and wipes them whether or not the change succeeds.
 */
#include "cli/CliSupport.h"
#include "cli/Options.h"
#include "cli/Secrets.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"

#include <ostream>

namespace corvane::cli {

// Has external linkage so that the command table in Cli.cpp can refer to it.
extern const char* const kSettingsHelp =
    "Usage: corvane-cli settings\n"
    "       corvane-cli settings set NAME VALUE\n"
    "\n"
    "Shows the settings, or changes one of them with the checks of the\n"
    "Administrative Management Console. Names:\n"
    "  DataLocation        folder that receives new containers: an existing, writable\n"
    "                      folder whose path has at most 213 bytes, so that every\n"
    "                      container path fits the index\n"
    "  PasswordRecovery    on/off: ask for a recovery key when protecting; switching it\n"
    "                      on switches SmartProtection off\n"
    "  SmartProtection     on/off: protect with a removable drive instead of a\n"
    "                      password; switching it on switches PasswordRecovery off\n"
    "  StealthMode         on/off: no tray icon, hotkeys active, no file-manager entry\n"
    "  AfterProtectAction  0 leave the folder, 1 delete it, 2 overwrite and delete it\n"
    "  AppHotKeyCtrl, AppHotKeyAlt, DropHotKeyCtrl, DropHotKeyAlt   on/off\n"
    "  AppHotKeyName, DropHotKeyName   0-9, A-Z or F1-F12; the two must differ\n"
    "  DropZoneTimeout     seconds, 5 to 60\n"
    "The console passwords change with corvane-cli passwd.\n"
    "\n"
    "Asks for the Administrator Password.\n";

extern const char* const kPasswdHelp = "Usage: corvane-cli passwd admin|data-manager\n"
                                       "\n"
                                       "Changes the Administrator or the Data Manager password of the consoles.\n"
                                       "\n"
                                       "Asks for, in this order:\n"
                                       "  1. Administrator Password: the console login\n"
                                       "  2. Current Password: the chosen role's password now\n"
                                       "  3. New Password: at least 6 bytes, at most 25 characters\n"
                                       "  4. Confirm New Password: the new password again\n"
                                       "The change is made on the settings as they are at that moment, so\n"
                                       "a change made meanwhile by another program stays.\n";

int Settings(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "settings");
    // Only a first argument of exactly "set" asks for a change; with no arguments the command only
    // shows the settings.
    const bool change = !args.empty() && args[0] == "set";
    // Only two shapes pass, no arguments or set NAME VALUE; "settings set StealthMode" with one
    // word after set fails with status 2 before any password is asked.
    if (!(args.empty() || (change && args.size() == 3))) {
        return run.Fail("expected no arguments, or set NAME VALUE; see corvane-cli settings --help", 2);
    }
    if (!run.OpenInstallation() || !run.Login(ConsoleRole::Administrator)) {
        return 1;
    }
    if (change) {
        // A relative folder names the same folder from any working directory.
        const std::string value =
            args[1] == "DataLocation" && !TrimText(args[2]).empty() ? CanonicalArgument(args[2]) : args[2];
        const AccessResult result = ChangeSetting(args[1], value, DesktopProgramPath());
        if (!result.Ok) {
            return run.Fail(result.Message);
        }
        // The loop below finishes this line with the value alone, so the output reads the result
        // message, the name, " = " and the value.
        context.out << result.Message << ": " << args[1] << " = ";
    }
    for (std::string_view name : SettingFieldNames()) {
        std::string text;
        // After a change only the named field is printed, as SettingFieldText renders it from
        // CurrentSettings; a field for which it returns false prints nothing.
        if ((!change || name == args[1]) && SettingFieldText(CurrentSettings(), name, text)) {
            context.out << (change ? "" : std::string(name) + " = ") << text << '\n';
        }
    }
    return 0;
}

int Passwd(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "passwd");
    if (args.size() != 1 || (args[0] != "admin" && args[0] != "data-manager")) {
        return run.Fail("expected admin or data-manager; see corvane-cli passwd --help", 2);
    }
    // The argument picks the role to change, but the login is always as Administrator, even to
    // change the Data Manager password.
    const ConsoleRole role = args[0] == "admin" ? ConsoleRole::Administrator : ConsoleRole::DataManager;
    if (!run.OpenInstallation() || !run.Login(ConsoleRole::Administrator)) {
        return 1;
    }
    std::string current, fresh, confirm;
    // The && chain stops at the first failed read, so the later prompts are not shown.
    const bool read = run.Ask("Current Password", current) && run.Ask("New Password", fresh) &&
                      run.Ask("Confirm New Password", confirm);
    // The change is tried only when all three secrets were read, and all three are wiped before
    // either return below.
    const AccessResult result = read ? ChangeConsolePassword(role, current, fresh, confirm) : AccessResult{};
    WipeSecret(current);
    WipeSecret(fresh);
    WipeSecret(confirm);
    // Ask has already printed why reading failed, so the command only returns 1.
    if (!read) {
        return 1;
    }
    if (!result.Ok) {
        return run.Fail(result.Message);
    }
    context.out << result.Message << '\n';
    return 0;
}

} // namespace corvane::cli
