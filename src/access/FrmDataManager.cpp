/*
 * Shows the Data Management Console: a list of every index record, plus buttons that open a child
 * window for the selected record. FillList reads the index read-only and stores each row's record
 * number in the row. Each record button calls ReadSelectedRecord, which rereads that record into
 * chosen_ and checks that its container still exists; then the button picks a window by
 * ProtectionKind. After each child window closes, the list is refilled. skipNextActivation_ drops
 * the one activation that follows a fill or a message box, so the list is not rebuilt twice and
 * the selection is not lost.
 */
#include "access/FrmDataManager.h"

#include "access/FrmForget.h"
#include "storage/ContainerFormat.h"
#include "store/ConfigDatabase.h"
#include "store/Installation.h"
#include "store/Manual.h"
#include "store/ProgramPaths.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui/WindowChain.h"
#include "wizards/FrmExport.h"
#include "wizards/FrmImportHelper.h"
#include "wizards/FrmSmartExport.h"
#include "wizards/FrmSmartUnlock.h"
#include "wizards/FrmUnlock.h"

#include <QColor>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <charconv>
#include <cstring>

namespace corvane {
namespace {

// This is the caption Tell uses when it is given none.
const QString kCaption = QStringLiteral("Data Manager");
// The button row: six buttons 88 wide, 16 from either edge, 8 apart.
constexpr int kRowLeft = 16;
// 88 wide plus 8 apart gives a step of 96, so the buttons stand at x = 16, 112, 208, 304, 400 and
// 496, and the last one ends at 584.
constexpr int kRowStep = 96;
// Where a row keeps the number of its index record.
constexpr int kRecordNumberRole = Qt::UserRole;

// The size column: SizeText as a number of bytes, formatted; empty where the
// text is no whole number.
QString SizeColumnText(const std::string& sizeText) {
    std::int64_t bytes = 0;
    const char* end = sizeText.data() + sizeText.size();
    const auto [stop, error] = std::from_chars(sizeText.data(), end, bytes);
    // The empty case is checked explicitly. A trailing unit such as "12 KB" stops from_chars at
    // the space, so stop != end and the column is left empty.
    if (sizeText.empty() || error != std::errc{} || stop != end) {
        return {};
    }
    return FromUtf8(FormatSizeText(bytes));
}

} // namespace

TFrmDataManager::TFrmDataManager(QWidget* owner) : TTBaseForm(owner, WindowKind::TFrmDataManager) {
    setObjectName(QStringLiteral("FrmDataManager"));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Data Management Console"));

    lblBuild = new QLabel(this);
    lblBuild->setObjectName(QStringLiteral("lblBuild"));
    lblBuild->setFont(UiFont(11));
    lblBuild->setStyleSheet(QStringLiteral("color: #8a96a3;"));
    lblBuild->setGeometry(420, 330, 170, 16);
    lblBuild->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lvDatabase = new QTreeWidget(this);
    lvDatabase->setObjectName(QStringLiteral("lvDatabase"));
    lvDatabase->setAccessibleName(QStringLiteral("Protected Folders"));
    lvDatabase->setGeometry(24, 156, 552, 170);
    lvDatabase->setColumnCount(3);
    lvDatabase->setHeaderLabels(
        {QStringLiteral("Protected Folders"), QStringLiteral("Size"), QStringLiteral("Time Stamp")});
    lvDatabase->setRootIsDecorated(false);
    lvDatabase->setItemsExpandable(false);
    lvDatabase->setUniformRowHeights(true);
    lvDatabase->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDatabase->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDatabase->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDatabase->setSortingEnabled(false);
    // Header clicks and sorting are off, so the rows stay in index order.
    lvDatabase->header()->setSectionsClickable(false);
    lvDatabase->header()->setStretchLastSection(true);
    lvDatabase->setColumnWidth(0, 250);
    lvDatabase->setColumnWidth(1, 100);
    lvDatabase->setColumnWidth(2, 110);
    lvDatabase->setFont(UiFont(12));

    // Left to right as they stand, evenly from the window's margin to the
    // other's; the record buttons wait for a selection.
    btnHelp = AddButton(QStringLiteral("btnHelp"), QStringLiteral("Help"), kRowLeft, true);
    btnImport = AddButton(QStringLiteral("btnImport"), QStringLiteral("Import"), kRowLeft + kRowStep, true);
    btnExport = AddButton(QStringLiteral("btnExport"), QStringLiteral("Export"), kRowLeft + 2 * kRowStep, true);
    btnForget = AddButton(QStringLiteral("btnForget"), QStringLiteral("Forget"), kRowLeft + 3 * kRowStep, true);
    btnUnProtect = AddButton(QStringLiteral("btnUnProtect"), QStringLiteral("UnLock"), kRowLeft + 4 * kRowStep);
    btnCancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), kRowLeft + 5 * kRowStep, true);
    btnHelp->setToolTip(QStringLiteral("Un-Protect Folder"));
    btnImport->setToolTip(QStringLiteral("Import Protected Storage"));
    btnExport->setToolTip(QStringLiteral("Export Protected Storage"));
    btnForget->setToolTip(QStringLiteral("Forget Password"));
    btnUnProtect->setToolTip(QStringLiteral("Un-Protect Protected Folder"));
    btnCancel->setToolTip(QStringLiteral("Cancel "));
    btnForget->setDefault(true);
    for (QPushButton* button : {btnExport, btnForget, btnUnProtect}) {
        // These three buttons are enabled by lvDatabaseSelectItem on the first selection.
        button->setEnabled(false);
    }
    SetEscapeButton(btnCancel);

    // Enter on a row does the row's own action; elsewhere the default button.
    lvDatabase->installEventFilter(this);
    // Tab order starts at the list, which FormShow also focuses.
    ChainTabOrder({lvDatabase, btnHelp, btnImport, btnExport, btnForget, btnUnProtect, btnCancel});

    connect(lvDatabase, &QTreeWidget::itemSelectionChanged, this, &TFrmDataManager::lvDatabaseSelectItem);
    connect(btnUnProtect, &QPushButton::clicked, this, &TFrmDataManager::btnUnProtectClick);
    connect(btnForget, &QPushButton::clicked, this, &TFrmDataManager::btnForgetClick);
    connect(btnExport, &QPushButton::clicked, this, &TFrmDataManager::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TFrmDataManager::btnImportClick);
    connect(btnHelp, &QPushButton::clicked, this, &TFrmDataManager::btnHelpClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmDataManager::btnCancelClick);
}

void TFrmDataManager::FormShow() {
    TTBaseForm::FormShow();
    FileVersion version{};
    (void)GetFileVersion(QCoreApplication::applicationFilePath().toStdString(), version);
    lblBuild->setText(QStringLiteral("Build ") + FromUtf8(VersionText(version)));
    // Filled here too: without a window manager the window may never be
    // activated.
    FillList();
    // Showing the window is followed by an activation; the flag stops that activation from filling
    // the list a second time.
    skipNextActivation_ = true;
    lvDatabase->setFocus();
}

void TFrmDataManager::FormActivate() {
    TTBaseForm::FormActivate();
    // The flag is used once: any later activation refills the list, so changes made elsewhere
    // appear.
    if (skipNextActivation_) {
        skipNextActivation_ = false;
        return;
    }
    FillList();
}

void TFrmDataManager::Tell(const QString& text, MessageIcon icon, const QString& caption) {
    // Closing the message box reactivates the console, and a refill then would clear the list and
    // lose the selected row.
    skipNextActivation_ = true;
    ShowMessageBox(this, text, caption.isEmpty() ? kCaption : caption, icon);
}

void TFrmDataManager::AfterChildWindow() {
    // A child window that ended the chain may have left the console hidden, and then there is no
    // refill; otherwise the list is refilled now and the return activation is skipped.
    if (isVisible()) {
        FillList();
        skipNextActivation_ = true;
    }
}

void TFrmDataManager::FillList() {
    TConfigDatabase database;
    // If the index cannot be opened, the list is returned untouched and keeps its previous rows.
    if (!database.Open(TConfigDatabase::Access::Read)) {
        return;
    }
    lvDatabase->clear();
    const QIcon icon(Artwork(QStringLiteral("logo"), QSize(16, 16), devicePixelRatioF()));
    // Record numbers run from 1 to RecordCount inclusive.
    const std::int64_t count = database.RecordCount();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(count));
    IndexRecord record{};
    for (std::int64_t n = 1; n <= count; ++n) {
        // The record is cleared before each read, so no field from one record carries into the
        // next.
        std::memset(&record, 0, sizeof(record));
        // An unreadable record gets no row, so row positions and record numbers can drift apart;
        // this is why the number is stored in the row.
        if (!database.ReadRecord(n, record)) {
            continue;
        }
        // Marked as corvane-cli list marks it: nothing at the path that
        // could be the container, a folder or a dangling link included.
        const bool missing = !IsRegularFile(record.StoragePath.Get());
        auto* row = new QTreeWidgetItem(
            QStringList{FromUtf8(record.FolderName.Get()) + (missing ? QStringLiteral(" (missing)") : QString()),
                        SizeColumnText(record.SizeText.Get()), FromUtf8(record.DateText.Get())});
        row->setIcon(0, icon);
        // The number is stored as qlonglong, and RecordNumberAt reads it back with toInt.
        row->setData(0, kRecordNumberRole, QVariant::fromValue(static_cast<qlonglong>(n)));
        if (missing) {
            for (int column = 0; column < row->columnCount(); ++column) {
                row->setForeground(column, QColor(0x8a, 0x96, 0xa3));
                row->setToolTip(column, QStringLiteral("Storage is Missing from System"));
            }
        }
        rows.push_back(row);
    }
    // The last record read is cleared again, so none of it stays in this stack frame.
    std::memset(&record, 0, sizeof(record));
    database.Close();
    // Added in one go: row by row, a long index would take seconds.
    lvDatabase->addTopLevelItems(rows);
}

int TFrmDataManager::RecordNumberAt(int row) const {
    const QTreeWidgetItem* item = lvDatabase->topLevelItem(row);
    // An out-of-range row has no item and gives 0.
    return item != nullptr ? item->data(0, kRecordNumberRole).toInt() : 0;
}

bool TFrmDataManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvDatabase && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter with a row selected always ends here: it clicks UnLock if that button is enabled,
        // and the event is consumed either way, so the default button never gets Enter from the
        // list.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !lvDatabase->selectedItems().isEmpty()) {
            if (btnUnProtect->isEnabled()) {
                btnUnProtect->click();
            }
            return true;
        }
    }
    // Other keys, and Enter when no row is selected, go to the base form's handling.
    return TTBaseForm::eventFilter(watched, event);
}

void TFrmDataManager::lvDatabaseSelectItem() {
    for (QPushButton* button : {btnExport, btnForget, btnUnProtect}) {
        // The buttons are enabled on every selection change and never disabled again.
        button->setEnabled(true);
    }
}

bool TFrmDataManager::ReadSelectedRecord() {
    // The buttons stay enabled after the list is rebuilt with no row
    // selected; a press then has nothing to act on.
    const QList<QTreeWidgetItem*> selected = lvDatabase->selectedItems();
    if (selected.isEmpty()) {
        return false;
    }
    // Single selection means the first selected item is the only one.
    const int row = lvDatabase->indexOfTopLevelItem(selected.front());
    // chosen_ is reset first, so a failed read leaves nothing of an earlier choice in it.
    chosen_ = ChosenRecord{};
    IndexRecord& record = chosen_.Record;

    TConfigDatabase database;
    if (!database.Open(TConfigDatabase::Access::Read)) {
        Tell(QStringLiteral("Database corrupt/inaccessible"), MessageIcon::Error);
        return false;
    }
    // The number comes from the row's stored data, not from its position.
    chosen_.Number = RecordNumberAt(row);
    if (!database.ReadRecord(chosen_.Number, record)) {
        database.Close();
        Tell(FromUtf8(record.FolderName.Get()) + QStringLiteral(" cannot read details from index"), MessageIcon::Error);
        return false;
    }
    database.Close();
    // The container is checked at the time of the press, since it may have gone after the list was
    // filled.
    if (!IsRegularFile(record.StoragePath.Get())) {
        Tell(FromUtf8(record.FolderName.Get()) + QStringLiteral(" Storage is Missing from System"), MessageIcon::Error);
        return false;
    }
    return true;
}

void TFrmDataManager::btnUnProtectClick() {
    if (!ReadSelectedRecord()) {
        return;
    }
    const std::int32_t kind = chosen_.Record.ProtectionKind;
    // Both password kinds share the password window; a kind other than the three handled here does
    // nothing.
    if (kind == PROTECTION_PASSWORD || kind == PROTECTION_PASSWORD_RECOVERY) {
        OpenUnprotectWindow();
    } else if (kind == PROTECTION_SMART_KEY) {
        OpenSmartUnprotectWindow();
    }
}

void TFrmDataManager::btnExportClick() {
    if (!ReadSelectedRecord()) {
        return;
    }
    const std::int32_t kind = chosen_.Record.ProtectionKind;
    if (kind == PROTECTION_PASSWORD || kind == PROTECTION_PASSWORD_RECOVERY) {
        OpenExportWindow();
    } else if (kind == PROTECTION_SMART_KEY) {
        OpenSmartExportWindow();
    }
}

void TFrmDataManager::btnForgetClick() {
    if (!ReadSelectedRecord()) {
        return;
    }
    const std::int32_t kind = chosen_.Record.ProtectionKind;
    // Only recovery-enabled records open the Forget window; the other two kinds get a notice
    // instead.
    if (kind == PROTECTION_PASSWORD_RECOVERY) {
        OpenForgetWindow();
    } else if (kind == PROTECTION_PASSWORD || kind == PROTECTION_SMART_KEY) {
        Tell(FromUtf8(chosen_.Record.FolderName.Get()) + QStringLiteral(" Is not Recovery Enabled"),
             MessageIcon::Information);
    }
}

void TFrmDataManager::btnImportClick() {
    OpenImportWindow();
}

void TFrmDataManager::btnHelpClick() {
    ShellOpen(ManualToOpen(CurrentInstallation().ManualAddress, ProgramFolder()));
}

void TFrmDataManager::btnCancelClick() {
    LeaveByCancel();
}

void TFrmDataManager::OpenUnprotectWindow() {
    // OpenChildWindow returns once the child is left, so the refill that follows sees whatever the
    // child changed in the index.
    OpenChildWindow<TFrmUnlock>(this, chosen_);
    AfterChildWindow();
}

void TFrmDataManager::OpenSmartUnprotectWindow() {
    OpenChildWindow<TFrmSmartUnlock>(this, chosen_);
    AfterChildWindow();
}

void TFrmDataManager::OpenExportWindow() {
    OpenChildWindow<TFrmExport>(this, chosen_);
    AfterChildWindow();
}

void TFrmDataManager::OpenSmartExportWindow() {
    OpenChildWindow<TFrmSmartExport>(this, chosen_);
    AfterChildWindow();
}

void TFrmDataManager::OpenImportWindow() {
    // Import needs no selected record, so it opens without chosen_.
    OpenChildWindow<TFrmImportHelper>(this);
    AfterChildWindow();
}

void TFrmDataManager::OpenForgetWindow() {
    OpenChildWindow<TFrmForget>(this, chosen_);
    AfterChildWindow();
}

} // namespace corvane
