#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane {

// A fixed-width text field of a stored record: UTF-8 bytes padded with zeros,
// with no terminator when the text fills the whole width.
template <std::size_t Width> struct FixedText {
    char Bytes[Width];

    // The bytes up to the first zero, or all of them.
    [[nodiscard]] std::string Get() const {
        const char* end = std::find(Bytes, Bytes + Width, '\0');
        return std::string(Bytes, end);
    }

    // Stores text cut at the field width, zero-padded.
    void Set(std::string_view text) {
        const std::size_t n = std::min(text.size(), Width);
        std::memcpy(Bytes, text.data(), n);
        std::memset(Bytes + n, 0, Width - n);
    }

    // True when text can be stored without being cut.
    [[nodiscard]] static constexpr bool Fits(std::string_view text) { return text.size() <= Width; }
};

} // namespace corvane
