#include "ui/MessageBox.h"

#include "ui/Text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

namespace corvane {
namespace {

// Room beside the title for the window manager's buttons and margins.
constexpr int kTitleBarExtra = 140;

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box that opens centred over the window the user works in, once it has
// taken its final size. It stays the child of the owner it was given, never
// of the window it centres over: a window that closes itself (the drop zone)
// would take the waiting box with it.
class PlacedMessageBox : public QMessageBox {
public:
    PlacedMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                     QMessageBox::StandardButtons buttons, QWidget* owner)
        : QMessageBox(icon, title, text, buttons, owner), over_(MessageBoxAnchor(owner)) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QScreen* screen = over_ ? over_->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return;
        }
        const QPoint centre = over_ ? over_->frameGeometry().center() : screen->availableGeometry().center();
        QRect placed(QPoint(), frameGeometry().size());
        placed.moveCenter(centre);
        // Whole on the screen, title bar included.
        const QRect room = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
        move(placed.topLeft());
    }

private:
    QPointer<QWidget> over_;
};

} // namespace

QWidget* MessageBoxAnchor(QWidget* owner) {
    // A box centres over its owner; an owner that is not on screen (the
    // hidden main window, a drop zone gone after the drop) would put it in
    // a corner, so the window the user works in takes its place.
    if (owner != nullptr && owner->window()->isVisible()) {
        return owner->window();
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible()) {
        return active;
    }
    return nullptr;
}

int MessageBoxTitleWidth(const QString& title) {
    // The title bar's font is the window manager's; the bold application
    // font with some slack stands for it.
    QFont font = QApplication::font();
    font.setBold(true);
    const int wanted = QFontMetrics(font).horizontalAdvance(title) * 6 / 5 + kTitleBarExtra;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int most = screen != nullptr ? screen->availableGeometry().width() * 4 / 5 : wanted;
    return std::min(wanted, most);
}

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                           MessageIcon icon, QMessageBox::StandardButtons buttons) {
    if (Handler()) {
        return Handler()(MessageBoxRequest{owner, text, caption, icon, buttons});
    }
    // The texts use "\r" as their line break.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString title = WindowTitle(caption);
    PlacedMessageBox box(ToQt(icon), title, shown, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    // A box at least as wide as its title, so that the title bar shows it
    // whole; the text wraps within.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(MessageBoxTitleWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

} // namespace corvane
