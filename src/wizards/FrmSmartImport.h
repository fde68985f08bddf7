#pragma once

#include "storage/EngineJobs.h"
#include "wizards/WizardParts.h"

namespace corvane {

// The "Storage Import Module" for smart keys: the second import step for a
// smart-key container, run once the picked drive is the one the file was
// protected with.
class TFrmSmartImport : public TSmartKeyWizard {
    Q_OBJECT

public:
    // job: the import the first step made from the chosen file's header.
    TFrmSmartImport(QWidget* owner, ImportJob job);

    [[nodiscard]] const ImportJob& Job() const { return job_; }

    QPushButton* btnImport = nullptr;

protected:
    void FormShow() override;

private:
    void btnImportClick();

    const ImportJob job_;
};

} // namespace corvane
