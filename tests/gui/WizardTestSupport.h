#pragma once

// What the unprotect, export and import window tests share: containers made
// with chosen credentials, the console's choice of a record, a progress window
// run to its end, and the job as the progress window received it.

#include "GuiTestSupport.h"
#include "store/ConfigDatabase.h"
#include "ui/GuiDispatcher.h"
#include "ui/WindowChain.h"
#include "wizards/ChosenRecord.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmProgress.h"
#include "wizards/RememberedFolders.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace corvane::test {

// How long a test lets an engine take; a limit, not a wait.
inline constexpr int kEngineLimitMs = 20000;

// Everything under root as relative path -> content ("/" for a folder).
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> items;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        items[item.path().lexically_relative(root).string()] = item.is_directory() ? "/" : ReadFile(item.path());
    }
    return items;
}

// Protects folder with these credentials through the progress window, as the
// protect wizard would (which would refuse so short a user ID: the container
// format does not); the message the run ended with.
// adjust may change the job further.
inline QString ProtectFolder(Sandbox& sandbox, const std::string& folder, const std::string& userId,
                             const std::string& password, const std::function<void(ProtectJob&)>& adjust = {}) {
    ProtectJob job = sandbox.PrepareProtect(folder);
    job.UserId = userId;
    job.Password = password;
    if (adjust) {
        adjust(job);
    }
    TFrmProgress window(nullptr, job);
    window.show();
    const bool ended =
        QTest::qWaitFor([&] { return window.btnCancel->text() == QStringLiteral("Done"); }, kEngineLimitMs);
    WaitForEngines();
    const QString status = ended ? window.lblStatus->text() : QStringLiteral("no end");
    window.btnCancel->click();
    return status;
}

// What the console hands a wizard it opens for index record number.
inline bool ChooseRecord(const Sandbox& sandbox, std::int32_t number, ChosenRecord& chosen) {
    const std::vector<IndexRecord> records = sandbox.IndexRecords();
    if (number < 1 || static_cast<std::size_t>(number) > records.size()) {
        return false;
    }
    chosen.Record = records[static_cast<std::size_t>(number) - 1];
    chosen.Number = number;
    return true;
}

// Runs the next progress window to its end and presses Done, keeping the
// message it ended with and the job it was handed as it was when it
// appeared, before its engine took the credentials.
struct ProgressRun {
    QString Status;
    bool Came = false;
    UnprotectJob Unprotect;
    ExportJob Export;
    ImportJob Import;
    std::optional<Operation> Kind;

    ProgressRun() : watcher_(new ShowWatcher(this)) {
        qApp->installEventFilter(watcher_);
        WhenModal<TFrmProgress>([this](TFrmProgress* window) {
            delete watcher_.data();
            Came = true;
            const bool ended = QTest::qWaitFor([window] { return window->btnCancel->text() == QStringLiteral("Done"); },
                                               kEngineLimitMs);
            WaitForEngines();
            Status = ended ? window->lblStatus->text() : QStringLiteral("no end");
            QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        });
    }
    ~ProgressRun() { delete watcher_.data(); }
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;

private:
    class ShowWatcher : public QObject {
    public:
        explicit ShowWatcher(ProgressRun* run) : run_(run) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (auto* window = qobject_cast<TFrmProgress*>(watched); event->type() == QEvent::Show && window) {
                const OperationRequest& request = window->Request();
                run_->Kind = KindOf(request);
                if (const auto* job = std::get_if<UnprotectJob>(&request)) {
                    run_->Unprotect = *job;
                } else if (const auto* job = std::get_if<ExportJob>(&request)) {
                    run_->Export = *job;
                } else if (const auto* job = std::get_if<ImportJob>(&request)) {
                    run_->Import = *job;
                }
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        ProgressRun* run_;
    };
    QPointer<ShowWatcher> watcher_;
};

// Notes every Window shown while alive and rejects it at once, for the
// tests of what must not open; a window it let stay would hold the test.
template <typename Window> class Unexpected : public QObject {
public:
    Unexpected() { qApp->installEventFilter(this); }
    ~Unexpected() override { qApp->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* window = qobject_cast<Window*>(watched)) {
                ++Shown;
                QTimer::singleShot(0, window, [window] { window->reject(); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The console behind a wizard: shown, so that the chain can close it.
struct Console {
    StandInWindow Window{nullptr, WindowKind::TFrmDataManager, QStringLiteral("console")};
    Console() { Window.show(); }
};

// Types credentials into an open protect wizard and presses Next; the
// progress window runs to its end and Done is pressed. Its final message.
inline QString ProtectThroughTheWizard(TFrmLock* lock) {
    for (const auto& [edit, text] : {std::pair{lock->edtUser, "alice"}, std::pair{lock->edtPassword, "secret"},
                                     std::pair{lock->edtConfirm, "secret"}}) {
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    QString status = QStringLiteral("no progress window");
    WhenModal<TFrmProgress>([&](TFrmProgress* progress) {
        const bool ended =
            QTest::qWaitFor([&] { return progress->btnCancel->text() == QStringLiteral("Done"); }, kEngineLimitMs);
        WaitForEngines();
        status = ended ? progress->lblStatus->text() : QStringLiteral("no end");
        QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(lock->btnNext, Qt::LeftButton);
    return status;
}

// Types text into edit as a person would, so that its change handler runs.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(edit, text);
    }
}

// The texts of the message boxes shown, in order.
inline std::vector<QString> Texts(const MessageBoxRecorder& boxes) {
    std::vector<QString> texts;
    for (const MessageBoxRequest& request : boxes.Requests) {
        texts.push_back(request.Text);
    }
    return texts;
}

// Tab from the focused control through count controls; their object names.
inline std::vector<QString> TabWalk(QWidget* window, int count) {
    std::vector<QString> names;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        return names;
    }
    for (int i = 0; i < count; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : window, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        names.push_back(focused != nullptr ? focused->objectName() : QString());
    }
    return names;
}

} // namespace corvane::test
