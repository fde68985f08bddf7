#pragma once

#include "ui/BaseForm.h"
#include "ui/MessageBox.h"
#include "wizards/ChosenRecord.h"

#include <cstdint>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvane {

// The Data Management Console: every protected folder of the index, and the
// way to every operation on one of them. The list is rebuilt each time the
// console becomes active, so it shows what the last operation left.
class TFrmDataManager : public TTBaseForm {
    Q_OBJECT

public:
    explicit TFrmDataManager(QWidget* owner);

    QPushButton* btnCancel = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnForget = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnUnProtect = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* lblBuild = nullptr;
    QLabel* lblLoginConsole = nullptr;
    // Each row keeps the 1-based number of its index record in its data.
    QTreeWidget* lvDatabase = nullptr;

    // Rebuilds the list from the index; on an index that does not open the
    // list keeps what it showed.
    void FillList();
    // The index record number of row, 0 when there is no such row.
    [[nodiscard]] int RecordNumberAt(int row) const;

protected:
    void FormShow() override;
    void FormActivate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The record last read for a press of a button, and its number.
    [[nodiscard]] const ChosenRecord& Chosen() const { return chosen_; }

private:
    void lvDatabaseSelectItem();
    void btnUnProtectClick();
    void btnForgetClick();
    void btnExportClick();
    void btnImportClick();
    void btnHelpClick();
    void btnCancelClick();

    // Reads the record of the selected row into Chosen() and checks
    // that its container is there; false, after telling the user why, when
    // not. False without a word while no row is selected.
    bool ReadSelectedRecord();

    // Each opens its window for Chosen().
    void OpenUnprotectWindow();
    void OpenSmartUnprotectWindow();
    void OpenExportWindow();
    void OpenSmartExportWindow();
    void OpenImportWindow();
    void OpenForgetWindow();
    // Opens a child window and shows the list as the child left the index.
    void AfterChildWindow();

    // A message box of the console: the activation that follows it keeps the
    // selection, as nothing in the index changed.
    void Tell(const QString& text, MessageIcon icon, const QString& caption = QString());

    bool skipNextActivation_ = false;
    ChosenRecord chosen_;
};

} // namespace corvane
