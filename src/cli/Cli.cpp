/*
 * The front end of the command-line tool. RunCli takes the --install-dir option out of the
 * arguments and locates the installation, then answers help and version itself. Otherwise it hands
 * the remaining arguments to the Command whose name equals the first one. The static command table
 * pairs each name with a one-line summary for the overview, its full help text and the function
 * that runs it. Usage errors end with status 2 and help and version with 0; any other status comes
 * from the command.
 */
#include "Version.h"
#include "cli/Command.h"
#include "store/ProgramPaths.h"
#include "system/Executable.h"
#include "system/FileOps.h"
#include "system/Path.h"

#include <ostream>

namespace corvane::cli {
namespace {

// Printed ahead of the command list, which is built from Commands, so the overview always lists
// exactly the table's commands.
constexpr const char* kOverview = "Usage: corvane-cli COMMAND [OPTIONS]\n"
                                  "\n"
                                  "Corvane packs a folder into one encrypted container and erases the original.\n"
                                  "Secrets are asked on the terminal without echo, or read one per line from\n"
                                  "standard input when it is not a terminal; they are never taken as arguments.\n"
                                  "\n"
                                  "Commands:\n";

void PrintOverview(std::ostream& out) {
    out << kOverview;
    for (const Command& command : Commands()) {
        // Pads each name to a 14-character column, so "init" gets 10 spaces and "file-manager"
        // gets 2; a name of 14 characters or more gets a single space, so the summary never runs
        // into it.
        out << "  " << command.name << std::string(command.name.size() < 14 ? 14 - command.name.size() : 1, ' ')
            << command.summary << '\n';
    }
    out << "\nRun \"corvane-cli COMMAND --help\" for what a command asks for.\n"
        << "Options for every command:\n"
        << "  --install-dir DIR  the installation's folder, holding corvane.conf and config.db\n"
        << "                     (default: the folder of corvane-cli when a corvane.conf is\n"
        << "                     there, else $XDG_CONFIG_HOME/corvane, i.e. ~/.config/corvane)\n"
        << "  --help             show help\n"
        << "  --version          show the version\n";
}

constexpr const char* kInitHelp = "Usage: corvane-cli init --data-location DIR [OPTIONS]\n"
                                  "\n"
                                  "Creates the installation in the install folder: corvane.conf with three fresh\n"
                                  "pass phrases and the manual address, and config.db with the settings. Both are\n"
                                  "readable by their owner only. The desktop program and corvane-cli find them\n"
                                  "there (see --install-dir below).\n"
                                  "\n"
                                  "Asks for the Administrator Password, then for the Data Manager Password, each\n"
                                  "at least 6 bytes and at most 25 characters, not counting blanks at either end:\n"
                                  "on a terminal twice without echo (a password that breaks these rules is asked\n"
                                  "again, up to three times), otherwise one line each from standard input.\n"
                                  "\n"
                                  "Options:\n"
                                  "  --data-location DIR   folder that receives the protected containers (required);\n"
                                  "                        created with mode 0700 when missing. Its path has at most\n"
                                  "                        213 bytes, so that every container path fits the index\n"
                                  "  --keys-from FILE      take the pass phrases and the manual address from another\n"
                                  "                        installation's corvane.conf, so that containers move\n"
                                  "                        between the two\n"
                                  "  --manual-address URL  address of the manual that Help opens (default: none,\n"
                                  "                        which means the manual installed with the program)\n"
                                  "  --force               replace an existing corvane.conf and config.db. The old\n"
                                  "                        pair is kept beside them as corvane.conf.old and\n"
                                  "                        config.db.old (mode 0600; when those exist, .old.1,\n"
                                  "                        .old.2, ...): containers made before open only with\n"
                                  "                        those keys\n"
                                  "  --autostart           start Corvane in the tray at login (XDG autostart entry);\n"
                                  "                        needs the corvane program in the install folder or\n"
                                  "                        beside corvane-cli\n"
                                  "  --file-manager        add \"Corvane\" to the file manager's menu for folders;\n"
                                  "                        needs the corvane program, as --autostart does. For\n"
                                  "                        an existing installation, corvane-cli file-manager\n"
                                  "                        adds or removes it without touching the keys\n"
                                  "  --install-dir DIR     the install folder, which must exist. Default: the folder\n"
                                  "                        of corvane-cli when it holds a corvane.conf or this user\n"
                                  "                        may write there and it is no system folder; else\n"
                                  "                        $XDG_CONFIG_HOME/corvane (~/.config/corvane), created\n"
                                  "                        with mode 0700\n";

// Ignores its arguments, so text after "version" changes nothing.
int Version(CliContext& context, const std::vector<std::string>&) {
    context.out << "corvane-cli " << CORVANE_VERSION_TEXT << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& Commands() {
    // Built once, on the first call, as a function-local static and returned by reference; its
    // order is the order of the overview and of the lookup in RunCli.
    static const std::vector<Command> commands = {
        {"init", "create the installation: corvane.conf and config.db", kInitHelp, Init},
        {"protect", "pack a folder into a new container and erase it", kProtectHelp, Protect},
        {"list", "list the protected folders", kListHelp, List},
        {"unprotect", "restore a protected folder and delete its container", kUnprotectHelp, Unprotect},
        {"export", "copy a container out of the data location", kExportHelp, Export},
        {"import", "bring an exported container back in", kImportHelp, Import},
        {"recover", "show a container's user ID and password by its recovery key", kRecoverHelp, Recover},
        {"verify", "check that a container is whole, without writing anything", kVerifyHelp, Verify},
        {"settings", "show or change the settings", kSettingsHelp, Settings},
        {"passwd", "change a console password", kPasswdHelp, Passwd},
        {"file-manager", "add or remove the file-manager entry, keys untouched", kFileManagerHelp, FileManager},
        {"version", "show the program version", "Usage: corvane-cli version\n\nShows the program version.\n", Version},
    };
    return commands;
}

int RunCli(CliContext& context, const std::vector<std::string>& givenArgs) {
    // Copied because TakeInstallDir removes the option from the list it is given.
    std::vector<std::string> args = givenArgs;
    std::string installDir;
    std::string error;
    // A malformed --install-dir ends the run with status 2 before anything is located or run.
    if (!TakeInstallDir(args, installDir, error)) {
        context.err << "corvane-cli: " << error << '\n';
        return 2;
    }
    // The installation is located once, before any dispatch, from the option's value and the
    // folder of the executable, so every command below starts from the same place.
    LocateInstallation(installDir, FolderWithSeparator(ExecutablePath()));

    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintOverview(context.out);
        // With no arguments at all the overview counts as a usage error and returns 2; an explicit
        // help request returns 0.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        return Version(context, {});
    }
    // An exact name match, searched in table order.
    for (const Command& command : Commands()) {
        if (command.name != args[0]) {
            continue;
        }
        if (command.name == "init") {
            // A new installation goes where the search finds it afterwards, but
            // never into a folder of the system such as /usr/bin.
            SetInstallFolder(NewInstallFolder(installDir, ProgramFolder()));
        }
        // The command name is dropped; "--help" or "-h" anywhere in what remains, as in "protect
        // DIR --help", prints that command's help and returns 0 without running the command.
        std::vector<std::string> rest(args.begin() + 1, args.end());
        for (const std::string& arg : rest) {
            if (arg == "--help" || arg == "-h") {
                context.out << command.help;
                return 0;
            }
        }
        return command.run(context, rest);
    }
    // A name not in the table goes to standard error with status 2.
    context.err << "corvane-cli: unknown command \"" << args[0] << "\"; see corvane-cli --help\n";
    return 2;
}

} // namespace corvane::cli
