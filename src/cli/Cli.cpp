#include "cli/Command.h"

#include "Version.h"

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
        << "  --help      show help\n"
        << "  --version   show the version\n";
}

int Version(CliContext& context, const std::vector<std::string>&) {
    context.out << "corvane-cli " << CORVANE_VERSION_TEXT << '\n';
    return 0;
}

} // namespace

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"version", "show the program version", "Usage: corvane-cli version\n\nShows the program version.\n",
         Version},
    };
    return commands;
}

int RunCli(CliContext& context, const std::vector<std::string>& args) {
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
