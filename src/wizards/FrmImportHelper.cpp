/*
 * First import step: the user browses for an exported file, which must be readable, and
 * PrepareImport reads its header with the current settings. From that header it fills an import
 * job and the file's protection kind. The kind decides which second step opens with the job:
 * TFrmSmartImport for PROTECTION_SMART_KEY, TFrmImport for any other kind. chosenImportFile_ links
 * btnBrowseClick to CheckTheFile, so it must be set before CheckTheFile runs. The read-only field
 * shows the file only once its header has been read.
 */
#include "wizards/FrmImportHelper.h"

#include "storage/ContainerFormat.h"
#include "storage/OperationChecks.h"
#include "store/AppSettings.h"
#include "store/Trim.h"
#include "system/Utilities.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "wizards/FrmImport.h"
#include "wizards/FrmSmartImport.h"
#include "wizards/ReadOnlyField.h"
#include "wizards/WizardParts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

TFrmImportHelper::TFrmImportHelper(QWidget* owner) : TTBaseForm(owner, WindowKind::TFrmImportHelper) {
    imgLogoBase = AddLogoBase(this, QRect(16, 150, 468, 110));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Storage Import Module"));

    lblExportTo = AddFieldLabel(this, QStringLiteral("lblExportTo"), QStringLiteral("Import"), 26, 196);
    edtImport = AddEdit(this, QStringLiteral("edtImport"), QRect(130, 190, 310, 28));
    // It only shows the checked file: the file is chosen by browsing.
    MakeReadOnlyField(edtImport);
    btnBrowse = AddBrowseButton(this, QRect(446, 190, 30, 28), QStringLiteral("Import Protected Storage"));
    NameByLabel(edtImport, lblExportTo);

    // Next gets no handler here; a readable file chosen by browsing moves the wizard on by itself.
    btnNext = AddStepButtons(QStringLiteral("btnNext"), QStringLiteral("Next"), btnBack, btnCancel);

    ChainTabOrder({edtImport, btnBrowse, btnBack, btnNext, btnCancel});

    connect(btnBrowse, &QPushButton::clicked, this, &TFrmImportHelper::btnBrowseClick);
    connect(btnBack, &QPushButton::clicked, this, &TFrmImportHelper::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmImportHelper::btnCancelClick);
    // Next has nothing to do: the step goes on as soon as a file is chosen.
}

void TFrmImportHelper::FormShow() {
    TTBaseForm::FormShow();
    // Nothing can be typed in this step, so focus starts on the browse button.
    btnBrowse->setFocus();
}

void TFrmImportHelper::btnBrowseClick() {
    // Cleared first, so a cancelled or refused choice leaves ChosenImportFile() empty.
    chosenImportFile_.clear();
    const std::string chosen = BrowseForFile(this, QStringLiteral("Import Protected Storage"));
    // A result that is only whitespace counts as a cancelled choice.
    if (TrimText(chosen).empty()) {
        return;
    }
    // Read access is checked before any header is read, and a refused file is not shown in the
    // field.
    if (!HasAccess(chosen, Access::Read)) {
        ShowMessageBox(this, QStringLiteral("You don't have read access to this file!"),
                       QStringLiteral("Import Storage"), MessageIcon::Error);
        edtImport->clear();
        return;
    }
    chosenImportFile_ = chosen;
    // The field stays empty until CheckTheFile has read the header.
    edtImport->clear();
    CheckTheFile();
}

void TFrmImportHelper::CheckTheFile() {
    ImportJob job;
    std::int32_t kind = -1;
    // PrepareImport fills job and kind from the file's header, using the current settings.
    const Refusal refusal = PrepareImport(chosenImportFile_, CurrentSettings(), job, kind);
    // There are three outcomes. A refusal that carries a message shows it in a box and leaves the
    // field empty. A refusal without a message shows the file in the field but opens nothing. An
    // accepted file is shown and opens the next step.
    if (!refusal.Ok && !refusal.Message.empty()) {
        ShowMessageBox(this, QString::fromStdString(refusal.Message), QString::fromStdString(refusal.Caption),
                       refusal.ErrorIcon ? MessageIcon::Error : MessageIcon::Information);
        return;
    }
    // The header was read: the file is shown even when it is not one of ours.
    edtImport->setText(QString::fromStdString(chosenImportFile_));
    if (!refusal.Ok) {
        return;
    }
    // The job is handed to the child window, and the second step is chosen by the protection kind
    // read from the header.
    if (kind == PROTECTION_SMART_KEY) {
        OpenChildWindow<TFrmSmartImport>(this, job);
    } else {
        OpenChildWindow<TFrmImport>(this, job);
    }
}

void TFrmImportHelper::btnBackClick() {
    LeaveByBack();
}

void TFrmImportHelper::btnCancelClick() {
    LeaveByCancel();
}

} // namespace corvane
