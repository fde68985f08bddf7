#include "cli/Command.h"
#include "system/Terminal.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    corvane::cli::CliContext context{std::cin, std::cout, std::cerr, corvane::StandardInputIsTerminal()};
    return corvane::cli::RunCli(context, args);
}
