/*
 * Password unprotect window: it shows the chosen container's folder name and the run's restore
 * destination. On Next it checks the typed user ID and password, first for form and then against
 * the container's header, and re-checks the destination before handing an unprotect request to the
 * progress window. The typed text is held in local strings under a ScopedWipe, and the request's
 * copy is wiped once the progress window has its own. Back and Cancel leave through the base
 * form's LeaveByBack and LeaveByCancel.
 */
#include "wizards/FrmUnlock.h"

#include "crypto/Cipher.h"
#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/ConfigDatabase.h"
#include "system/Utilities.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "wizards/RememberedFolders.h"
#include "wizards/WizardParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

TFrmUnlock::TFrmUnlock(QWidget* owner, const ChosenRecord& chosen)
    : TTBaseForm(owner, WindowKind::TFrmUnlock), chosen_(chosen) {
    imgLogoBase = AddLogoBase(this, QRect(16, 150, 468, 196));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Data Decryption Module"));

    lblFolder = AddFolderCaption(this, QStringLiteral("Decrypt Folder - "), 26, 160);
    // The name takes the room from 4 pixels past the caption to x 470: a caption at x 26 that is
    // 120 wide leaves 470 - 150 = 320 pixels, the width ShowFolderName elides to.
    lblFolderName = AddFolderName(this, lblFolder, 470 - (lblFolder->x() + lblFolder->width() + 4));
    edtDestination = AddDestinationRow(this, 190, lblDestination, btnBrowse);

    AddCredentialRows(this, 230, 38, lblUserId, edtUser, lblPassword, edtPassword);
    AddErrorLine(130, 304, 340);

    imgLogoBottom = AddLogoBottom(this);
    btnNext = AddStepButtons(QStringLiteral("btnNext"), QStringLiteral("Next"), btnBack, btnCancel);

    // Keyboard order follows the form from top to bottom: destination row, credentials, then Back,
    // Next and Cancel.
    ChainTabOrder({edtDestination, btnBrowse, edtUser, edtPassword, btnBack, btnNext, btnCancel});

    connect(btnNext, &QPushButton::clicked, this, &TFrmUnlock::btnNextClick);
    connect(btnBack, &QPushButton::clicked, this, &TFrmUnlock::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmUnlock::btnCancelClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFrmUnlock::btnBrowseClick);
    connect(edtUser, &QLineEdit::textChanged, this, &TFrmUnlock::edtUserChange);
    connect(edtPassword, &QLineEdit::textChanged, this, &TFrmUnlock::edtPasswordChange);
}

void TFrmUnlock::FormShow() {
    TTBaseForm::FormShow();
    ShowFolderName(lblFolderName, chosen_.Record.FolderName.Get());
    // The destination kept from earlier in the run is the one this unprotect
    // would use, so it is shown.
    ShowDestination(edtDestination);
    edtUser->setFocus();
}

void TFrmUnlock::edtUserChange() {
    HideErrorLine();
}

void TFrmUnlock::edtPasswordChange() {
    // A password edit empties the message as well as hiding the line; a user ID edit only hides
    // it.
    lblErrorMsg->clear();
    HideErrorLine();
}

void TFrmUnlock::btnBrowseClick() {
    // A cancelled choice keeps the destination of the run.
    if (const std::string chosen = BrowseForWritableFolder(this, QStringLiteral("Location to decrypt"));
        !chosen.empty() && RestoreDestinationAllowed(this, chosen)) {
        DocumentsFolder() = chosen;
        ShowDestination(edtDestination);
    }
}

void TFrmUnlock::btnNextClick() {
    std::string userId = edtUser->text().toStdString();
    std::string password = edtPassword->text().toStdString();
    const ScopedWipe wipe{&userId, &password};

    // The form check comes first, so an entry that CheckEnteredCredentials refuses never reaches
    // the container; the field it names takes the focus.
    if (const CredentialProblem problem = CheckEnteredCredentials(userId, password); !problem.Ok()) {
        ShowErrorLine(QString::fromStdString(problem.Message));
        (problem.Field == CredentialField::UserId ? edtUser : edtPassword)->setFocus();
        return;
    }
    const std::string storagePath = chosen_.Record.StoragePath.Get();
    // Only Ok goes on; a wrong pair keeps the window open with the error line, so the user can
    // type again.
    switch (CheckContainerCredentials(storagePath, userId, password)) {
    case HeaderCheck::Ok:
        break;
    case HeaderCheck::WrongCredentials:
        ShowErrorLine(QStringLiteral("Invalid Credentials Found"));
        return;
    case HeaderCheck::Unreadable:
    case HeaderCheck::NotOurs:
        // A header that is not a container's cannot hold the credentials
        // either: it is refused as unreadable, not as a wrong password.
        ShowMessageBox(this, QStringLiteral("Invalid Storage Found"), QStringLiteral("Critical Error"),
                       MessageIcon::Error);
        return;
    }

    // The destination of the run may have come to lie in the data location
    // since it was chosen.
    if (!RestoreDestinationAllowed(this, DocumentsFolder())) {
        return;
    }
    OperationRequest request{std::in_place_type<UnprotectJob>};
    UnprotectJob& job = std::get<UnprotectJob>(request);
    job.TargetFolder = DocumentsFolder();
    job.UserId = userId;
    job.Password = password;
    job.RecoveryKey = "NO";
    job.SmartKeyId = "NO";
    job.StoragePath = storagePath;
    job.ProtectionKind = chosen_.Record.ProtectionKind;
    job.SelectedIndexRecord = chosen_.Number;
    // The folder name goes with the request so the progress window can open the restored folder
    // when the user leaves by its button.
    RunInProgressWindow(this, request, chosen_.Record.FolderName.Get());
}

void TFrmUnlock::btnBackClick() {
    LeaveByBack();
}

void TFrmUnlock::btnCancelClick() {
    LeaveByCancel();
}

} // namespace corvane
