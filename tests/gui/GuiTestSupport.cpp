/*
 * Helpers that let the window tests answer modal windows from timers and set up a temporary
 * installation. WhenModal polls for the active modal window, runs a test's body inside that
 * window's own loop, and arms WatchClosing so that a window which stays open is rejected. Every
 * missed or stuck window lands in the shared ModalFailures list. GuiTestFixture::Begin clears that
 * list and End requires it to be empty. Sandbox writes encrypted settings and folders into a
 * TempDir and builds protect and unprotect jobs from the settings it loaded.
 */
#include "GuiTestSupport.h"

#include "storage/Worker.h"
#include "system/Path.h"
#include "store/Settings.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "ui/GuiDispatcher.h"
#include "wizards/RememberedFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <memory>

namespace corvane::test {

// A function-local static, so every test file shares one list made on first use; Begin clears it
// and End compares it with an empty list, so a failure recorded during a test fails that test's
// cleanup.
std::vector<QString>& ModalFailures() {
    static std::vector<QString> failures;
    return failures;
}

namespace {

// The class name, followed by the object name when one is set: a QMessageBox named box gives
// "QMessageBox box".
QString Describe(const QWidget* window) {
    const QString name = window->objectName();
    return QString::fromLatin1(window->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" ") + name);
}

// Rejects the modal windows from the top down until target is gone, or all
// of them when target is null; each modal loop ends once control returns to
// it.
void RejectModalWindows(QWidget* targetWindow) {
    // A QPointer turns null if rejecting a window above target deletes target too, so the loop can
    // stop instead of touching a dead widget.
    const QPointer<QWidget> target(targetWindow);
    const bool all = targetWindow == nullptr;
    // activeModalWidget is the topmost modal window, so each pass removes the window on top before
    // looking at the one below.
    while (QWidget* open = QApplication::activeModalWidget()) {
        if (!all && (target.isNull() || !target->isVisible())) {
            return;
        }
        // A QDialog's reject ends its exec with Rejected; any other modal widget only gets a close
        // request.
        if (auto* dialog = qobject_cast<QDialog*>(open)) {
            dialog->reject();
        } else {
            open->close();
        }
        if (open->isVisible()) {
            open->hide(); // it refused to close; its loop must end all the same
        }
        // If the same window is still the active modal one after reject, close and hide, another
        // pass would only repeat the same steps, so the loop gives up.
        if (QApplication::activeModalWidget() == open) {
            return;
        }
    }
}

// Warned at once so the log shows when it happened, and kept so that GuiTestFixture::End fails the
// test.
void RecordModalFailure(const QString& failure) {
    qWarning("%s", qPrintable(failure));
    ModalFailures().push_back(failure);
}

// Fails the test and rejects window if it is still open after limitMs.
void WatchClosing(QWidget* window, int limitMs) {
    // Parented to qApp rather than to the window, so it survives the window; it is deleted on
    // timeout, or earlier when the window is destroyed or the dialog finishes.
    auto* watchdog = new QTimer(qApp);
    watchdog->setSingleShot(true);
    const QPointer<QWidget> target(window);
    // Taken now, because by the time the timer fires the window may be gone and could no longer be
    // described.
    const QString description = Describe(window);
    // Destroying the window or finishing the dialog disarms the watchdog; a plain widget that only
    // hides keeps it until timeout, where the visibility check returns quietly.
    QObject::connect(window, &QObject::destroyed, watchdog, &QObject::deleteLater);
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        QObject::connect(dialog, &QDialog::finished, watchdog, &QObject::deleteLater);
    }
    QObject::connect(watchdog, &QTimer::timeout, qApp, [watchdog, target, description, limitMs] {
        watchdog->deleteLater();
        // Hidden or destroyed means the window closed in time, so nothing is recorded.
        if (target.isNull() || !target->isVisible()) {
            return;
        }
        RecordModalFailure(QStringLiteral("the modal window %1 was still open after %2 ms; rejected it")
                               .arg(description)
                               .arg(limitMs));
        // Rejects from the top down until target is gone, which also closes anything the body left
        // open above it.
        RejectModalWindows(target.data());
    });
    watchdog->start(limitMs);
}

} // namespace

// The timer lives on qApp and fires in whichever event loop runs, including the modal window's own
// exec loop, so body runs inside that loop. The QElapsedTimer is copied into the lambda already
// started, so the come limit counts from scheduling. With the default 10000 ms and a 10 ms tick,
// about a thousand polls are made before giving up.
void WhenModal(const std::function<bool(QWidget*)>& matches, const std::function<void(QWidget*)>& body, int comeLimitMs,
               int closeLimitMs) {
    auto* timer = new QTimer(qApp);
    QElapsedTimer waited;
    waited.start();
    constexpr int kTick = 10;
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, waited, matches, body, comeLimitMs, closeLimitMs] {
        QWidget* modal = QApplication::activeModalWidget();
        // Only a visible active modal window is tested, and only the first one that matches;
        // windows that do not match are left alone.
        if (modal != nullptr && modal->isVisible() && matches(modal)) {
            // Stopped before body runs, so nested event loops inside body cannot fire this slot
            // again and run body a second time.
            timer->stop();
            timer->deleteLater();
            // Armed before body, so closeLimitMs counts from the moment body starts.
            WatchClosing(modal, closeLimitMs);
            body(modal);
            return;
        }
        if (waited.hasExpired(comeLimitMs)) {
            timer->stop();
            timer->deleteLater();
            RecordModalFailure(QStringLiteral("the expected modal window did not come within %1 ms").arg(comeLimitMs));
            // No particular target is known here, so every modal window is rejected and the test's
            // blocked call can return.
            RejectModalWindows(nullptr);
        }
    });
    timer->start(kTick);
}

void WhenModalNamed(const QString& objectName, const std::function<void(QWidget*)>& body, int comeLimitMs,
                    int closeLimitMs) {
    // objectName is copied into the predicate, so the caller's string need not outlive the wait.
    WhenModal([objectName](QWidget* widget) { return widget->objectName() == objectName; }, body, comeLimitMs,
              closeLimitMs);
}

bool SelectInFileDialog(QFileDialog* dialog, const QString& path, int limitMs) {
    const QString name = QFileInfo(path).fileName();
    // Typed into the name field as a person would: selectFile leaves a focused
    // field alone and then selects nothing until the dialog has listed the
    // folder, and an accept without a selection does nothing at all.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // qWaitFor processes events between calls, so the dialog can list its folder. The field is
    // rewritten only when its text differs. Only a selection of exactly path, and nothing else,
    // ends the wait.
    return QTest::qWaitFor(
        [&] {
            if (field == nullptr) {
                dialog->selectFile(name);
            } else if (field->text() != name) {
                field->setText(name);
            }
            return dialog->selectedFiles() == QStringList{path};
        },
        limitMs);
}

// The Back and Cancel buttons leave through the base class's own LeaveByBack and LeaveByCancel;
// the Next button only calls OnOpen, and does nothing while OnOpen is empty.
StandInWindow::StandInWindow(QWidget* owner, WindowKind kind, const QString& name) : TTBaseForm(owner, kind) {
    setObjectName(name);
    QPushButton* back = AddButton(QStringLiteral("btnBack"), QStringLiteral("Back"), 296, true);
    QPushButton* cancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), 392, true);
    QPushButton* open = AddButton(QStringLiteral("btnOpen"), QStringLiteral("Next"), 488);
    connect(back, &QPushButton::clicked, this, [this] { LeaveByBack(); });
    connect(cancel, &QPushButton::clicked, this, [this] { LeaveByCancel(); });
    connect(open, &QPushButton::clicked, this, [this] {
        if (OnOpen) {
            OnOpen(this);
        }
    });
}

// The name is appended before the base close runs, so the log shows the order in which windows of
// a chain close.
void StandInWindow::FormClose() {
    if (CloseLog != nullptr) {
        CloseLog->push_back(objectName());
    }
    TTBaseForm::FormClose();
}

// Each call a worker hands over runs on the GUI thread. Right after it, and under mutex_,
// holdWhen_ decides whether that worker stops. Once open_ is true, holdWhen_ is no longer asked.
EngineGate::EngineGate(std::function<bool()> holdWhen) : holdWhen_(std::move(holdWhen)) {
    SetDispatcher([this](const std::function<void()>& call) {
        bool hold = false;
        DispatchToGuiThread([&] {
            call();
            std::lock_guard lock(mutex_);
            hold = !open_ && holdWhen_();
        });
        // The predicate wait returns at once if Release has already run, and it ignores spurious
        // wakeups; holding_ brackets the wait so that Holding can see it.
        if (hold) {
            std::unique_lock lock(mutex_);
            holding_ = true;
            released_.wait(lock, [this] { return open_; });
            holding_ = false;
        }
    });
}

// Release comes first because WaitForEngines would never return while a worker sits at the gate;
// then the program's own dispatcher is put back.
EngineGate::~EngineGate() {
    Release();
    WaitForEngines();
    InstallGuiDispatcher();
}

bool EngineGate::Holding() {
    std::lock_guard lock(mutex_);
    return holding_;
}

// open_ is set under the lock so a worker cannot miss it between its check and its wait; it stays
// true, so this gate never holds again.
void EngineGate::Release() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    released_.notify_all();
}

void ForgetRememberedFolders() {
    DocumentsFolder().clear();
    ExportLocation().clear();
}

// Order matters: the remembered folders are cleared and the installation, folders and program
// folder are set before the encrypted settings are written. The same settings then become
// CurrentSettings, so the settings in memory match the config database. A failed encryption throws
// instead of leaving an unreadable config.
Sandbox::Sandbox() {
    ForgetRememberedFolders();
    SetCurrentInstallation(TestInstallation());
    program_ = dir_ / "program";
    data_ = dir_ / "data";
    std::filesystem::create_directories(program_);
    std::filesystem::create_directories(data_);
    SetProgramFolder(program_ + "/");
    TAppSettings settings{};
    settings.DataLocation.Set(data_);
    settings.AfterProtectAction = 1;
    EncryptedSettings encrypted;
    if (!EncryptSettings(settings, TestInstallation().SettingsPassPhrase, encrypted)) {
        throw std::runtime_error("cannot encrypt the test settings");
    }
    WriteFile(ConfigDatabasePath(), std::string(encrypted.begin(), encrypted.end()));
    CurrentSettings() = settings;
}

Sandbox::~Sandbox() {
    CurrentSettings() = TAppSettings{};
    SetProgramFolder("");
    SetCurrentInstallation({});
    ForgetRememberedFolders();
}

// File i goes into root when i % 3 is 0, and into sub1 or sub2 otherwise; with 12 files, files 0,
// 3, 6 and 9 sit in root. Byte b is 'a' + (b*7 + i) % 26, so file 1 begins "bipw" and files
// differ. An empty folder is always added, even when files is 0.
std::string Sandbox::MakeFolder(const std::string& name, int files, std::size_t bytesEach) {
    const std::filesystem::path root = dir_ / name;
    for (int i = 0; i < files; ++i) {
        const std::filesystem::path sub = root / (i % 3 == 0 ? "" : "sub" + std::to_string(i % 3));
        std::string content(bytesEach, '\0');
        for (std::size_t b = 0; b < bytesEach; ++b) {
            content[b] = static_cast<char>('a' + (b * 7 + static_cast<std::size_t>(i)) % 26);
        }
        WriteFile(sub / ("file" + std::to_string(i) + ".txt"), content);
    }
    std::filesystem::create_directories(root / "empty");
    return root.string();
}

ProtectJob Sandbox::PrepareProtect(const std::string& folder) const {
    // canonical throws for a folder that does not exist, so a protect job is only made for a real
    // source.
    const std::string source = std::filesystem::canonical(folder).string();
    ProtectJob job;
    job.SourceFolder = source;
    job.UserId = "gui-user";
    job.Password = "gui-password";
    job.RecoveryKey = std::string(NoRecoveryMarker);
    job.SmartKeyId = std::string(PasswordModeMarker);
    // A fresh GUID name for each job, so two jobs never share a container.
    job.StorageFileName = NewGuidText() + ".cv";
    job.StoragePath = data_ + "/" + job.StorageFileName;
    job.ProtectionKind = PROTECTION_PASSWORD;
    job.FolderName = GetFolderName(source);
    const Settings settings(CurrentSettings());
    job.DataLocation = settings.DataLocation;
    job.AfterProtectAction = settings.AfterProtectAction;
    return job;
}

// record counts from 1: record 1 is records[0], and 0, a negative number or one past the count
// throws.
UnprotectJob Sandbox::PrepareUnprotect(std::int32_t record, const std::string& target) const {
    const std::vector<IndexRecord> records = IndexRecords();
    if (record < 1 || static_cast<std::size_t>(record) > records.size()) {
        throw std::runtime_error("no such index record");
    }
    const IndexRecord& chosen = records[static_cast<std::size_t>(record) - 1];
    UnprotectJob job;
    job.TargetFolder = target;
    job.UserId = "gui-user";
    job.Password = "gui-password";
    job.StoragePath = chosen.StoragePath.Get();
    job.ProtectionKind = chosen.ProtectionKind;
    job.SelectedIndexRecord = record;
    return job;
}

// Empty when the database cannot be opened for reading; any record that fails to read is left out.
std::vector<IndexRecord> Sandbox::IndexRecords() const {
    std::vector<IndexRecord> records;
    TConfigDatabase database;
    if (!database.Open(TConfigDatabase::Access::Read)) {
        return records;
    }
    for (std::int64_t i = 1; i <= database.RecordCount(); ++i) {
        IndexRecord record{};
        if (database.ReadRecord(i, record)) {
            records.push_back(record);
        }
    }
    return records;
}

GuiTestFixture::GuiTestFixture() = default;
GuiTestFixture::~GuiTestFixture() = default;

// Every registry entry is reset to its default value, so a window left over from an earlier test
// cannot be found; a Sandbox is made only on request.
void GuiTestFixture::Begin(bool withInstallation) {
    ModalFailures().clear();
    ForgetRememberedFolders();
    for (WindowRegistryEntry& entry : WindowRegistry()) {
        entry = {};
    }
    if (withInstallation) {
        sandbox_ = std::make_unique<Sandbox>();
    }
}

// Engines end before the sandbox folder is deleted under them, and failures recorded while they
// end still count. QCOMPARE returns from End on a mismatch, so it comes after the cleanup it would
// otherwise skip.
void GuiTestFixture::End() {
    WaitForEngines();
    sandbox_.reset();
    QCOMPARE(ModalFailures(), std::vector<QString>());
}

} // namespace corvane::test
