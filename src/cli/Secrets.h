#pragma once

#include "cli/Command.h"

#include <cstddef>
#include <string>

namespace corvane::cli {

// The longest line an answer on standard input may be, in bytes: well above
// the longest any check accepts (255 bytes of a user ID or key, 25 characters
// of a password), with room for blanks around it. A longer line is refused
// once this many bytes have come, without reading on.
inline constexpr std::size_t kLongestAnswerBytes = 1024;

// Reads one secret: on a terminal it is asked as "label: " without echo (and,
// with confirm, a second time as "Confirm label: ", again until the two agree,
// at most three times); otherwise it is the next line of the input stream,
// without confirmation, at most kLongestAnswerBytes long. label names the secret in the prompt and in error.
// With echo the terminal shows what is typed, as the windows show a user ID.
// Secrets never come from arguments.
[[nodiscard]] bool ReadSecret(CliContext& context, const std::string& label, bool confirm, std::string& secret,
                              std::string& error, bool echo = false);

// Overwrites a secret's bytes before the text goes.
void WipeSecret(std::string& secret);

} // namespace corvane::cli
