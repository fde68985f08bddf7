/*
 * Second smart-key import step: on Import, the drive picked in the list is checked against the
 * header of the file being imported, and only a match sends a copy of the job to the progress
 * window.
 */
#include "wizards/FrmSmartImport.h"

#include "storage/StatusCodes.h"

#include <QLabel>
#include <QPushButton>

namespace corvane {

TFrmSmartImport::TFrmSmartImport(QWidget* owner, ImportJob job)
    : TSmartKeyWizard(owner, WindowKind::TFrmSmartImport, QStringLiteral("Storage Import Module"),
                      QStringLiteral("Import Folder - "), 156, 188, 112),
      job_(std::move(job)) {
    btnImport = AddBottomButtons(QStringLiteral("btnImport"), QStringLiteral("Import"));
    connect(btnImport, &QPushButton::clicked, this, &TFrmSmartImport::btnImportClick);
}

void TFrmSmartImport::FormShow() {
    TSmartKeyWizard::FormShow();
    ShowFolderName(lblFolderName, job_.FolderName);
}

void TFrmSmartImport::btnImportClick() {
    const std::string identity = PickTheKey();
    // Passing true marks this as an import file, so an unreadable header gets its own message.
    if (identity.empty() || !CheckTheKey(job_.ImportPath, identity, true)) {
        return;
    }
    OperationRequest request{job_};
    RunInProgressWindow(this, request);
}

} // namespace corvane
