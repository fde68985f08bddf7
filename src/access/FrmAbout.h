#pragma once

#include "ui/BaseForm.h"

class QLabel;
class QPushButton;

namespace corvane {

// The about box: product name, version, build and the legal notice.
class TFrmAbout : public TTBaseForm {
    Q_OBJECT

public:
    explicit TFrmAbout(QWidget* owner);

    QLabel* imgCredentialLogo = nullptr;
    QLabel* lblLoginConsole = nullptr;
    QLabel* lblLoginConsole1 = nullptr;
    QLabel* lblBuild = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnDone = nullptr;

protected:
    void FormShow() override;

private:
    void btnDoneClick();
};

} // namespace corvane
