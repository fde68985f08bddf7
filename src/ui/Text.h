#pragma once

#include <QString>
#include <string_view>

namespace corvane {

// The core's UTF-8 text as the windows show it.
[[nodiscard]] inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A window's title: what it shows as its heading, then the program, so that
// the taskbar and screen readers tell the windows apart. A heading that is
// only the program's name stays as it is.
[[nodiscard]] QString WindowTitle(const QString& heading);

} // namespace corvane
