#include "ui/Text.h"

namespace corvane {

QString WindowTitle(const QString& heading) {
    const QString program = QStringLiteral("Corvane");
    const QString shown = heading.simplified();
    if (shown.isEmpty() || shown == program) {
        return program;
    }
    // The separator the desktop's own title formatting uses, an em dash.
    return shown + QStringLiteral(" \u2014 ") + program;
}

} // namespace corvane
