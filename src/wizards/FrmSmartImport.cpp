#include "wizards/FrmSmartImport.h"

#include "storage/StatusCodes.h"
#include "ui/SharedValues.h"

#include <QLabel>
#include <QPushButton>

namespace corvane {

TFrmSmartImport::TFrmSmartImport(QWidget* owner)
    : TSmartKeyWizard(owner, WindowKind::TFrmSmartImport, QStringLiteral("Storage Import Module"),
                      QStringLiteral("Import Folder - "), 156, 188, 112) {
    btnImport = AddBottomButtons(QStringLiteral("btnImport"), QStringLiteral("Import"));
    connect(btnImport, &QPushButton::clicked, this, &TFrmSmartImport::btnImportClick);
}

void TFrmSmartImport::FormShow() {
    TSmartKeyWizard::FormShow();
    ShowFolderName(lblFolderName, CurrentFolderName());
}

void TFrmSmartImport::btnImportClick() {
    const std::string identity = PickTheKey();
    if (identity.empty() || !CheckTheKey(CurrentImportJob().ImportPath, identity, true)) {
        return;
    }
    OperationKind() = std::string(kImportManager);
    RunInProgressWindow(this);
}

} // namespace corvane
