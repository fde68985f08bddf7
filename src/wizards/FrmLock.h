#pragma once

#include "ui/BaseForm.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// The protect wizard for a password container: a user ID and a password typed
// twice, then, with password recovery on, a recovery key. It fills the protect
// job for the folder it was opened for and runs it in the progress window.
class TFrmLock : public TTBaseForm {
    Q_OBJECT

public:
    // folder: canonical, its bytes as the file system names it. It stays the
    // window's folder whatever is chosen elsewhere while it is open.
    TFrmLock(QWidget* owner, std::string folder);

    [[nodiscard]] const std::string& Folder() const { return folder_; }

    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnNext = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtRecover = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* imgLogoBase = nullptr;
    QLabel* imgLogoBottom = nullptr;
    QLabel* lblRecover = nullptr;
    QLabel* lblError = nullptr;
    QLabel* lblFolder = nullptr;
    QLabel* lblFolderName = nullptr;
    QLabel* lblLoginConsole = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblConfirm = nullptr;
    QLabel* lblUserId = nullptr;

    [[nodiscard]] bool RecoveryStepShown() const { return recoveryStepShown_; }
    // The container name in the data location of the last accepted Next.
    [[nodiscard]] const std::string& NewStorageName() const { return newStorageName_; }
    [[nodiscard]] const std::string& NewStoragePath() const { return newStoragePath_; }

protected:
    void FormShow() override;

private:
    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();
    void edtPasswordChange();
    void edtConfirmChange();

    void ShowError(const QString& text, QLineEdit* focus);
    void ShowCredentialStep();
    void ShowRecoveryStep();
    // A fresh container name in the data location, in NewStorageName and
    // NewStoragePath, as every accepted Next makes one.
    void NameNewStorage();

    const std::string folder_;
    bool recoveryStepShown_ = false;
    std::string newStorageName_;
    std::string newStoragePath_;
};

} // namespace corvane
