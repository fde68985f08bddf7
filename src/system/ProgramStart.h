#pragma once

#include <string>
#include <vector>

namespace corvane {

// The program's arguments after its name, as UTF-8 text: on Windows from the
// wide command line, whatever the code page, elsewhere argv as given.
[[nodiscard]] std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes standard output and error pass the program's UTF-8 bytes unchanged:
// no line-end translation, and a console that shows them as UTF-8. Nothing to
// do where that is already so.
void PrepareStandardStreams();

} // namespace corvane
