#pragma once

#include <QString>
#include <string_view>

namespace corvane {

// The core's UTF-8 text as the windows show it.
[[nodiscard]] inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace corvane
