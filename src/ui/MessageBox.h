#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace corvane {

enum class MessageIcon { None, Information, Warning, Error, Question };

// What one message box asked.
struct MessageBoxRequest {
    QWidget* Owner = nullptr;
    QString Text;
    QString Caption;
    MessageIcon Icon = MessageIcon::None;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
};

// Shows a modal message box over owner, titled "<caption> — Corvane", and
// returns the button pressed
// (Escape or closing the box gives the escape button of the set: Cancel, No,
// or the only button).
QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                           MessageIcon icon, QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// The window a box for owner centres over: owner's window while it is on
// screen, else the window the user works in; none centres it on the screen.
[[nodiscard]] QWidget* MessageBoxAnchor(QWidget* owner);

// How wide a box must be for the title bar to show title whole.
[[nodiscard]] int MessageBoxTitleWidth(const QString& title);

// Tests answer the boxes instead of a person: while a handler is set it
// receives every request and its result is the button pressed. An empty
// handler restores the real box.
using MessageBoxHandler = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace corvane
