#pragma once

#include <string>

namespace corvane {

// The absolute path of the running program's executable, links resolved; empty
// when the system does not tell.
[[nodiscard]] std::string ExecutablePath();

} // namespace corvane
