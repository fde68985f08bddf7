#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace corvane::cli {

// What a command reads and writes; tests swap the streams.
struct CliContext {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool interactive = false; // standard input is a terminal
};

struct Command {
    std::string name;
    std::string summary; // one line for the overview
    std::string help;    // the command's whole --help text
    std::function<int(CliContext&, const std::vector<std::string>& args)> run;
};

// Every command, in the order the overview lists them.
const std::vector<Command>& Commands();

// Runs the program with argv without the program name; returns the exit status.
// The option "--install-dir DIR", which every command takes, is taken out
// first and sets ProgramFolder(); without it the folder of the executable is
// used.
int RunCli(CliContext& context, const std::vector<std::string>& args);

// Takes "--install-dir DIR" or "--install-dir=DIR" out of args wherever it
// stands; folder stays empty when it is not there. False with error when it has
// no value or is given twice.
[[nodiscard]] bool TakeInstallDir(std::vector<std::string>& args, std::string& folder, std::string& error);

// The commands of the table.
int Init(CliContext& context, const std::vector<std::string>& args);

} // namespace corvane::cli
