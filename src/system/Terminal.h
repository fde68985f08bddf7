#pragma once

#include <string>

namespace corvane {

// True when standard input is a terminal, so secrets can be asked without echo.
[[nodiscard]] bool StandardInputIsTerminal();

// True when standard error is a terminal, where a progress bar can redraw.
[[nodiscard]] bool StandardErrorIsTerminal();

// Writes prompt to standard error and reads one line from standard input
// without its line end. With echo false the terminal does not show what is
// typed, and its previous mode comes back before the call returns. False at the
// end of input or on a read error.
[[nodiscard]] bool ReadSecretLine(const std::string& prompt, std::string& line, bool echo);

} // namespace corvane
