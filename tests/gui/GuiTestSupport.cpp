#include "GuiTestSupport.h"

#include "shell/GuiDispatcher.h"
#include "storage/Worker.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"

#include <QApplication>
#include <memory>

namespace corvane::test {

std::vector<QString>& ModalFailures() {
    static std::vector<QString> failures;
    return failures;
}

void WhenModal(const std::function<bool(QWidget*)>& matches, const std::function<void(QWidget*)>& body, int timeoutMs) {
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    constexpr int kTick = 10;
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, waited, matches, body, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && matches(modal)) {
            timer->stop();
            timer->deleteLater();
            body(modal);
            return;
        }
        *waited += kTick;
        if (*waited >= timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ModalFailures().push_back(QStringLiteral("the expected modal window did not come"));
            while (QWidget* open = QApplication::activeModalWidget()) {
                open->close();
                if (QApplication::activeModalWidget() == open) {
                    break;
                }
            }
        }
    });
    timer->start(kTick);
}

void WhenModalNamed(const QString& objectName, const std::function<void(QWidget*)>& body, int timeoutMs) {
    WhenModal([objectName](QWidget* widget) { return widget->objectName() == objectName; }, body, timeoutMs);
}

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

void StandInWindow::FormClose() {
    if (CloseLog != nullptr) {
        CloseLog->push_back(objectName());
    }
    TTBaseForm::FormClose();
}

EngineGate::EngineGate(std::function<bool()> holdWhen) : holdWhen_(std::move(holdWhen)) {
    SetDispatcher([this](const std::function<void()>& call) {
        bool hold = false;
        DispatchToGuiThread([&] {
            call();
            std::lock_guard lock(mutex_);
            hold = !open_ && holdWhen_();
        });
        if (hold) {
            std::unique_lock lock(mutex_);
            holding_ = true;
            released_.wait(lock, [this] { return open_; });
            holding_ = false;
        }
    });
}

EngineGate::~EngineGate() {
    Release();
    WaitForEngines();
    InstallGuiDispatcher();
}

bool EngineGate::Holding() {
    std::lock_guard lock(mutex_);
    return holding_;
}

void EngineGate::Release() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    released_.notify_all();
}

Sandbox::Sandbox() {
    ResetSharedValues();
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
    ResetSharedValues();
}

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

void Sandbox::PrepareProtect(const std::string& folder) {
    const std::string source = std::filesystem::canonical(folder).string();
    SelectedFolder() = source;
    SelectedFolderName() = GetFolderName(source);
    NewStorageName() = NewGuidText() + ".cv";
    NewStoragePath() = data_ + "/" + NewStorageName();
    ProtectJob& job = CurrentProtectJob();
    job.SourceFolder = source;
    job.UserId = "gui-user";
    job.Password = "gui-password";
    job.RecoveryKey = std::string(NoRecoveryMarker);
    job.SmartKeyId = std::string(PasswordModeMarker);
    job.StoragePath = NewStoragePath();
    job.ProtectionKind = PROTECTION_PASSWORD;
    job.FolderName = SelectedFolderName();
    job.StorageFileName = NewStorageName();
    OperationKind() = "LOCK_MANAGER";
}

void Sandbox::PrepareUnprotect(std::int32_t record, const std::string& target) {
    const std::vector<IndexRecord> records = IndexRecords();
    if (record < 1 || static_cast<std::size_t>(record) > records.size()) {
        throw std::runtime_error("no such index record");
    }
    const IndexRecord& chosen = records[static_cast<std::size_t>(record) - 1];
    SelectedIndexRecord() = record;
    CurrentFolderName() = chosen.FolderName.Get();
    UnprotectJob& job = CurrentUnprotectJob();
    job.TargetFolder = target;
    job.UserId = "gui-user";
    job.Password = "gui-password";
    job.StoragePath = chosen.StoragePath.Get();
    job.ProtectionKind = chosen.ProtectionKind;
    job.SelectedIndexRecord = record;
    OperationKind() = "UNLOCK_MANAGER";
}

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

} // namespace corvane::test
