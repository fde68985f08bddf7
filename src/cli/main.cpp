#include "cli/Command.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    corvane::cli::CliContext context{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1};
    return corvane::cli::RunCli(context, args);
}
