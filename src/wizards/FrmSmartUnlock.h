#pragma once

#include "wizards/ChosenRecord.h"
#include "wizards/WizardParts.h"

namespace corvane {

// The "Data Decryption Module" for smart keys: restores the container chosen
// in the console into DocumentsFolder once the picked drive is the one it was
// protected with.
class TFrmSmartUnlock : public TSmartKeyWizard {
    Q_OBJECT

public:
    TFrmSmartUnlock(QWidget* owner, const ChosenRecord& chosen);

    [[nodiscard]] const ChosenRecord& Chosen() const { return chosen_; }

    QPushButton* btnNext = nullptr;
    QPushButton* btnBrowse = nullptr;
    // Where the folder will be restored: the destination of the run.
    QLabel* lblDestination = nullptr;
    QLineEdit* edtDestination = nullptr;

protected:
    void FormShow() override;

private:
    void btnNextClick();
    void btnBrowseClick();

    const ChosenRecord chosen_;
};

} // namespace corvane
