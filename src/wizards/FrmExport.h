#pragma once

#include "ui/BaseForm.h"
#include "wizards/ChosenRecord.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// The "Storage Export Module": copies the password container chosen in the
// console into the destination in ExportLocation, optionally removing it from
// Corvane's keeping, once the typed user ID and password match its header.
// The destination shown at first is the one kept from earlier in the run.
class TFrmExport : public TTBaseForm {
    Q_OBJECT

public:
    TFrmExport(QWidget* owner, const ChosenRecord& chosen);

    [[nodiscard]] const ChosenRecord& Chosen() const { return chosen_; }

    QPushButton* btnBack = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExport = nullptr;
    QCheckBox* chkDelete = nullptr;
    QLineEdit* edtExport = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtUser = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* imgLogoBase = nullptr;
    QLabel* imgLogoBottom = nullptr;
    QLabel* lblFolder = nullptr;
    QLabel* lblFolderName = nullptr;
    QLabel* lblLoginConsole = nullptr;
    QLabel* lblExportTo = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblUserId = nullptr;

protected:
    void FormShow() override;

private:
    void btnBrowseClick();
    void btnExportClick();
    void btnBackClick();
    void btnCancelClick();
    void edtUserChange();
    void edtPasswordChange();

    const ChosenRecord chosen_;
};

} // namespace corvane
