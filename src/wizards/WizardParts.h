#pragma once

#include <QRect>
#include <QString>
#include <string>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace corvane {

// What the unprotect, export and import windows share: their rows, in one
// look, and the end of their run.

// A field's caption at left, top.
QLabel* AddFieldLabel(QWidget* window, const QString& name, const QString& caption, int left, int top);

// An edit at place; a password edit masks with a bullet and takes at most 25
// characters, as every password field does.
QLineEdit* AddEdit(QWidget* window, const QString& name, const QRect& place, bool password = false);

// The green bold "... Folder - " caption and the folder's name after it.
QLabel* AddFolderCaption(QWidget* window, const QString& caption, int left, int top);
QLabel* AddFolderName(QWidget* window, const QLabel* caption, int width);
// Shows name in the folder-name label; a name too long for it ends in "...",
// and its tooltip and accessible name keep it whole.
void ShowFolderName(QLabel* label, const std::string& name);

// The flat "..." button that opens a chooser; its accessible name says what
// it chooses, which its caption cannot.
QPushButton* AddBrowseButton(QWidget* window, const QRect& place, const QString& accessibleName);

// The decorations: a light panel behind the fields and the small mark beside
// the buttons.
QLabel* AddLogoBase(QWidget* window, const QRect& place);
QLabel* AddLogoBottom(QWidget* window);

// Runs the OperationKind and job the wizard has set in the progress window,
// owned by wizard at its place; then ends the program when it was started for
// this one operation, and otherwise closes wizard.
void RunInProgressWindow(QDialog* wizard);

} // namespace corvane
