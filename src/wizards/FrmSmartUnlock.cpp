/*
 * Smart-key unprotect window: it shows the chosen container's folder name and the run's restore
 * destination. On UnLock it needs a picked drive whose identity matches the container's header,
 * and a destination the restore checks allow. The request then carries the drive's identity as
 * SmartKeyId and goes to the progress window, which also gets the folder name.
 */
#include "wizards/FrmSmartUnlock.h"

#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/ConfigDatabase.h"
#include "store/Trim.h"
#include "system/Utilities.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "wizards/RememberedFolders.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace corvane {

TFrmSmartUnlock::TFrmSmartUnlock(QWidget* owner, const ChosenRecord& chosen)
    : TSmartKeyWizard(owner, WindowKind::TFrmSmartUnlock, QStringLiteral("Data Decryption Module"),
                      QStringLiteral("Decrypt Folder - "), 156, 222, 78),
      chosen_(chosen) {
    edtDestination = AddDestinationRow(this, 186, lblDestination, btnBrowse);
    btnNext = AddBottomButtons(QStringLiteral("btnNext"), QStringLiteral("UnLock"));
    // Tab runs list, Back, UnLock, Cancel (chained by AddBottomButtons), then the destination,
    // Browse and back to the list.
    setTabOrder(btnCancel, edtDestination);
    setTabOrder(edtDestination, btnBrowse);
    setTabOrder(btnBrowse, lvDatabase);
    connect(btnNext, &QPushButton::clicked, this, &TFrmSmartUnlock::btnNextClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFrmSmartUnlock::btnBrowseClick);
}

void TFrmSmartUnlock::FormShow() {
    TSmartKeyWizard::FormShow();
    ShowFolderName(lblFolderName, chosen_.Record.FolderName.Get());
    ShowDestination(edtDestination);
}

void TFrmSmartUnlock::btnBrowseClick() {
    // A cancelled choice keeps the destination of the run.
    if (const std::string chosen = BrowseForWritableFolder(this, QStringLiteral("Location to decrypt"));
        !chosen.empty() && RestoreDestinationAllowed(this, chosen)) {
        // The run-wide destination changes, so later unprotect windows start from it too.
        DocumentsFolder() = chosen;
        ShowDestination(edtDestination);
    }
}

void TFrmSmartUnlock::btnNextClick() {
    const std::string identity = PickTheKey();
    const std::string storagePath = chosen_.Record.StoragePath.Get();
    // The destination is checked again here: it may be the start-up default, never browsed in this
    // window.
    if (identity.empty() || !CheckTheKey(storagePath, identity, false) ||
        !RestoreDestinationAllowed(this, DocumentsFolder())) {
        return;
    }
    OperationRequest request{std::in_place_type<UnprotectJob>};
    UnprotectJob& job = std::get<UnprotectJob>(request);
    job.TargetFolder = DocumentsFolder();
    job.UserId = SmartUserIdPlaceholder;
    job.Password = SmartPasswordPlaceholder;
    job.RecoveryKey = NoRecoveryMarker;
    job.SmartKeyId = identity;
    job.StoragePath = storagePath;
    job.ProtectionKind = chosen_.Record.ProtectionKind;
    job.SelectedIndexRecord = chosen_.Number;
    // With the folder name, the progress window can open the restored folder when the user leaves
    // by its button.
    RunInProgressWindow(this, request, chosen_.Record.FolderName.Get());
}

} // namespace corvane
