#pragma once

#include "wizards/WizardParts.h"

#include <string>

namespace corvane {

// The "Data Encryption Module" for smart keys: protects the folder it was opened
// for with the drive picked in the list as the key. Opened instead of the
// password protect wizard when smart protection is on.
class TFrmSmartLock : public TSmartKeyWizard {
    Q_OBJECT

public:
    // folder: canonical, its bytes as the file system names it. It stays the
    // window's folder whatever is chosen elsewhere while it is open.
    TFrmSmartLock(QWidget* owner, std::string folder);

    [[nodiscard]] const std::string& Folder() const { return folder_; }

    QPushButton* btnNext = nullptr;

    // The container name in the data location of the last accepted Lock.
    [[nodiscard]] const std::string& NewStorageName() const { return newStorageName_; }

protected:
    void FormShow() override;

private:
    void btnNextClick();

    const std::string folder_;
    std::string newStorageName_;
};

} // namespace corvane
