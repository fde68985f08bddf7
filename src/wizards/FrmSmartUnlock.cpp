#include "wizards/FrmSmartUnlock.h"

#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/ConfigDatabase.h"
#include "store/Trim.h"
#include "system/Utilities.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/SharedValues.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace corvane {

TFrmSmartUnlock::TFrmSmartUnlock(QWidget* owner)
    : TSmartKeyWizard(owner, WindowKind::TFrmSmartUnlock, QStringLiteral("Data Decryption Module"),
                      QStringLiteral("Decrypt Folder - "), 156, 188, 112) {
    btnBrowse = AddBrowseButton(this, QRect(446, 152, 30, 26), QStringLiteral("Location to decrypt"));
    btnNext = AddBottomButtons(QStringLiteral("btnNext"), QStringLiteral("UnLock"));
    setTabOrder(btnBrowse, lvDatabase);
    connect(btnNext, &QPushButton::clicked, this, &TFrmSmartUnlock::btnNextClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFrmSmartUnlock::btnBrowseClick);
}

void TFrmSmartUnlock::FormShow() {
    TSmartKeyWizard::FormShow();
    ShowFolderName(lblFolderName, CurrentFolderName());
}

void TFrmSmartUnlock::btnBrowseClick() {
    // A cancelled choice keeps the destination of the run.
    if (const std::string chosen = BrowseForWritableFolder(this, QStringLiteral("Location to decrypt"));
        !chosen.empty() && RestoreDestinationAllowed(this, chosen)) {
        DocumentsFolder() = chosen;
    }
}

void TFrmSmartUnlock::btnNextClick() {
    const std::string identity = PickTheKey();
    const std::string storagePath = CurrentIndexRecord().StoragePath.Get();
    if (identity.empty() || !CheckTheKey(storagePath, identity, false) ||
        !RestoreDestinationAllowed(this, DocumentsFolder())) {
        return;
    }
    UnprotectJob& job = CurrentUnprotectJob();
    WipeCredentials(job);
    job = UnprotectJob{};
    job.TargetFolder = DocumentsFolder();
    job.UserId = SmartUserIdPlaceholder;
    job.Password = SmartPasswordPlaceholder;
    job.RecoveryKey = NoRecoveryMarker;
    job.SmartKeyId = identity;
    job.StoragePath = storagePath;
    job.ProtectionKind = CurrentIndexRecord().ProtectionKind;
    job.SelectedIndexRecord = SelectedIndexRecord();
    OperationKind() = std::string(kUnlockManager);
    RunInProgressWindow(this);
}

} // namespace corvane
