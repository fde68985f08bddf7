#include "wizards/FrmSmartExport.h"

#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/ConfigDatabase.h"
#include "store/Trim.h"
#include "system/Path.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "wizards/RememberedFolders.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace corvane {

TFrmSmartExport::TFrmSmartExport(QWidget* owner, const ChosenRecord& chosen)
    : TSmartKeyWizard(owner, WindowKind::TFrmSmartExport, QStringLiteral("Storage Export Module"),
                      QStringLiteral("Export Folder - "), 152, 238, 70),
      chosen_(chosen) {
    lblExportTo = AddFieldLabel(this, QStringLiteral("lblExportTo"), QStringLiteral("Export To"), 26, 184);
    edtExport = AddEdit(this, QStringLiteral("edtExport"), QRect(130, 178, 310, 28));
    // It only shows the destination: the destination is chosen by browsing.
    edtExport->setReadOnly(true);
    btnBrowse = AddBrowseButton(this, QRect(446, 178, 30, 28), QStringLiteral("Location to Export"));
    NameByLabel(edtExport, lblExportTo);

    chkDelete = new QCheckBox(QStringLiteral("Export and Delete"), this);
    chkDelete->setObjectName(QStringLiteral("chkDelete"));
    chkDelete->setFont(UiFont(13));
    chkDelete->setCursor(Qt::PointingHandCursor);
    chkDelete->setChecked(false);
    chkDelete->move(130, 210);
    chkDelete->adjustSize();

    btnExport = AddBottomButtons(QStringLiteral("btnExport"), QStringLiteral("Export"));
    ChainTabOrder({edtExport, btnBrowse, chkDelete, lvDatabase});
    connect(btnBrowse, &QPushButton::clicked, this, &TFrmSmartExport::btnBrowseClick);
    connect(btnExport, &QPushButton::clicked, this, &TFrmSmartExport::btnExportClick);
}

void TFrmSmartExport::FormShow() {
    TSmartKeyWizard::FormShow();
    ShowFolderName(lblFolderName, chosen_.Record.FolderName.Get());
    // The destination kept from earlier in the run is the one an export
    // would use, so it is shown.
    edtExport->setText(QString::fromStdString(ExportLocation()));
    // Without a destination the first thing to do is to choose one.
    if (ExportLocation().empty()) {
        btnBrowse->setFocus();
    }
}

void TFrmSmartExport::btnBrowseClick() {
    // A cancelled choice leaves no destination, and the field says so.
    ExportLocation().clear();
    edtExport->clear();
    const std::string chosen = BrowseForWritableFolder(this, QStringLiteral("Location to Export"));
    if (chosen.empty()) {
        return;
    }
    ExportLocation() = chosen;
    edtExport->setText(QString::fromStdString(chosen));
}

void TFrmSmartExport::btnExportClick() {
    // An empty destination would put the copy below the root folder.
    if (ExportLocation().empty()) {
        ShowMessageBox(this, QStringLiteral("Select a location to export to"), QStringLiteral("Smart Keys"),
                       MessageIcon::Information);
        btnBrowse->setFocus();
        return;
    }
    const IndexRecord& record = chosen_.Record;
    const std::string storagePath = record.StoragePath.Get();
    const std::string identity = PickTheKey();
    if (identity.empty() || !CheckTheKey(storagePath, identity, false)) {
        return;
    }
    OperationRequest request{std::in_place_type<ExportJob>};
    ExportJob& job = std::get<ExportJob>(request);
    AddTrailingSeparator(ExportLocation());
    job.ExportPath = ExportLocation() + record.FolderName.Get();
    job.StoragePath = storagePath;
    job.RemoveAfterExport = chkDelete->isChecked();
    job.SelectedIndexRecord = chosen_.Number;
    RunInProgressWindow(this, request);
}

} // namespace corvane
