#pragma once

#include "wizards/WizardParts.h"

namespace corvane {

// The "Data Decryption Module" for smart keys: restores the container chosen
// in the console into DocumentsFolder once the picked drive is the one it was
// protected with.
class TFrmSmartUnlock : public TSmartKeyWizard {
    Q_OBJECT

public:
    explicit TFrmSmartUnlock(QWidget* owner);

    QPushButton* btnNext = nullptr;
    QPushButton* btnBrowse = nullptr;

protected:
    void FormShow() override;

private:
    void btnNextClick();
    void btnBrowseClick();
};

} // namespace corvane
