#include "wizards/FrmSmartLock.h"

#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/AppSettings.h"
#include "store/Trim.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "ui/MessageBox.h"
#include "ui/WindowChain.h"
#include "wizards/FrmProgress.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace corvane {

TFrmSmartLock::TFrmSmartLock(QWidget* owner, std::string folder)
    : TSmartKeyWizard(owner, WindowKind::TFrmSmartLock, QStringLiteral("Data Encryption Module"),
                      QStringLiteral("Encrypt Folder - "), 156, 188, 112),
      folder_(std::move(folder)) {
    btnNext = AddBottomButtons(QStringLiteral("btnNext"), QStringLiteral("Lock"));
    // Protecting is the first step: there is nothing to go back to.
    btnBack->hide();
    connect(btnNext, &QPushButton::clicked, this, &TFrmSmartLock::btnNextClick);
}

void TFrmSmartLock::FormShow() {
    TSmartKeyWizard::FormShow();
    ShowFolderName(lblFolderName, GetFolderName(folder_));
}

void TFrmSmartLock::btnNextClick() {
    const std::string identity = PickTheKey();
    if (identity.empty()) {
        return;
    }
    OperationRequest request{std::in_place_type<ProtectJob>};
    ProtectJob& job = std::get<ProtectJob>(request);
    if (!MakeSmartProtectJob(folder_, CurrentSettings(), identity, job)) {
        ShowMessageBox(this, QStringLiteral("Storage Creation failed!"), QStringLiteral("Corvane"), MessageIcon::Error);
        return;
    }
    newStorageName_ = job.StorageFileName;
    // Opened for a folder named on the command line, the program ends with
    // this window: the start-up has nothing left to do once it is closed.
    RunInProgressWindow(this, request);
}

} // namespace corvane
