#pragma once

#include <QLineEdit>
#include <QString>

namespace corvane {

// Masks edit with the bullet character, as every password field does.
inline void SetBulletMask(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
}

} // namespace corvane
