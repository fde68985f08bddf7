#pragma once

#include <QLineEdit>
#include <QString>

namespace corvane {

// Masks edit with the bullet character, as every password field does: U+2022,
// the bullet of code 149 in Windows-1252.
inline void SetBulletMask(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
}

} // namespace corvane
