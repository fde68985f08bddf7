/*
 * Turns a label's left-button mouse events into click and double-click signals, and its hover
 * changes into enter and leave signals. A press arms the click and the release fires it. A double
 * click marks the release that follows so it is not a second click. Other buttons go on to QLabel.
 */
#include "ui/LinkLabel.h"

#include <QMouseEvent>

namespace corvane {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        afterDoubleClick_ = false;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const bool wasPressed = pressed_;
    // Press, release, double click, release thus gives one clicked and one doubleClicked; the last
    // release only clears both flags.
    const bool endsDoubleClick = afterDoubleClick_;
    pressed_ = false;
    afterDoubleClick_ = false;
    event->accept();
    // A release outside the label after a press inside it gives no click, so the user can back out
    // by dragging away.
    if (wasPressed && !endsDoubleClick && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void TLinkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    pressed_ = true;
    afterDoubleClick_ = true;
    event->accept();
    emit doubleClicked();
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit mouseEntered();
}

void TLinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

} // namespace corvane
