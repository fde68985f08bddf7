#pragma once

#include "ui/BaseForm.h"
#include "wizards/ChosenRecord.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// The "Data Decryption Module": restores the folder of the password container
// chosen in the console into DocumentsFolder, once the typed user ID and
// password match the container's header.
class TFrmUnlock : public TTBaseForm {
    Q_OBJECT

public:
    TFrmUnlock(QWidget* owner, const ChosenRecord& chosen);

    [[nodiscard]] const ChosenRecord& Chosen() const { return chosen_; }

    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnNext = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtUser = nullptr;
    QLabel* imgLogoBase = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* imgLogoBottom = nullptr;
    QLabel* lblLoginConsole = nullptr;
    QLabel* lblFolder = nullptr;
    QLabel* lblFolderName = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblUserId = nullptr;
    QPushButton* btnBrowse = nullptr;
    // Where the folder will be restored: the destination of the run.
    QLabel* lblDestination = nullptr;
    QLineEdit* edtDestination = nullptr;

protected:
    void FormShow() override;

private:
    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();
    void btnBrowseClick();
    void edtUserChange();
    void edtPasswordChange();

    const ChosenRecord chosen_;
};

} // namespace corvane
