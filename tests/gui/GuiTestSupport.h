#pragma once

// What the window tests share: answering message boxes and dialogs in place
// of a person, recording the shell's open calls, driving modal windows from
// inside their loops, and a complete installation in a temporary folder.

#include "TestSupport.h"
#include "storage/ContainerFormat.h"
#include "storage/EngineJobs.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/ProgramPaths.h"
#include "ui/BaseForm.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// Answers every message box while alive: the queued answers in order, then
// the first button of each box. Every request is kept.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        SetMessageBoxHandler([this](const MessageBoxRequest& request) {
            Requests.push_back(request);
            if (!Answers.empty()) {
                const QMessageBox::StandardButton answer = Answers.front();
                Answers.pop_front();
                return answer;
            }
            for (int bit = 0; bit < 32; ++bit) {
                const auto button = static_cast<QMessageBox::StandardButton>(1u << bit);
                if (request.Buttons.testFlag(button)) {
                    return button;
                }
            }
            return QMessageBox::NoButton;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHandler(nullptr); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::deque<QMessageBox::StandardButton> Answers;
    std::vector<MessageBoxRequest> Requests;
};

// Picks the queued paths in the folder and file dialogs while alive; an
// empty queue cancels.
class BrowseRecorder {
public:
    struct Call {
        BrowseKind Kind;
        QWidget* Owner;
        QString Title;
    };
    BrowseRecorder() {
        SetBrowseHandler([this](BrowseKind kind, QWidget* owner, const QString& title) {
            Calls.push_back({kind, owner, title});
            if (Answers.empty()) {
                return std::string();
            }
            std::string answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
    }
    ~BrowseRecorder() { SetBrowseHandler(nullptr); }
    BrowseRecorder(const BrowseRecorder&) = delete;
    BrowseRecorder& operator=(const BrowseRecorder&) = delete;

    std::deque<std::string> Answers;
    std::vector<Call> Calls;
};

// Keeps what would have been opened by the desktop while alive.
class ShellOpenRecorder {
public:
    ShellOpenRecorder() {
        SetShellOpenHandler([this](const std::string& target) { Opened.push_back(target); });
    }
    ~ShellOpenRecorder() { SetShellOpenHandler(nullptr); }
    ShellOpenRecorder(const ShellOpenRecorder&) = delete;
    ShellOpenRecorder& operator=(const ShellOpenRecorder&) = delete;

    std::vector<std::string> Opened;
};

// How long a modal window may take to come, and to close once its body has
// started. Both are limits, never waits: a test goes on as soon as the window
// is there or gone.
inline constexpr int kModalComeLimitMs = 10000;
inline constexpr int kModalCloseLimitMs = 20000;

// Runs body inside the modal loop of the next modal window that matches, as
// soon as it is the active modal window. A test schedules this before the
// action that opens the window. When no such window comes within comeLimitMs,
// or the window is still open closeLimitMs after its body started (whatever
// the body left open above it included), the failure is kept in
// ModalFailures() and the windows are rejected, so that the test ends and
// reports it instead of hanging.
void WhenModal(const std::function<bool(QWidget*)>& matches, const std::function<void(QWidget*)>& body,
               int comeLimitMs = kModalComeLimitMs, int closeLimitMs = kModalCloseLimitMs);

template <typename Window>
void WhenModal(const std::function<void(Window*)>& body, int comeLimitMs = kModalComeLimitMs,
               int closeLimitMs = kModalCloseLimitMs) {
    WhenModal([](QWidget* widget) { return qobject_cast<Window*>(widget) != nullptr; },
              [body](QWidget* widget) { body(qobject_cast<Window*>(widget)); }, comeLimitMs, closeLimitMs);
}

// The same for the window with this object name.
void WhenModalNamed(const QString& objectName, const std::function<void(QWidget*)>& body,
                    int comeLimitMs = kModalComeLimitMs, int closeLimitMs = kModalCloseLimitMs);

std::vector<QString>& ModalFailures();

// Picks path in a file dialog that shows its folder, as a person typing its
// name would: true once the dialog reports path as its one selection, false
// when it does not within the limit.
bool SelectInFileDialog(QFileDialog* dialog, const QString& path, int limitMs = 10000);

// Clicks a child button found by its object name; fails the test if missing.
template <typename Parent> bool ClickButton(Parent* parent, const QString& name) {
    auto* button = parent->template findChild<QPushButton*>(name);
    if (button == nullptr) {
        ModalFailures().push_back(QStringLiteral("no button ") + name);
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// A window of the chain for the tests of the chain itself: its Back and
// Cancel buttons follow the rule every wizard follows, and its Open button
// opens the child that OnOpen makes.
class StandInWindow : public TTBaseForm {
    Q_OBJECT

public:
    StandInWindow(QWidget* owner, WindowKind kind, const QString& name);

    std::function<void(StandInWindow* self)> OnOpen;
    std::vector<QString>* CloseLog = nullptr;

protected:
    void FormClose() override;
};

// Holds a worker still at a chosen moment, so that a test can act while an
// engine is known to be in the middle of its run. It wraps the program's own
// GUI dispatcher: after each handed-over call, holdWhen is asked on the GUI
// thread, and once it says true the worker that made the call waits until
// Release. Gone, it releases and waits for every worker to end.
class EngineGate {
public:
    explicit EngineGate(std::function<bool()> holdWhen);
    ~EngineGate();
    EngineGate(const EngineGate&) = delete;
    EngineGate& operator=(const EngineGate&) = delete;

    // A worker waits at the gate now.
    [[nodiscard]] bool Holding();
    void Release();

private:
    std::function<bool()> holdWhen_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    bool holding_ = false;
};

// The destinations the wizards remember for the run, back to none.
void ForgetRememberedFolders();

// A complete installation in a temporary folder: the program folder with its
// config.db, the data location, and room for folders to protect and restore.
// The loaded installation, settings and remembered folders are reset on the
// way out.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    [[nodiscard]] std::string ProgramFolderPath() const { return program_; }
    [[nodiscard]] std::string DataLocation() const { return data_; }
    [[nodiscard]] std::string Path(const std::string& name) const { return dir_ / name; }

    // A folder of a few files and subfolders under name; returns its path.
    std::string MakeFolder(const std::string& name, int files = 12, std::size_t bytesEach = 4096);

    // The protect job as the protect wizard makes it, for folder.
    [[nodiscard]] ProtectJob PrepareProtect(const std::string& folder) const;
    // The unprotect job as the unprotect wizard makes it, for index record
    // number record, restoring into target.
    [[nodiscard]] UnprotectJob PrepareUnprotect(std::int32_t record, const std::string& target) const;

    [[nodiscard]] std::vector<IndexRecord> IndexRecords() const;

private:
    TempDir dir_;
    std::string program_;
    std::string data_;
};

// What every window suite does around each test, called from its init() and
// cleanup(). Begin: no modal failure kept from an earlier test, no
// remembered destination, an empty window registry and, when asked for, a
// complete installation. End: every engine has ended, the installation is
// gone, and no modal window failed.
class GuiTestFixture {
public:
    GuiTestFixture();
    ~GuiTestFixture();
    GuiTestFixture(const GuiTestFixture&) = delete;
    GuiTestFixture& operator=(const GuiTestFixture&) = delete;

    void Begin(bool withInstallation = false);
    void End();
    // The installation Begin made.
    [[nodiscard]] Sandbox& Installation() { return *sandbox_; }

private:
    std::unique_ptr<Sandbox> sandbox_;
};

} // namespace corvane::test
