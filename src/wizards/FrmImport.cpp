/*
 * Second import step for a password-protected container: it shows the folder named in the import
 * job that the first step made and asks for a user ID and password. A press of Import checks the
 * typed values on their own, then against the header of the file at the job's ImportPath, and only
 * then runs the job unchanged in the progress window. Errors stay shown until the next press,
 * because no field has a change handler.
 */
#include "wizards/FrmImport.h"

#include "crypto/Cipher.h"
#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "ui/MessageBox.h"
#include "wizards/WizardParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

// The job is moved into a const member, so it stays exactly as the first step built it.
TFrmImport::TFrmImport(QWidget* owner, ImportJob job)
    : TTBaseForm(owner, WindowKind::TFrmImport), job_(std::move(job)) {
    imgLogoBase = AddLogoBase(this, QRect(16, 150, 468, 190));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Storage Import Module"));

    lblFolder = AddFolderCaption(this, QStringLiteral("Import Folder - "), 26, 164);
    lblFolderName = AddFolderName(this, lblFolder, 470 - (lblFolder->x() + lblFolder->width() + 4));

    AddCredentialRows(this, 202, 42, lblUserId, edtUser, lblPassword, edtPassword);
    AddErrorLine(130, 288, 340);

    imgLogoBottom = AddLogoBottom(this);
    btnImport = AddStepButtons(QStringLiteral("btnImport"), QStringLiteral("Import"), btnBack, btnCancel);

    ChainTabOrder({edtUser, edtPassword, btnBack, btnImport, btnCancel});

    connect(btnImport, &QPushButton::clicked, this, &TFrmImport::btnImportClick);
    connect(btnBack, &QPushButton::clicked, this, &TFrmImport::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmImport::btnCancelClick);
    // No change handlers: a shown error stays until the next press of Import.
}

void TFrmImport::FormShow() {
    TTBaseForm::FormShow();
    ShowFolderName(lblFolderName, job_.FolderName);
    edtUser->setFocus();
}

void TFrmImport::btnImportClick() {
    std::string userId = edtUser->text().toStdString();
    std::string password = edtPassword->text().toStdString();
    // The typed credentials are wiped on every return from the handler.
    const ScopedWipe wipe{&userId, &password};

    // The error from an earlier press is cleared first, so it only shows again if this press finds
    // a problem.
    HideErrorLine();
    // The typed values are checked before the file is read; focus goes to the user ID field only
    // when the problem names it, and to the password field otherwise.
    if (const CredentialProblem problem = CheckEnteredCredentials(userId, password); !problem.Ok()) {
        ShowErrorLine(QString::fromStdString(problem.Message));
        (problem.Field == CredentialField::UserId ? edtUser : edtPassword)->setFocus();
        return;
    }
    // A file that the first step accepted but that now reads as unreadable or as not a container
    // is treated as a critical error, not as wrong input.
    switch (CheckContainerCredentials(job_.ImportPath, userId, password)) {
    case HeaderCheck::Ok:
        break;
    case HeaderCheck::WrongCredentials:
        // Said in the error line, as every other wizard says wrong
        // credentials.
        ShowErrorLine(QStringLiteral("ID/Password mis-match"));
        return;
    case HeaderCheck::Unreadable:
    case HeaderCheck::NotOurs:
        // The first step read this header as a container's; now it cannot.
        ShowMessageBox(this, QStringLiteral("Invalid Storage Found"), QStringLiteral("Critical Error"),
                       MessageIcon::Error);
        return;
    }
    // The request is built from a copy of job_, since job_ is const.
    OperationRequest request{job_};
    RunInProgressWindow(this, request);
}

void TFrmImport::btnBackClick() {
    LeaveByBack();
}

void TFrmImport::btnCancelClick() {
    LeaveByCancel();
}

} // namespace corvane
