#pragma once

#include "ui/BaseForm.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// The first import step: the exported file is chosen and checked, an import
// job is made from its header, and the second step that fits its protection
// kind opens with it. Reads CurrentSettings().DataLocation when a file is
// chosen.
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

    // The file last chosen and readable; empty after a cancelled choice.
    [[nodiscard]] const std::string& ChosenImportFile() const { return chosenImportFile_; }

protected:
    void FormShow() override;

private:
    void btnBrowseClick();
    void btnBackClick();
    void btnCancelClick();
    void CheckTheFile();

    std::string chosenImportFile_;
};

} // namespace corvane
