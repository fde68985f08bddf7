#pragma once

#include "wizards/ChosenRecord.h"
#include "wizards/WizardParts.h"

class QCheckBox;
class QLineEdit;

namespace corvane {

// The "Storage Export Module" for smart keys: copies the container chosen in
// the console to ExportLocation (and removes it with "Export and Delete") once
// the picked drive is the one it was protected with.
class TFrmSmartExport : public TSmartKeyWizard {
    Q_OBJECT

public:
    TFrmSmartExport(QWidget* owner, const ChosenRecord& chosen);

    [[nodiscard]] const ChosenRecord& Chosen() const { return chosen_; }

    QLabel* lblExportTo = nullptr;
    QLineEdit* edtExport = nullptr;
    QPushButton* btnBrowse = nullptr;
    QCheckBox* chkDelete = nullptr;
    QPushButton* btnExport = nullptr;

protected:
    void FormShow() override;

private:
    void btnBrowseClick();
    void btnExportClick();

    const ChosenRecord chosen_;
};

} // namespace corvane
