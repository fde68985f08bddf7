#pragma once

#include "storage/EngineJobs.h"
#include "ui/BaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// The second import step for a password container: the typed user ID and
// password are checked against the chosen file's header before the import
// runs. It is handed the import job the first step made.
class TFrmImport : public TTBaseForm {
    Q_OBJECT

public:
    // job: the import the first step made from the chosen file's header.
    TFrmImport(QWidget* owner, ImportJob job);

    [[nodiscard]] const ImportJob& Job() const { return job_; }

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

    const ImportJob job_;
    void btnBackClick();
    void btnCancelClick();
};

} // namespace corvane
