#pragma once

#include "ui/BaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// The first import step: the exported file is chosen and checked, ImportJob
// is filled from its header, and the second step that fits its protection
// kind opens. Reads CurrentSettings().DataLocation and DirectCall when a file
// is chosen; writes ChosenImportFile, ImportJob and CurrentFolderName.
class TFrmImportHelper : public TTBaseForm {
    Q_OBJECT

public:
    explicit TFrmImportHelper(QWidget* owner);

    QPushButton* btnBack = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnNext = nullptr;
    QLineEdit* edtImport = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* imgLogoBase = nullptr;
    QLabel* lblExportTo = nullptr;
    QLabel* lblLoginConsole = nullptr;

protected:
    void FormShow() override;

private:
    void btnBrowseClick();
    void btnBackClick();
    void btnCancelClick();
    void CheckTheFile();
};

} // namespace corvane
