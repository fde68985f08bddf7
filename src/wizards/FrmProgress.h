#pragma once

#include "storage/EngineJobs.h"
#include "storage/EnumFolder.h"
#include "storage/StatusCodes.h"
#include "ui/BaseForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class TCoreEngine;
class TLinkLabel;
class TUbuntuProgress;

// Runs the operation it was handed once it is on screen (its first
// activation, or just after its first show where nothing activates it) and
// follows it: the status messages, the bar, the files that could not be
// protected. Its one button leaves it and closes the chain behind it.
class TFrmProgress : public TTBaseForm {
    Q_OBJECT

public:
    // The window runs its own copy of request; the credentials in the copy
    // are wiped once the engine holds its own. folderName: the name of the
    // folder an unprotect restores, opened in the file manager when the user
    // leaves by the button.
    TFrmProgress(QWidget* owner, OperationRequest request, std::string folderName = {});

    // What the window runs, its credentials gone once the engine has started.
    [[nodiscard]] const OperationRequest& Request() const { return request_; }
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
    OperationRequest request_;
    const std::string folderName_;
    EnumerationHandover handover_;
};

} // namespace corvane
