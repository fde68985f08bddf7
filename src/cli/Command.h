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
// first; it and the folder of the executable locate the installation
// (LocateInstallation).
int RunCli(CliContext& context, const std::vector<std::string>& args);

// The commands of the table, and their help texts.
int Init(CliContext& context, const std::vector<std::string>& args);
int Protect(CliContext& context, const std::vector<std::string>& args);
int List(CliContext& context, const std::vector<std::string>& args);
int Unprotect(CliContext& context, const std::vector<std::string>& args);
int Export(CliContext& context, const std::vector<std::string>& args);
int Import(CliContext& context, const std::vector<std::string>& args);
int Recover(CliContext& context, const std::vector<std::string>& args);
int Verify(CliContext& context, const std::vector<std::string>& args);
int Settings(CliContext& context, const std::vector<std::string>& args);
int Passwd(CliContext& context, const std::vector<std::string>& args);
int FileManager(CliContext& context, const std::vector<std::string>& args);
extern const char* const kProtectHelp;
extern const char* const kListHelp;
extern const char* const kUnprotectHelp;
extern const char* const kExportHelp;
extern const char* const kImportHelp;
extern const char* const kRecoverHelp;
extern const char* const kVerifyHelp;
extern const char* const kSettingsHelp;
extern const char* const kPasswdHelp;
extern const char* const kFileManagerHelp;

} // namespace corvane::cli
