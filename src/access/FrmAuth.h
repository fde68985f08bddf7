#pragma once

#include "ui/BaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace corvane {

// The console login: the role is chosen with a radio button and only its
// password is typed. A correct password opens that role's console above the
// login, which stays open for another login unless the console was left by
// Cancel.
class TFrmAuth : public TTBaseForm {
    Q_OBJECT

public:
    explicit TFrmAuth(QWidget* owner);

signals:
    // Passed on from the settings console opened above the login.
    void StealthApplied(bool stealth);

public:
    QLabel* imgCredentialLogo = nullptr;
    QLabel* lblLoginConsole = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblRole = nullptr;
    QRadioButton* rdData = nullptr;
    QRadioButton* rdAdmin = nullptr;
    QPushButton* btnAbout = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnNext = nullptr;

protected:
    void FormShow() override;
    void FormActivate() override;

private:
    void edtPasswordChange();
    void rdAdminChange();
    void rdDataChange();
    void btnNextClick();
    void btnAboutClick();
    void btnCancelClick();
    // Takes the window off the screen, or puts it back, while its modal run
    // goes on.
    void SetOffScreen(bool off);
};

} // namespace corvane
