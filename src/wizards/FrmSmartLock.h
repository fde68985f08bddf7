#pragma once

#include "wizards/WizardParts.h"

namespace corvane {

// The "Data Encryption Module" for smart keys: protects SelectedFolder with the
// drive picked in the list as the key. Opened instead of the password protect
// wizard when smart protection is on.
class TFrmSmartLock : public TSmartKeyWizard {
    Q_OBJECT

public:
    explicit TFrmSmartLock(QWidget* owner);

    QPushButton* btnNext = nullptr;

protected:
    void FormShow() override;

private:
    void btnNextClick();
};

} // namespace corvane
