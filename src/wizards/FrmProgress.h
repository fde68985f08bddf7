#pragma once

#include "storage/EngineJobs.h"
#include "storage/EnumFolder.h"
#include "storage/StatusCodes.h"
#include "ui/BaseForm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class TCoreEngine;
class TLinkLabel;
class TUbuntuProgress;

// The operation an OperationKind text names; nothing for any other text.
[[nodiscard]] std::optional<Operation> OperationFromKind(std::string_view kind);

// Runs the engine of the current OperationKind once it is on screen (its
// first activation, or just after its first show where nothing activates
// it) and follows it: the status messages, the bar, the files that could not be
// protected. Its one button leaves it and closes the chain behind it.
class TFrmProgress : public TTBaseForm {
    Q_OBJECT

public:
    // A protect runs the protect job as it is now: the window takes its own
    // copy, so that nothing set while it runs changes what it packs.
    explicit TFrmProgress(QWidget* owner);
    ~TFrmProgress() override;

    QPushButton* btnCancel = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* lblStatus = nullptr;
    TLinkLabel* lblShowError = nullptr;
    QListWidget* lstFiles = nullptr;
    TUbuntuProgress* pBar = nullptr;

    // What the enumeration handed over to the protect engine.
    struct EnumerationHandover {
        std::shared_ptr<FileList> List = std::make_shared<FileList>();
        FolderStats Stats;
    };
    [[nodiscard]] const EnumerationHandover& Handover() const { return handover_; }

    // The handlers of the workers' events, run on the GUI thread.
    void EngineStatus(std::int32_t code);
    void EngineProgress(std::int32_t percent);
    void EngineErrorList(const std::vector<std::string>& files);
    void EnumerationDone(bool success, const FolderStats& stats, std::shared_ptr<FileList> list);

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;

private:
    struct EventSink;

    // The first call starts the worker; later ones do nothing.
    void StartOnce();
    void StartWorker();
    void StartProtectEngine();
    // An engine's status and progress reach the window through the sink.
    void ConnectEngine(TCoreEngine* engine);
    void btnCancelClick();
    void lblShowErrorClick();
    void lblShowErrorDblClick();
    void lblShowErrorMouseEnter();
    void lblShowErrorMouseLeave();

    // Shared with every worker the window started: the workers reach the
    // window only through it, and it forgets the window when it closes.
    std::shared_ptr<EventSink> sink_;
    bool started_ = false;
    ProtectJob protectJob_;
    EnumerationHandover handover_;
};

} // namespace corvane
