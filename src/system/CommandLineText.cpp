#include "system/Registry.h"

namespace corvane {

std::string CommandLineArgument(std::string_view text) {
    // Backslashes are plain except before a quote: there each counts double,
    // and the quote itself is escaped.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // The closing quote must not be escaped by backslashes before it.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

} // namespace corvane
