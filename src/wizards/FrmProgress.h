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

    // What a protect's listing found, once it is done.
    [[nodiscard]] const FolderStats& Listed() const { return listed_; }

    // The handlers of the workers' events, run on the GUI thread.
    void EngineStatus(std::int32_t code);
    void EngineProgress(std::int32_t percent);
    void EngineErrorList(const std::vector<std::string>& files);
    void EnumerationDone(const FolderStats& stats);

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;

private:
    struct EventSink;

    // lblStatus shows text, wrapped where needed; the bar tells assistive
    // technology the same.
    void ShowStatus(const QString& text);
    // The first call starts the worker; later ones do nothing.
    void StartOnce();
    void StartWorker();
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
    FolderStats listed_;
};

} // namespace corvane
