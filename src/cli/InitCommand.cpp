#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/Secrets.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/ConsoleAccess.h"
#include "store/Installation.h"
#include "store/ProgramPaths.h"
#include "store/ShellEntry.h"
#include "store/Trim.h"
#include "system/File.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/Registry.h"
#include "system/Signals.h"
#include "system/UserFolders.h"
#include "system/Utilities.h"

#include <algorithm>
#include <ostream>

namespace corvane::cli {
namespace {

// The switch that starts the desktop program in the tray.
constexpr std::string_view kTrayStartOption = "-cbunmejqzxlmkn64";
// The name of both entries where the system keys them by name.
constexpr std::string_view kShellEntryName = "Corvane";

constexpr unsigned kPrivateFile = 0600;
constexpr unsigned kPrivateFolder = 0700;
// Tries at a password that breaks the rules, on a terminal.
constexpr int kPasswordAttempts = 3;
// Numbered copies of replaced installations before init gives up looking for
// a free name.
constexpr int kMaximumKeptInstallations = 100;

int Fail(CliContext& context, const std::string& message, int status = 1) {
    context.err << "corvane-cli init: " << message << '\n';
    return status;
}

// Why a typed console password breaks the rules, or empty text.
std::string ConsolePasswordProblem(std::string_view typed, const std::string& role) {
    const std::string_view trimmed = TrimText(typed);
    if (trimmed.size() < kMinimumConsolePasswordBytes) {
        return "the " + role + " password must be at least " + std::to_string(kMinimumConsolePasswordBytes) +
               " bytes long, not counting blanks at either end";
    }
    if (CharacterCount(trimmed) > kMaximumConsolePasswordCharacters) {
        return "the " + role + " password must be at most " + std::to_string(kMaximumConsolePasswordCharacters) +
               " characters long: the console login takes no more";
    }
    return {};
}

// Reads one console password and stores it trimmed, as the console's own
// password change does. On a terminal one that breaks the rules is asked
// again, a few times; from a script it ends the command at once.
bool ReadConsolePassword(CliContext& context, const std::string& role, std::string& password, std::string& error) {
    std::string typed;
    for (int attempt = 1;; ++attempt) {
        if (!ReadSecret(context, role + " Password", true, typed, error)) {
            return false;
        }
        error = ConsolePasswordProblem(typed, role);
        if (error.empty()) {
            password.assign(TrimText(typed));
            WipeSecret(typed);
            return true;
        }
        WipeSecret(typed);
        if (!context.interactive || attempt == kPasswordAttempts) {
            return false;
        }
        context.err << "Sorry: " << error << ". Please enter it again.\n";
    }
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

#ifndef _WIN32
std::string AutostartEntryText(const std::string& exePath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Comment=Corvane folder protection in the tray\n"
           "Exec=" +
           DesktopExecCommand(exePath) + " " + std::string(kTrayStartOption) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}
#endif

// The installation files as they are, copied beside them under names
// neither of which is taken (".old", else ".old.1", ".old.2", ...), so that no
// earlier copy is ever overwritten: each may hold the only keys of some
// containers. kept receives the copies' paths.
std::string KeepReplacedFiles(const std::vector<std::string>& paths, std::vector<std::string>& kept) {
    std::string suffix;
    for (int n = 0; n <= kMaximumKeptInstallations && suffix.empty(); ++n) {
        const std::string candidate = n == 0 ? ".old" : ".old." + std::to_string(n);
        bool free = true;
        for (const std::string& path : paths) {
            free = free && !PathExists(path + candidate);
        }
        if (free) {
            suffix = candidate;
        }
    }
    if (suffix.empty()) {
        return "there are already " + std::to_string(kMaximumKeptInstallations) +
               " copies of replaced installations beside " + paths[0] + "; move them away first";
    }
    for (const std::string& path : paths) {
        if (!PathExists(path)) {
            continue;
        }
        File file;
        std::string content;
        // A shared lock keeps an index write of another process out of the copy.
        bool ok = file.Open(path, File::Mode::Read) && file.LockWithin(false, 30'000);
        const std::int64_t size = ok ? file.Size() : -1;
        ok = ok && size >= 0;
        if (ok) {
            content.resize(static_cast<std::size_t>(size));
            ok = file.ReadExact(content.data(), content.size());
        }
        (void)file.Close();
        const WriteResult copied =
            ok ? WriteFileAtomically(path + suffix, content, kPrivateFile, false) : WriteResult::Failed;
        SecureZero(content.data(), content.size());
        if (copied != WriteResult::Written) {
            return path + " cannot be copied to " + path + suffix;
        }
        kept.push_back(path + suffix);
    }
    return {};
}

// Whether the desktop program that the autostart and file-manager entries
// start is there to be started.
bool DesktopProgramIsInstalled(const std::string& exePath) {
    return PathExists(exePath) && !IsFolder(exePath) && HasAccess(exePath, Access::Execute);
}

// Writes corvane.conf and then config.db, each whole or not at all. With
// replace, the files there are copied first (KeepReplacedFiles). Gives why it
// failed, or empty text.
std::string WriteInstallationFiles(const InstallationSettings& installation, const EncryptedSettings& encrypted,
                                   bool replace, std::vector<std::string>& kept) {
    const std::string confPath = InstallationFilePath();
    const std::string dbPath = ConfigDatabasePath();
    const bool confExisted = PathExists(confPath);
    if (replace && (confExisted || PathExists(dbPath))) {
        if (std::string problem = KeepReplacedFiles({confPath, dbPath}, kept); !problem.empty()) {
            return problem + "; nothing was replaced";
        }
    }
    std::string confText = FormatInstallationText(installation);
    const WriteResult confResult = WriteFileAtomically(confPath, confText, kPrivateFile, replace);
    SecureZero(confText.data(), confText.size());
    if (confResult != WriteResult::Written) {
        return confPath + (confResult == WriteResult::Exists ? " appeared meanwhile" : " cannot be written") +
               "; nothing was written";
    }
    const WriteResult dbResult =
        WriteFileAtomically(dbPath, std::string_view(reinterpret_cast<const char*>(encrypted.data()), encrypted.size()),
                            kPrivateFile, replace);
    if (dbResult != WriteResult::Written) {
        const std::string why = dbResult == WriteResult::Exists ? " appeared meanwhile" : " cannot be written";
        // A new corvane.conf without its config.db would block the next try.
        if (!confExisted && RemoveFile(confPath)) {
            return dbPath + why + "; nothing was written";
        }
        return dbPath + why + "; " + confPath + " was written already and does not match it" +
               (kept.empty() ? std::string(": run init again with --force")
                             : ": the replaced one is kept as " + kept.front());
    }
    return {};
}

struct Secrets {
    std::string admin;
    std::string dataManager;
    ~Secrets() {
        WipeSecret(admin);
        WipeSecret(dataManager);
    }
};

// What init is asked for and finds, gathered by its checks in turn; nothing
// is written until all of them passed.
struct InitRequest {
    ParsedOptions Options;
    bool Force = false;
    std::string InstallFolder;
    InstallationSettings Installation;
    std::string GivenLocation; // absolute, not resolved: it need not exist yet
    bool LocationExisted = false;
    std::string ExePath; // of the desktop program the entries start
};

// What init made for itself, to go again when it writes nothing.
struct MadeFolders {
    std::string InstallFolder;
    bool InstallFolderExisted = true;

    void Remove() const {
        if (!InstallFolderExisted) {
            (void)RemoveEmptyFolder(InstallFolder);
        }
    }
};

// Every container path must fit the index record, or the record would name
// another file than the container.
std::string DataLocationTooLong() {
    return "the data location path is longer than " + std::to_string(kMaximumDataLocationBytes) +
           " bytes: a container path in it (the location, \"/\" and a " + std::to_string(kLongestContainerNameBytes) +
           "-byte name) would not fit the index's " + std::to_string(kMaximumStoragePathBytes) + " bytes";
}

// Each step gives 0 to go on, or the exit status of its refusal, printed.

int ReadInitOptions(CliContext& context, const std::vector<std::string>& args, InitRequest& request) {
    std::string error;
    if (!ParseOptions(args,
                      {{"--data-location", true},
                       {"--keys-from", true},
                       {"--manual-address", true},
                       {"--force", false},
                       {"--autostart", false},
                       {"--file-manager", false}},
                      request.Options, error)) {
        return Fail(context, error + "; see corvane-cli init --help", 2);
    }
    if (!request.Options.Has("--data-location") || request.Options.Value("--data-location").empty()) {
        return Fail(context, "--data-location DIR is required: the folder that receives the protected containers", 2);
    }
    request.Force = request.Options.Has("--force");
    return 0;
}

int CheckInstallFolder(CliContext& context, InitRequest& request) {
    request.InstallFolder = InstallFolder();
    const std::string& installFolder = request.InstallFolder;
    // The user's own folder is made when the files are written; a folder
    // given by name must be there, so that a typing error creates nothing.
    const bool userFolder = !installFolder.empty() && installFolder == UserInstallFolder();
    if (installFolder.empty()) {
        return Fail(context, "no install folder is known: no home folder to put ~/.config/corvane in; name one with "
                             "--install-dir DIR");
    }
    if (!IsFolder(installFolder) && !(userFolder && !PathExists(installFolder))) {
        return Fail(context, "the install folder \"" + installFolder + "\" does not exist");
    }
    for (const std::string& path : {InstallationFilePath(), ConfigDatabasePath()}) {
        if (!request.Force && PathExists(path)) {
            return Fail(context, path + " already exists; an installation is never replaced without --force "
                                        "(see corvane-cli init --help). To add or remove only the file-manager "
                                        "entry, which leaves the keys as they are: corvane-cli file-manager --add "
                                        "or --remove");
        }
    }
    return 0;
}

int TakeInstallationKeys(CliContext& context, InitRequest& request) {
    InstallationSettings& installation = request.Installation;
    if (request.Options.Has("--keys-from")) {
        std::string error;
        if (!LoadInstallationFile(request.Options.Value("--keys-from"), installation, error)) {
            return Fail(context, error);
        }
    } else {
        // No address: Help opens the manual shipped with the program.
        installation.ManualAddress.clear();
        if (!GeneratePassPhrases(installation)) {
            return Fail(context, "the random generator failed; nothing was written");
        }
    }
    if (request.Options.Has("--manual-address")) {
        installation.ManualAddress = request.Options.Value("--manual-address");
        if (installation.ManualAddress.find_first_of("\r\n") != std::string::npos) {
            return Fail(context, "--manual-address must be one line", 2);
        }
    }
    return 0;
}

int CheckGivenLocation(CliContext& context, InitRequest& request) {
    const std::string& typed = request.Options.Value("--data-location");
    // The system layer's own: it keeps the path's text and separators as the
    // rest of the core writes them on every system.
    request.GivenLocation = AbsolutePath(typed);
    if (request.GivenLocation.empty()) {
        return Fail(context, "the data location \"" + typed + "\" is not a usable path");
    }
    request.LocationExisted = PathExists(request.GivenLocation);
    if (request.LocationExisted && !IsFolder(request.GivenLocation)) {
        return Fail(context, "the data location \"" + request.GivenLocation + "\" exists and is not a folder");
    }
    if (!request.LocationExisted && !DataLocationFitsIndex(request.GivenLocation)) {
        return Fail(context, DataLocationTooLong());
    }
    return 0;
}

// The entries would start a program that is not there, at every login or from
// the file manager, without a word to the user: refused up front.
int CheckDesktopProgram(CliContext& context, InitRequest& request) {
    request.ExePath = DesktopProgramPath();
    for (const char* option : {"--autostart", "--file-manager"}) {
        if (request.Options.Has(option) && !DesktopProgramIsInstalled(request.ExePath)) {
            return Fail(context, std::string(option) + " makes an entry that starts the desktop program, but " +
                                     request.ExePath +
                                     " is missing or cannot be run: put the desktop program there first, "
                                     "or leave out " +
                                     option + "; nothing was written");
        }
    }
    return 0;
}

// Makes the install folder and the data location where missing, and resolves
// the location into dataLocation under the rule of "settings set
// DataLocation", so that init never makes a location the settings would
// refuse (inside the program's folder, a system folder, ...).
int MakeFolders(CliContext& context, const InitRequest& request, MadeFolders& made, std::string& dataLocation) {
    made.InstallFolder = request.InstallFolder;
    made.InstallFolderExisted = PathExists(request.InstallFolder);
    if (!made.InstallFolderExisted && !MakeDirectories(request.InstallFolder, kPrivateFolder)) {
        return Fail(context,
                    "the install folder \"" + request.InstallFolder + "\" cannot be created; nothing was written");
    }
    const std::string& givenLocation = request.GivenLocation;
    if (!request.LocationExisted && !MakeDirectories(givenLocation, kPrivateFolder)) {
        made.Remove();
        return Fail(context, "the data location \"" + givenLocation + "\" cannot be created; nothing was written");
    }
    const bool resolved = CanonicalPath(givenLocation, dataLocation);
    std::string refusal;
    if (!resolved) {
        refusal = "the data location \"" + givenLocation + "\" cannot be resolved";
    } else if (!DataLocationFitsIndex(dataLocation)) {
        refusal = DataLocationTooLong() + " (it resolves to " + dataLocation + ")";
    } else if (std::string problem = CheckDataLocation(dataLocation); !problem.empty()) {
        std::replace(problem.begin(), problem.end(), '\r', '\n');
        refusal = "the data location " + dataLocation + " cannot be used: " + problem;
    }
    if (!refusal.empty()) {
        if (!request.LocationExisted) {
            (void)RemoveEmptyFolder(givenLocation);
        }
        made.Remove();
        return Fail(context, refusal + "; nothing was written");
    }
    return 0;
}

// Encrypts the first settings and writes both installation files, then tells
// the user what was written and what was kept.
int WriteInstallation(CliContext& context, const InitRequest& request, const Secrets& secrets,
                      const std::string& dataLocation, const MadeFolders& made) {
    TAppSettings settings;
    FillInitialSettings(settings, dataLocation, secrets.admin, secrets.dataManager);
    EncryptedSettings encrypted;
    const bool encryptedOk = EncryptSettings(settings, request.Installation.SettingsPassPhrase, encrypted);
    SecureZero(&settings, sizeof settings);
    if (!encryptedOk) {
        made.Remove();
        return Fail(context, "the settings could not be encrypted; nothing was written");
    }

    std::vector<std::string> kept;
    std::string failure;
    {
        // Signals wait until both files are written, so that the two always
        // belong together.
        const TerminationSignalGuard guard([&](int) { context.err << FinishingSafelyNotice("init") << std::endl; });
        failure = WriteInstallationFiles(request.Installation, encrypted, request.Force, kept);
    }
    if (!failure.empty()) {
        made.Remove();
        return Fail(context, failure);
    }
    context.out << "Corvane is installed in " << request.InstallFolder << ": " << std::string(kInstallationFileName)
                << " and config.db written.\n"
                << "Data location: " << dataLocation << '\n';
    if (!kept.empty()) {
        context.out << "The installation it replaced is kept as " << kept.front()
                    << (kept.size() > 1 ? " and " + kept.back() : std::string{})
                    << " (readable by the owner only). Containers made before open only with its keys: to go back "
                       "to it, move the copies back in place of the new files. Keep them private.\n";
    }
    return 0;
}

#ifdef _WIN32
// What the registry entries run: the desktop program, with the installation
// when it would not find that by itself, in the system's own separators.
std::string WindowsCommand(const std::string& exePath) {
    const auto native = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    std::string command = CommandLineArgument(native(exePath));
    if (const std::string installDir = InstallDirToPass(exePath); !installDir.empty()) {
        command += " " + std::string(kInstallDirOption) + " " + CommandLineArgument(native(installDir));
    }
    return command;
}

// The autostart and file-manager entries asked for, in the user's registry;
// the installation stands whatever becomes of them.
int WriteEntries(CliContext& context, const InitRequest& request) {
    int status = 0;
    const std::string command = WindowsCommand(request.ExePath);
    if (request.Options.Has("--autostart")) {
        const std::string where = std::string(kAutostartKey) + "\\" + std::string(kShellEntryName);
        const WriteResult result = WriteAutostartCommand(std::string(kShellEntryName),
                                                         command + " " + std::string(kTrayStartOption), request.Force);
        if (result == WriteResult::Written) {
            context.out << "Autostart entry: " << where << '\n';
        } else if (result == WriteResult::Exists) {
            context.out << "Autostart entry " << where << " exists and was left as it is (--force replaces it).\n";
        } else {
            status = Fail(context, "the autostart entry " + where + " cannot be written");
        }
    }
    if (request.Options.Has("--file-manager")) {
        const std::string where = std::string(kFolderVerbsKey) + "\\" + std::string(kShellEntryName);
        const WriteResult result =
            WriteFolderVerb(std::string(kShellEntryName), std::string(kShellEntryName), command + " \"%1\"");
        if (result == WriteResult::Failed) {
            status = Fail(context, "the file-manager entry " + where + " cannot be written");
        } else {
            context.out << "File-manager entry: " << where << " (left as it was when it existed).\n";
        }
    }
    return status;
}
// The folder verb is this installation's when it runs this installation's
// program; another installation's verb is left as it is.
std::string FolderVerbOfThisInstallation() {
    return WindowsCommand(DesktopProgramPath()) + " \"%1\"";
}

int AddFileManagerEntry(const CommandRun& run, CliContext& context) {
    if (CurrentSettings().StealthMode) {
        return run.Fail("stealth mode is on, and it keeps the file-manager entry away: switch it off first "
                        "(corvane-cli settings set StealthMode off), then add the entry");
    }
    if (const std::string exePath = DesktopProgramPath(); !DesktopProgramIsInstalled(exePath)) {
        return run.Fail("the entry starts the desktop program, but " + exePath +
                        " is missing or cannot be run: put the desktop program there first; nothing was written");
    }
    const std::string where = std::string(kFolderVerbsKey) + "\\" + std::string(kShellEntryName);
    const std::string existing = FolderVerbCommand(std::string(kShellEntryName));
    if (!existing.empty() && existing != FolderVerbOfThisInstallation()) {
        context.err << "corvane-cli file-manager: " << where
                    << " belongs to another installation and was left as it is\n";
        return 1;
    }
    if (WriteFolderVerb(std::string(kShellEntryName), std::string(kShellEntryName), FolderVerbOfThisInstallation()) ==
        WriteResult::Failed) {
        return run.Fail("the file-manager entry " + where + " cannot be written");
    }
    context.out << "File-manager entry: " << where << '\n';
    return 0;
}

int RemoveFileManagerEntry(const CommandRun& run, CliContext& context) {
    const std::string where = std::string(kFolderVerbsKey) + "\\" + std::string(kShellEntryName);
    const std::string existing = FolderVerbCommand(std::string(kShellEntryName));
    if (existing.empty()) {
        context.out << "This installation has no file-manager entry; nothing was removed.\n";
        return 0;
    }
    if (existing != FolderVerbOfThisInstallation()) {
        context.err << "corvane-cli file-manager: " << where
                    << " belongs to another installation and was left as it is\n";
        context.out << "This installation has no file-manager entry; nothing was removed.\n";
        return 0;
    }
    if (!RemoveFolderVerb(std::string(kShellEntryName))) {
        return run.Fail("the file-manager entry could not be removed in full");
    }
    context.out << "The file-manager entry of this installation was removed.\n";
    return 0;
}
#else
// The autostart and file-manager entries asked for; the installation stands
// whatever becomes of them.
int WriteEntries(CliContext& context, const InitRequest& request) {
    int status = 0;
    if (request.Options.Has("--autostart")) {
        const std::string configHome = XdgConfigHome();
        const std::string path = configHome + "/autostart/corvane.desktop";
        WriteResult result = WriteResult::Failed;
        if (!configHome.empty() && MakeDirectories(configHome + "/autostart", kPrivateFolder)) {
            result = WriteFileAtomically(path, AutostartEntryText(request.ExePath), 0644, request.Force);
        }
        if (result == WriteResult::Written) {
            context.out << "Autostart entry: " << path << '\n';
        } else if (result == WriteResult::Exists) {
            context.out << "Autostart entry " << path << " exists and was left as it is (--force replaces it).\n";
        } else {
            status = Fail(context, "the autostart entry " + path + " cannot be written");
        }
    }
    if (request.Options.Has("--file-manager")) {
        if (RegisterShellEntry(request.ExePath)) {
            const ShellEntryPaths paths = GetShellEntryPaths();
            context.out << "File-manager entry: " << paths.DesktopEntry << ", " << paths.ServiceMenu << ", "
                        << paths.NautilusScript << " (each left as it was when it existed).\n";
        } else {
            status = Fail(context, "the file-manager entry could not be created in full");
        }
    }
    return status;
}

// Tells of each entry path that another installation holds, left as it is.
void TellForeignEntries(CliContext& context) {
    for (const std::string& path : ForeignShellEntries()) {
        context.err << "corvane-cli file-manager: " << path
                    << " belongs to another installation and was left as it is\n";
    }
}

int AddFileManagerEntry(const CommandRun& run, CliContext& context) {
    if (CurrentSettings().StealthMode) {
        return run.Fail("stealth mode is on, and it keeps the file-manager entry away: switch it off first "
                        "(corvane-cli settings set StealthMode off), then add the entry");
    }
    const std::string exePath = DesktopProgramPath();
    if (!DesktopProgramIsInstalled(exePath)) {
        return run.Fail("the entry starts the desktop program, but " + exePath +
                        " is missing or cannot be run: put the desktop program there first; nothing was written");
    }
    const bool made = RegisterShellEntry(exePath);
    (void)ForgetHiddenShellEntry();
    if (!ForeignShellEntries().empty()) {
        TellForeignEntries(context);
        return 1;
    }
    if (!made) {
        return run.Fail("the file-manager entry could not be created in full");
    }
    const ShellEntryPaths paths = GetShellEntryPaths();
    context.out << "File-manager entry: " << paths.DesktopEntry << ", " << paths.ServiceMenu << ", "
                << paths.NautilusScript << '\n';
    return 0;
}

int RemoveFileManagerEntry(const CommandRun& run, CliContext& context) {
    const bool had = HasShellEntry();
    (void)UnregisterShellEntry();
    if (!ForgetHiddenShellEntry() || HasShellEntry()) {
        return run.Fail("the file-manager entry could not be removed in full");
    }
    TellForeignEntries(context);
    context.out << (had ? "The file-manager entry of this installation was removed.\n"
                        : "This installation has no file-manager entry; nothing was removed.\n");
    return 0;
}
#endif

} // namespace

const char* const kFileManagerHelp =
    "Usage: corvane-cli file-manager --add | --remove\n"
    "\n"
    "Adds or removes \"Corvane\" in the file manager's menu for folders, for this\n"
    "installation, as init --file-manager adds it. The keys and settings of the\n"
    "installation stay as they are. Asks for the Administrator Password.\n"
    "\n"
    "Each entry names the installation it belongs to; another installation's entry\n"
    "is left as it is. While stealth mode is on there is no entry: --add is refused\n"
    "then, and switching stealth mode off brings back the entry it removed.\n"
    "\n"
    "Options:\n"
    "  --add     make the entry; needs the corvane program, as init --file-manager does\n"
    "  --remove  remove this installation's entry\n";

int FileManager(CliContext& context, const std::vector<std::string>& args) {
    const CommandRun run(context, "file-manager");
    ParsedOptions options;
    std::string error;
    if (!ParseOptions(args, {{"--add", false}, {"--remove", false}}, options, error)) {
        return run.Fail(error + "; see corvane-cli file-manager --help", 2);
    }
    if (options.Has("--add") == options.Has("--remove")) {
        return run.Fail("expected either --add or --remove; see corvane-cli file-manager --help", 2);
    }
    if (!run.OpenInstallation() || !run.Login(ConsoleRole::Administrator)) {
        return 1;
    }
    return options.Has("--add") ? AddFileManagerEntry(run, context) : RemoveFileManagerEntry(run, context);
}

int Init(CliContext& context, const std::vector<std::string>& args) {
    InitRequest request;
    if (const int refused = ReadInitOptions(context, args, request); refused != 0) {
        return refused;
    }
    for (int (*check)(CliContext&, InitRequest&) :
         {CheckInstallFolder, TakeInstallationKeys, CheckGivenLocation, CheckDesktopProgram}) {
        if (const int refused = check(context, request); refused != 0) {
            return refused;
        }
    }

    Secrets secrets;
    std::string error;
    if (!ReadConsolePassword(context, "Administrator", secrets.admin, error) ||
        !ReadConsolePassword(context, "Data Manager", secrets.dataManager, error)) {
        return Fail(context, error + "; nothing was written");
    }

    MadeFolders made;
    std::string dataLocation;
    if (const int refused = MakeFolders(context, request, made, dataLocation); refused != 0) {
        return refused;
    }
    if (const int failed = WriteInstallation(context, request, secrets, dataLocation, made); failed != 0) {
        return failed;
    }
    return WriteEntries(context, request);
}

} // namespace corvane::cli
