#include "Version.h"
#include "cli/Command.h"
#include "store/ProgramPaths.h"
#include "system/Executable.h"
#include "system/FileOps.h"

#include <filesystem>
#include <ostream>

namespace corvane::cli {
namespace {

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
        out << "  " << command.name << std::string(command.name.size() < 12 ? 12 - command.name.size() : 1, ' ')
            << command.summary << '\n';
    }
    out << "\nRun \"corvane-cli COMMAND --help\" for what a command asks for.\n"
        << "Options for every command:\n"
        << "  --install-dir DIR  the installation's folder, holding corvane.conf and config.db\n"
        << "                     (default: the folder of corvane-cli)\n"
        << "  --help             show help\n"
        << "  --version          show the version\n";
}

// An existing folder is named by its canonical path, so every later message
// and the paths written into files are absolute.
std::string ResolveFolder(const std::string& folder) {
    std::string canonical;
    if (CanonicalPath(folder, canonical)) {
        return canonical;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    return ec ? folder : absolute.lexically_normal().string();
}

std::string ExecutableFolder() {
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string{} : exe.substr(0, slash + 1);
}

constexpr const char* kInitHelp = "Usage: corvane-cli init --data-location DIR [OPTIONS]\n"
                                  "\n"
                                  "Creates the installation in the install folder: corvane.conf with three fresh\n"
                                  "pass phrases and the manual address, and config.db with the settings. Both are\n"
                                  "readable by their owner only. The desktop program and corvane-cli of that folder\n"
                                  "use them.\n"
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
                                  "  --manual-address URL  address of the online manual\n"
                                  "                        (default https://corvane.example.org/manual)\n"
                                  "  --force               replace an existing corvane.conf and config.db. The old\n"
                                  "                        pair is kept beside them as corvane.conf.old and\n"
                                  "                        config.db.old (mode 0600; when those exist, .old.1,\n"
                                  "                        .old.2, ...): containers made before open only with\n"
                                  "                        those keys\n"
                                  "  --autostart           start Corvane in the tray at login (XDG autostart entry);\n"
                                  "                        needs the corvane program in the install folder\n"
                                  "  --file-manager        add \"Corvane\" to the file manager's menu for folders;\n"
                                  "                        needs the corvane program in the install folder\n"
                                  "  --install-dir DIR     the install folder (default: the folder of corvane-cli)\n";

int Version(CliContext& context, const std::vector<std::string>&) {
    context.out << "corvane-cli " << CORVANE_VERSION_TEXT << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& Commands() {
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
        {"version", "show the program version", "Usage: corvane-cli version\n\nShows the program version.\n", Version},
    };
    return commands;
}

bool TakeInstallDir(std::vector<std::string>& args, std::string& folder, std::string& error) {
    static const std::string kOption = "--install-dir";
    folder.clear();
    bool seen = false;
    for (std::size_t i = 0; i < args.size();) {
        std::string value;
        std::size_t taken = 0;
        if (args[i] == kOption) {
            if (i + 1 >= args.size()) {
                error = kOption + " needs a value";
                return false;
            }
            value = args[i + 1];
            taken = 2;
        } else if (args[i].rfind(kOption + "=", 0) == 0) {
            value = args[i].substr(kOption.size() + 1);
            taken = 1;
        } else {
            ++i;
            continue;
        }
        if (seen) {
            error = kOption + " is given twice";
            return false;
        }
        if (value.empty()) {
            error = kOption + " needs a value";
            return false;
        }
        seen = true;
        folder = value;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

int RunCli(CliContext& context, const std::vector<std::string>& givenArgs) {
    std::vector<std::string> args = givenArgs;
    std::string installDir;
    std::string error;
    if (!TakeInstallDir(args, installDir, error)) {
        context.err << "corvane-cli: " << error << '\n';
        return 2;
    }
    SetProgramFolder(installDir.empty() ? ExecutableFolder() : ResolveFolder(installDir));

    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintOverview(context.out);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        return Version(context, {});
    }
    for (const Command& command : Commands()) {
        if (command.name != args[0]) {
            continue;
        }
        std::vector<std::string> rest(args.begin() + 1, args.end());
        for (const std::string& arg : rest) {
            if (arg == "--help" || arg == "-h") {
                context.out << command.help;
                return 0;
            }
        }
        return command.run(context, rest);
    }
    context.err << "corvane-cli: unknown command \"" << args[0] << "\"; see corvane-cli --help\n";
    return 2;
}

} // namespace corvane::cli
