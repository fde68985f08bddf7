#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/Secrets.h"
#include "store/Installation.h"
#include "store/AppSettings.h"
#include "store/ConsoleAccess.h"
#include "store/ProgramPaths.h"
#include "store/ShellEntry.h"
#include "store/Trim.h"
#include "system/FileOps.h"
#include "system/UserFolders.h"

#include <filesystem>
#include <ostream>

namespace corvane::cli {
namespace {

constexpr const char* kDefaultManualAddress = "https://corvane.example.org/manual";
constexpr unsigned kPrivateFile = 0600;
constexpr unsigned kPrivateFolder = 0700;
constexpr std::size_t kDataLocationCapacity = 255;

int Fail(CliContext& context, const std::string& message, int status = 1) {
    context.err << "corvane-cli init: " << message << '\n';
    return status;
}

// Reads one console password and stores it trimmed, as the console's own
// password change does.
bool ReadConsolePassword(CliContext& context, const std::string& role, std::string& password, std::string& error) {
    const std::string label = role + " password";
    std::string typed;
    if (!ReadSecret(context, label, true, typed, error)) {
        return false;
    }
    const std::string_view trimmed = TrimText(typed);
    if (trimmed.size() < kMinimumConsolePasswordBytes) {
        error = "the " + label + " must be at least " + std::to_string(kMinimumConsolePasswordBytes) +
                " bytes long, not counting blanks at either end";
    } else if (CharacterCount(trimmed) > kMaximumConsolePasswordCharacters) {
        error = "the " + label + " must be at most " + std::to_string(kMaximumConsolePasswordCharacters) +
                " characters long: the console login takes no more";
    } else {
        password.assign(trimmed);
    }
    WipeSecret(typed);
    return error.empty();
}

// Settings of a fresh installation.
void FillInitialSettings(TAppSettings& settings, const std::string& dataLocation, const std::string& adminPassword,
                         const std::string& dataManagerPassword) {
    SecureZero(&settings, sizeof settings);
    settings.DataLocation.Set(dataLocation);
    settings.PasswordRecovery = true;
    settings.SmartProtection = false;
    settings.StealthMode = false;
    settings.AdminPassword.Set(adminPassword);
    settings.DataManagerPassword.Set(dataManagerPassword);
    settings.AppHotKeyCtrl = true;
    settings.AppHotKeyAlt = true;
    settings.AppHotKeyName.Set("C");
    settings.DropHotKeyCtrl = true;
    settings.DropHotKeyAlt = true;
    settings.DropHotKeyName.Set("D");
    settings.DropZoneTimeout = 10;
    settings.AfterProtectAction = 2;
}

std::string AutostartEntryText(const std::string& programFolder) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Comment=Corvane folder protection in the tray\n"
           "Exec=" +
           DesktopExecArgument(programFolder + "corvane") +
           " -cbunmejqzxlmkn64\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

struct Secrets {
    std::string admin;
    std::string dataManager;
    ~Secrets() {
        WipeSecret(admin);
        WipeSecret(dataManager);
    }
};

} // namespace

int Init(CliContext& context, const std::vector<std::string>& args) {
    ParsedOptions options;
    std::string error;
    if (!ParseOptions(args,
                      {{"--data-location", true},
                       {"--keys-from", true},
                       {"--manual-address", true},
                       {"--force", false},
                       {"--autostart", false},
                       {"--file-manager", false}},
                      options, error)) {
        return Fail(context, error + "; see corvane-cli init --help", 2);
    }
    if (!options.Has("--data-location") || options.Value("--data-location").empty()) {
        return Fail(context, "--data-location DIR is required: the folder that receives the protected containers", 2);
    }
    const bool force = options.Has("--force");
    const std::string programFolder = ProgramFolder();
    if (programFolder.empty() || !IsFolder(programFolder)) {
        return Fail(context, "the install folder \"" + programFolder + "\" does not exist");
    }
    const std::string confPath = InstallationFilePath();
    const std::string dbPath = ConfigDatabasePath();
    for (const std::string& path : {confPath, dbPath}) {
        if (!force && PathExists(path)) {
            return Fail(context, path + " already exists; an installation is never replaced without --force "
                                        "(see corvane-cli init --help)");
        }
    }

    InstallationSettings installation;
    if (options.Has("--keys-from")) {
        if (!LoadInstallationFile(options.Value("--keys-from"), installation, error)) {
            return Fail(context, error);
        }
    } else {
        installation.ManualAddress = kDefaultManualAddress;
        if (!GeneratePassPhrases(installation)) {
            return Fail(context, "the random generator failed; nothing was written");
        }
    }
    if (options.Has("--manual-address")) {
        installation.ManualAddress = options.Value("--manual-address");
        if (installation.ManualAddress.find_first_of("\r\n") != std::string::npos) {
            return Fail(context, "--manual-address must be one line", 2);
        }
    }

    std::error_code ec;
    const std::string givenLocation =
        std::filesystem::absolute(options.Value("--data-location"), ec).lexically_normal().string();
    if (ec) {
        return Fail(context, "the data location \"" + options.Value("--data-location") + "\" is not a usable path");
    }
    const bool locationExisted = PathExists(givenLocation);
    if (locationExisted && !IsFolder(givenLocation)) {
        return Fail(context, "the data location \"" + givenLocation + "\" exists and is not a folder");
    }
    if (!locationExisted && givenLocation.size() > kDataLocationCapacity) {
        return Fail(context, "the data location path is longer than 255 bytes");
    }

    Secrets secrets;
    if (!ReadConsolePassword(context, "Administrator", secrets.admin, error) ||
        !ReadConsolePassword(context, "Data Manager", secrets.dataManager, error)) {
        return Fail(context, error + "; nothing was written");
    }

    if (!locationExisted && !MakeDirectories(givenLocation, kPrivateFolder)) {
        return Fail(context, "the data location \"" + givenLocation + "\" cannot be created; nothing was written");
    }
    std::string dataLocation;
    if (!CanonicalPath(givenLocation, dataLocation) || dataLocation.size() > kDataLocationCapacity) {
        if (!locationExisted) {
            (void)RemoveEmptyFolder(givenLocation);
        }
        return Fail(context, "the data location \"" + givenLocation +
                                 "\" cannot be resolved to an absolute path of at most 255 bytes; nothing was "
                                 "written");
    }

    TAppSettings settings;
    FillInitialSettings(settings, dataLocation, secrets.admin, secrets.dataManager);
    EncryptedSettings encrypted;
    const bool encryptedOk = EncryptSettings(settings, installation.SettingsPassPhrase, encrypted);
    SecureZero(&settings, sizeof settings);
    if (!encryptedOk) {
        return Fail(context, "the settings could not be encrypted; nothing was written");
    }

    std::string confText = FormatInstallationText(installation);
    const bool confExisted = PathExists(confPath);
    const WriteResult confResult = WriteFileAtomically(confPath, confText, kPrivateFile, force);
    SecureZero(confText.data(), confText.size());
    if (confResult != WriteResult::Written) {
        return Fail(context, confPath +
                                 (confResult == WriteResult::Exists ? " appeared meanwhile" : " cannot be written") +
                                 "; nothing was written");
    }
    const WriteResult dbResult =
        WriteFileAtomically(dbPath, std::string_view(reinterpret_cast<const char*>(encrypted.data()), encrypted.size()),
                            kPrivateFile, force);
    if (dbResult != WriteResult::Written) {
        const std::string why = dbResult == WriteResult::Exists ? " appeared meanwhile" : " cannot be written";
        // A new corvane.conf without its config.db would block the next try.
        if (!confExisted && RemoveFile(confPath)) {
            return Fail(context, dbPath + why + "; nothing was written");
        }
        return Fail(context, dbPath + why + "; " + confPath +
                                 " was written already and does not match it: run init again with --force");
    }
    context.out << "Corvane is installed in " << programFolder << ": " << std::string(kInstallationFileName)
                << " and config.db written.\n"
                << "Data location: " << dataLocation << '\n';

    int status = 0;
    if (options.Has("--autostart")) {
        const std::string configHome = XdgConfigHome();
        const std::string path = configHome + "/autostart/corvane.desktop";
        WriteResult result = WriteResult::Failed;
        if (!configHome.empty() && MakeDirectories(configHome + "/autostart", kPrivateFolder)) {
            result = WriteFileAtomically(path, AutostartEntryText(programFolder), 0644, force);
        }
        if (result == WriteResult::Written) {
            context.out << "Autostart entry: " << path << '\n';
        } else if (result == WriteResult::Exists) {
            context.out << "Autostart entry " << path << " exists and was left as it is (--force replaces it).\n";
        } else {
            status = Fail(context, "the autostart entry " + path + " cannot be written");
        }
    }
    if (options.Has("--file-manager")) {
        if (RegisterShellEntry(programFolder + "corvane")) {
            const ShellEntryPaths paths = GetShellEntryPaths();
            context.out << "File-manager entry: " << paths.DesktopEntry << ", " << paths.ServiceMenu << ", "
                        << paths.NautilusScript << " (each left as it was when it existed).\n";
        } else {
            status = Fail(context, "the file-manager entry could not be created in full");
        }
    }
    return status;
}

} // namespace corvane::cli
