/*
 * Draws the program's pictures from compiled-in SVG resources into pixmaps, builds the cached
 * program icon from them, and supplies the font and style sheet that windows share.
 */
#include "ui/Artwork.h"

#include <QApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace corvane {

QPixmap Artwork(const QString& name, QSize size, qreal devicePixelRatio) {
    QSvgRenderer renderer(QStringLiteral(":/artwork/%1.svg").arg(name));
    if (!renderer.isValid() || size.isEmpty()) {
        return {};
    }
    // The pixmap holds physical pixels: 32 by 32 at ratio 2.0 gives 64 by 64, which
    // setDevicePixelRatio below lays out as 32 by 32 again.
    QPixmap pixmap(size * devicePixelRatio);
    // Cleared first, as a new pixmap's contents are undefined and the SVG may leave parts
    // unpainted.
    pixmap.fill(Qt::transparent);
    {
        // The painter must end before the pixmap is tagged and returned, hence the inner scope.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon ProgramIcon() {
    // Built once, on the first call, at a ratio of 1.0 for each of the eight sizes; later calls
    // return the same icon.
    static const QIcon icon = [] {
        QIcon drawn;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            drawn.addPixmap(Artwork(QStringLiteral("logo"), QSize(size, size)));
        }
        return drawn;
    }();
    return icon;
}

QFont UiFont(int pixelSize, QFont::Weight weight) {
    // Starting from the application font keeps the desktop's family; the pixel size then replaces
    // any point size.
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString WindowStyleSheet() {
    // The secondary rules match the "secondary" property that AddButton in the base form sets on
    // its buttons.
    return QStringLiteral(R"(
QPushButton {
    color: #ffffff;
    background: #2470b3;
    border: 1px solid #1d5c94;
    border-radius: 4px;
    padding: 0 10px;
}
QPushButton:hover { background: #2b82cf; }
QPushButton:pressed { background: #1d5c94; }
QPushButton:focus { border: 1px solid #0f3a63; }
QPushButton:disabled { background: #9db5cc; border-color: #9db5cc; }
QPushButton[secondary="true"] {
    color: #22313f;
    background: #ffffff;
    border: 1px solid #b9c6d3;
}
QPushButton[secondary="true"]:hover { background: #f0f4f8; }
QPushButton[secondary="true"]:pressed { background: #e2e9f0; }
QPushButton[secondary="true"]:disabled { color: #a3b1bf; background: #f4f6f8; border-color: #d5dde5; }
QListWidget, QListView, QTreeView, QTableView {
    color: #22313f;
    background: #ffffff;
    border: 1px solid #cfd8e1;
    border-radius: 4px;
}
QLineEdit, QComboBox {
    color: #22313f;
    background: #ffffff;
    border: 1px solid #b9c6d3;
    border-radius: 3px;
    padding: 2px 6px;
}
QLineEdit:focus, QComboBox:focus { border-color: #2470b3; }
QLineEdit:disabled, QComboBox:disabled { color: #a3b1bf; background: #f4f6f8; border-color: #d5dde5; }
QCheckBox, QRadioButton { color: #22313f; }
QCheckBox:disabled, QRadioButton:disabled { color: #a3b1bf; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QDialogButtonBox QPushButton { min-width: 72px; min-height: 23px; }
)");
}

} // namespace corvane
