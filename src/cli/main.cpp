/*
 * Entry point of the command-line tool: it prepares the standard streams, collects the arguments
 * and runs the command with the console streams.
 */
#include "cli/Command.h"
#include "system/ProgramStart.h"
#include "system/Terminal.h"

#include <iostream>

int main(int argc, char** argv) {
    corvane::PrepareStandardStreams();
    std::vector<std::string> args = corvane::ProgramArguments(argc, argv);
    corvane::cli::CliContext context{std::cin, std::cout, std::cerr, corvane::StandardInputIsTerminal()};
    return corvane::cli::RunCli(context, args);
}
