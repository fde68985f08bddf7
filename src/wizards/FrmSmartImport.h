#pragma once

#include "wizards/WizardParts.h"

namespace corvane {

// The "Storage Import Module" for smart keys: the second import step for a
// smart-key container, run once the picked drive is the one the file was
// protected with. ImportJob was filled by the first step.
class TFrmSmartImport : public TSmartKeyWizard {
    Q_OBJECT

public:
    explicit TFrmSmartImport(QWidget* owner);

    QPushButton* btnImport = nullptr;

protected:
    void FormShow() override;

private:
    void btnImportClick();
};

} // namespace corvane
