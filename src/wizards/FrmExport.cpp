/*
 * Builds the export window for the container chosen in the console and turns a press of Export
 * into an export job run in the progress window. The destination lives in ExportLocation(), which
 * outlives this window: FormShow shows it, btnBrowseClick replaces or empties it, and
 * btnExportClick refuses to go on while it is empty. The typed user ID and password are checked
 * against the header of the record's storage file before the job is built. The job then takes the
 * storage path, a path below the destination named after the folder, the delete choice and the
 * record's number.
 */
#include "wizards/FrmExport.h"

#include "crypto/Cipher.h"
#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/ConfigDatabase.h"
#include "store/Trim.h"
#include "system/Path.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "wizards/ReadOnlyField.h"
#include "wizards/RememberedFolders.h"
#include "wizards/WizardParts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

// chosen_ is a const copy of the record handed in, so the window keeps working on the record as it
// was read when chosen.
TFrmExport::TFrmExport(QWidget* owner, const ChosenRecord& chosen)
    : TTBaseForm(owner, WindowKind::TFrmExport), chosen_(chosen) {
    imgLogoBase = AddLogoBase(this, QRect(16, 150, 468, 196));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Storage Export Module"));

    lblFolder = AddFolderCaption(this, QStringLiteral("Export Folder - "), 26, 160);
    // The name fills the row from 4 pixels after the caption up to x 470; for a caption at x 26
    // that is 100 wide, the name gets 470 - 130 = 340 pixels.
    lblFolderName = AddFolderName(this, lblFolder, 470 - (lblFolder->x() + lblFolder->width() + 4));

    lblExportTo = AddFieldLabel(this, QStringLiteral("lblExportTo"), QStringLiteral("Export To"), 26, 196);
    edtExport = AddEdit(this, QStringLiteral("edtExport"), QRect(130, 190, 310, 28));
    // It only shows the destination: the destination is chosen by browsing.
    MakeReadOnlyField(edtExport);
    btnBrowse = AddBrowseButton(this, QRect(446, 190, 30, 28), QStringLiteral("Location to Export"));
    NameByLabel(edtExport, lblExportTo);

    // Its state becomes the job's RemoveAfterExport, and it starts unchecked each time the window
    // is built.
    chkDelete = new QCheckBox(QStringLiteral("Export and Delete"), this);
    chkDelete->setObjectName(QStringLiteral("chkDelete"));
    chkDelete->setFont(UiFont(13));
    chkDelete->setCursor(Qt::PointingHandCursor);
    chkDelete->setChecked(false);
    chkDelete->move(130, 224);
    chkDelete->adjustSize();

    AddCredentialRows(this, 254, 36, lblUserId, edtUser, lblPassword, edtPassword);
    AddErrorLine(130, 326, 340);

    imgLogoBottom = AddLogoBottom(this);
    btnExport = AddStepButtons(QStringLiteral("btnExport"), QStringLiteral("Export"), btnBack, btnCancel);

    ChainTabOrder({edtExport, btnBrowse, chkDelete, edtUser, edtPassword, btnBack, btnExport, btnCancel});

    connect(btnBrowse, &QPushButton::clicked, this, &TFrmExport::btnBrowseClick);
    connect(btnExport, &QPushButton::clicked, this, &TFrmExport::btnExportClick);
    connect(btnBack, &QPushButton::clicked, this, &TFrmExport::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmExport::btnCancelClick);
    // Typing in either credential field hides a shown error, so a stale message does not stay
    // beside new input.
    connect(edtUser, &QLineEdit::textChanged, this, &TFrmExport::edtUserChange);
    connect(edtPassword, &QLineEdit::textChanged, this, &TFrmExport::edtPasswordChange);
}

void TFrmExport::FormShow() {
    TTBaseForm::FormShow();
    ShowFolderName(lblFolderName, chosen_.Record.FolderName.Get());
    // The destination kept from earlier in the run is the one an export
    // would use, so it is shown.
    edtExport->setText(QString::fromStdString(ExportLocation()));
    // Without a destination the first thing to do is to choose one.
    if (ExportLocation().empty()) {
        btnBrowse->setFocus();
    } else {
        edtUser->setFocus();
    }
}

void TFrmExport::edtUserChange() {
    HideErrorLine();
}

void TFrmExport::edtPasswordChange() {
    HideErrorLine();
}

void TFrmExport::btnBrowseClick() {
    // A cancelled choice leaves no destination, and the field says so.
    ExportLocation().clear();
    edtExport->clear();
    // An empty result is taken as a cancelled choice, and the destination stays empty.
    const std::string chosen = BrowseForWritableFolder(this, QStringLiteral("Location to Export"));
    if (chosen.empty()) {
        return;
    }
    ExportLocation() = chosen;
    edtExport->setText(QString::fromStdString(chosen));
    // A destination has now been chosen, so any error about a missing one no longer applies.
    HideErrorLine();
}

void TFrmExport::btnExportClick() {
    // An empty destination would put the copy below the root folder.
    if (ExportLocation().empty()) {
        ShowErrorLine(QStringLiteral("Select a location to export to"));
        btnBrowse->setFocus();
        return;
    }
    std::string userId = edtUser->text().toStdString();
    std::string password = edtPassword->text().toStdString();
    // Both copies are wiped when the handler returns, on every early return as well as after the
    // job is handed over.
    const ScopedWipe wipe{&userId, &password};

    const IndexRecord& record = chosen_.Record;
    // The same path is used for the header check and for the job, so the export runs on exactly
    // the file that was checked.
    const std::string storagePath = record.StoragePath.Get();
    switch (CheckContainerCredentials(storagePath, userId, password)) {
    case HeaderCheck::Ok:
        break;
    case HeaderCheck::Unreadable:
        ShowMessageBox(this, QStringLiteral("Invalid Storage Found"), QStringLiteral("Critical Error"),
                       MessageIcon::Error);
        return;
    case HeaderCheck::NotOurs:
        return;
    case HeaderCheck::WrongCredentials:
        ShowErrorLine(QStringLiteral("Invalid Credentials Found"));
        return;
    }

    // The request variant is made holding an ExportJob, and job refers into it, so filling job
    // fills the request.
    OperationRequest request{std::in_place_type<ExportJob>};
    ExportJob& job = std::get<ExportJob>(request);
    // The separator is added to the kept destination itself, so later uses see it too; with "/" as
    // the separator, "/home/a/backup" and the folder "Docs" give "/home/a/backup/Docs".
    AddTrailingSeparator(ExportLocation());
    job.ExportPath = ExportLocation() + record.FolderName.Get();
    job.StoragePath = storagePath;
    job.RemoveAfterExport = chkDelete->isChecked();
    // This is the record's 1-based number, as it was when the record was chosen.
    job.SelectedIndexRecord = chosen_.Number;
    RunInProgressWindow(this, request);
}

void TFrmExport::btnBackClick() {
    LeaveByBack();
}

void TFrmExport::btnCancelClick() {
    LeaveByCancel();
}

} // namespace corvane
