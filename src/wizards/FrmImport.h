#pragma once

#include "ui/BaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// The second import step for a password container: the typed user ID and
// password are checked against the chosen file's header before the import
// runs. Reads at show CurrentFolderName, and at Import ImportJob (its
// ImportPath) and DirectCall.
class TFrmImport : public TTBaseForm {
    Q_OBJECT

public:
    explicit TFrmImport(QWidget* owner);

    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnImport = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtUser = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* imgLogoBase = nullptr;
    QLabel* imgLogoBottom = nullptr;
    QLabel* lblFolder = nullptr;
    QLabel* lblFolderName = nullptr;
    QLabel* lblLoginConsole = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblUserId = nullptr;

protected:
    void FormShow() override;

private:
    void btnImportClick();
    void btnBackClick();
    void btnCancelClick();
};

} // namespace corvane
