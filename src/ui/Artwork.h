#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace corvane {

// The program's own pictures, drawn from the compiled-in SVG files at the size
// they are shown, so that they stay crisp at any scale. A missing picture gives
// a null pixmap.
[[nodiscard]] QPixmap Artwork(const QString& name, QSize size, qreal devicePixelRatio = 1.0);

// The program's shield at the sizes a taskbar and a window switcher ask
// for: every window and message box carries it.
[[nodiscard]] QIcon ProgramIcon();

// The colours every window shares.
namespace Palette {
inline const QColor Navy{0x1b, 0x3a, 0x5c};
inline const QColor Ink{0x22, 0x31, 0x3f};
inline const QColor MutedInk{0x5b, 0x6b, 0x7c};
inline const QColor Accent{0x24, 0x70, 0xb3};
inline const QColor Rule{0xc0, 0xc0, 0xc0};
inline const QColor ErrorRed{0xc6, 0x28, 0x28};
} // namespace Palette

// The desktop's sans-serif font at a pixel size.
[[nodiscard]] QFont UiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Buttons, lists and edits in the program's look, for a window and its
// children.
[[nodiscard]] QString WindowStyleSheet();

} // namespace corvane
