#pragma once

#include <string_view>

namespace corvane {

// The text without leading and trailing characters of codes 0 to 32, the rule
// every comparison of user input follows.
[[nodiscard]] constexpr std::string_view TrimText(std::string_view text) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace corvane
