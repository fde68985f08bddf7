#include "shell/FrmMain.h"

#include "Version.h"
#include "access/FrmAuth.h"
#include "shell/FrmDropZone.h"
#include "shell/HotKey.h"
#include "shell/SettingsWatcher.h"
#include "shell/TrayCommands.h"
#include "storage/OperationChecks.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "system/Executable.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/MessageBox.h"
#include "ui/WindowChain.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmSmartLock.h"
#include "wizards/RememberedFolders.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

namespace corvane {

namespace {

// The tray picture drawn at the sizes trays ask for; a theme that carries
// its own under the installed name is preferred.
QIcon TrayIcon() {
    QIcon drawn;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        drawn.addPixmap(Artwork(QStringLiteral("tray"), QSize(size, size)));
    }
    return QIcon::fromTheme(QStringLiteral("corvane-tray"), drawn);
}

// A read of the settings that finds config.db locked gives way at once and
// is tried again, a few times, so that the tray never stands still.
constexpr int kFollowLockTimeoutMs = 100;
constexpr int kFollowReadTries = 10;

// Windows opened from the hidden main window come up in the middle of the
// screen, where it stands.
void CentreForChildren(QWidget* main) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        main->move(screen->availableGeometry().center() - QPoint(TTBaseForm::kWidth / 2, TTBaseForm::kHeight / 2));
    }
}

} // namespace

std::optional<std::string> CommandLineInformation(const std::string& firstArgument) {
    if (firstArgument == "--version") {
        return std::string("corvane " CORVANE_VERSION_TEXT "\n");
    }
    if (firstArgument == "--help") {
        return std::string("Usage: corvane [FOLDER | -cbunmejqzxlmkn64 | -blcfotfhi18 | --toggle-tray | --drop-zone\n"
                           "               | --console | --help | --version]\n"
                           "\n"
                           "  FOLDER             protect FOLDER: asks for a user ID, a password and, when\n"
                           "                     password recovery is on, a recovery key; then packs the\n"
                           "                     folder into an encrypted container and, as the settings\n"
                           "                     choose, leaves, deletes or overwrites and deletes it\n"
                           "  -cbunmejqzxlmkn64  stay in the notification area (tray mode)\n"
                           "  -blcfotfhi18       end every other running corvane of this user, then this one\n"
                           "  --toggle-tray      in stealth mode, show or hide the tray icon (the application\n"
                           "                     hotkey's action) of the corvane running in tray mode\n"
                           "  --drop-zone        in stealth mode, open or close its drop zone (the drop\n"
                           "                     target hotkey's action)\n"
                           "  --console          open its console login\n"
                           "  --help, --version  print this text or the version\n"
                           "\n"
                           "Without an argument the program ends at once. A folder whose name is one of\n"
                           "these options is given with its path, such as ./--help.\n"
                           "It uses the installation corvane-cli init made (corvane-cli init --help).\n");
    }
    return std::nullopt;
}

TFrmMain::TFrmMain(const std::vector<std::string>& arguments, const std::string& exePath, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Corvane"));

    // Created as the window description has them: disabled, no modifiers.
    DefHotKey = new THotKey(this);
    DefHotKey->setObjectName(QStringLiteral("DefHotKey"));
    DefHotKey->SetEnabled(false);
    DropKey = new THotKey(this);
    DropKey->setObjectName(QStringLiteral("DropKey"));
    DropKey->SetEnabled(false);
    DefHotKey->OnKeyPressed = [this](THotKey*) { DefHotKeyKeyPressed(); };
    DropKey->OnKeyPressed = [this](THotKey*) { DropKeyKeyPressed(); };
    CreateTray();

    FormCreate(arguments, exePath);
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::CreateTray() {
    trayApp = new QSystemTrayIcon(TrayIcon(), this);
    trayApp->setObjectName(QStringLiteral("trayApp"));
    trayApp->setToolTip(QStringLiteral("Corvane"));
    popTray = new QMenu(this);
    popTray->setObjectName(QStringLiteral("popTray"));
    mnuManage =
        popTray->addAction(QIcon(Artwork(QStringLiteral("logo"), QSize(16, 16))), QStringLiteral("Management Console"));
    mnuManage->setObjectName(QStringLiteral("mnuManage"));
    popTray->setDefaultAction(mnuManage);
    trayApp->setContextMenu(popTray);
    connect(mnuManage, &QAction::triggered, this, [this] { mnuManageClick(); });
    connect(trayApp, &QSystemTrayIcon::activated, this, &TFrmMain::trayAppActivated);
    // Shown only by tray start: the other run modes end without one.
}

void TFrmMain::ApplyHotKeySettings() {
    const TAppSettings& settings = CurrentSettings();
    DefHotKey->SetIsControlKey(settings.AppHotKeyCtrl);
    DefHotKey->SetIsAltKey(settings.AppHotKeyAlt);
    DefHotKey->SetKey(QString::fromStdString(settings.AppHotKeyName.Get()));
    DropKey->SetIsControlKey(settings.DropHotKeyCtrl);
    DropKey->SetIsAltKey(settings.DropHotKeyAlt);
    DropKey->SetKey(QString::fromStdString(settings.DropHotKeyName.Get()));
}

void TFrmMain::ApplyTrayMode() {
    if (CurrentSettings().StealthMode) {
        trayApp->hide();
        DefHotKey->SetEnabled(true);
        DropKey->SetEnabled(true);
    } else {
        trayApp->show();
    }
}

void TFrmMain::StealthApplied(bool stealth) {
    // A grab in force keeps its old combination until it is let go.
    DefHotKey->SetEnabled(false);
    DropKey->SetEnabled(false);
    ApplyHotKeySettings();
    DefHotKey->SetEnabled(stealth);
    DropKey->SetEnabled(stealth);
    if (stealth) {
        DefHotKeyKeyPressed();
        trayApp->hide();
    } else {
        trayApp->show();
    }
}

void TFrmMain::StoredSettingsChanged() {
    // An engine reads CurrentSettings() on its worker while its progress
    // window is open; the record changes only once that has closed.
    if (WindowRegistry(WindowKind::TFrmProgress).Open) {
        settingsWatcher_->Retry();
        return;
    }
    if (!RefreshCurrentSettings(kFollowLockTimeoutMs)) {
        // Locked by another process, or not whole: tried again, but a file
        // that stays unreadable is left until it changes again.
        if (++settingsReadFailures_ < kFollowReadTries) {
            settingsWatcher_->Retry();
        }
        return;
    }
    settingsReadFailures_ = 0;
    FollowStoredSettings();
}

void TFrmMain::FollowStoredSettings() {
    const TAppSettings& settings = CurrentSettings();
    const bool stealth = settings.StealthMode;
    // The hotkeys are enabled exactly in stealth mode, so they tell the mode
    // that was applied last.
    const bool stealthChanged = stealth != DefHotKey->Enabled();
    const bool keysChanged =
        DefHotKey->IsControlKey() != settings.AppHotKeyCtrl || DefHotKey->IsAltKey() != settings.AppHotKeyAlt ||
        DefHotKey->Key() != QString::fromStdString(settings.AppHotKeyName.Get()) ||
        DropKey->IsControlKey() != settings.DropHotKeyCtrl || DropKey->IsAltKey() != settings.DropHotKeyAlt ||
        DropKey->Key() != QString::fromStdString(settings.DropHotKeyName.Get());
    if (!stealthChanged && !keysChanged) {
        return;
    }
    // A grab in force keeps its old combination until it is let go.
    DefHotKey->SetEnabled(false);
    DropKey->SetEnabled(false);
    ApplyHotKeySettings();
    DefHotKey->SetEnabled(stealth);
    DropKey->SetEnabled(stealth);
    if (stealthChanged) {
        // The next press of the application hotkey shows the icon.
        trayShownByHotKey_ = false;
        trayApp->setVisible(!stealth);
    }
}

void TFrmMain::OpenConsoleLogin() {
    // One login at a time: a second request brings forward what is open.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    CentreForChildren(this);
    OpenChildWindow(this, [this](QWidget* owner) {
        auto* login = new TFrmAuth(owner);
        connect(login, &TFrmAuth::StealthApplied, this, &TFrmMain::StealthApplied);
        return login;
    });
}

void TFrmMain::DefHotKeyKeyPressed() {
    if (trayShownByHotKey_) {
        trayApp->hide();
        trayShownByHotKey_ = false;
        CloseAllWindows();
    } else {
        trayApp->show();
        trayShownByHotKey_ = true;
    }
}

void TFrmMain::DropKeyKeyPressed() {
    const WindowRegistryEntry& entry = WindowRegistry(WindowKind::TFrmDropZone);
    if (entry.Open) {
        if (entry.Handle) {
            entry.Handle->close();
        }
        return;
    }
    (new TFrmDropZone(this))->show();
}

void TFrmMain::trayAppActivated(QSystemTrayIcon::ActivationReason reason) {
    // A StatusNotifierItem host (xfce4-panel, KDE, GNOME's AppIndicator)
    // reports every primary click as Trigger, a double click as two of them;
    // an XEmbed tray reports Trigger and then DoubleClick. Each asks for the
    // one login.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) {
        return;
    }
    // Opened once the host's call has returned, so that its reply is not held
    // by the login's loop; the clicks that come before it opens are one.
    if (loginRequested_) {
        return;
    }
    loginRequested_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            loginRequested_ = false;
            trayAppDblClick();
        },
        Qt::QueuedConnection);
}

void TFrmMain::trayAppDblClick() {
    OpenConsoleLogin();
}

void TFrmMain::mnuManageClick() {
    OpenConsoleLogin();
}

void TFrmMain::FormCreate(const std::vector<std::string>& arguments, const std::string& exePath) {
    exePath_ = exePath.empty() ? ExecutablePath() : exePath;
    // The installation is found as corvane-cli finds it; --install-dir may
    // stand before the run mode.
    std::vector<std::string> args(arguments.begin() + std::min<std::size_t>(arguments.size(), 1), arguments.end());
    std::string installDir, error;
    const bool optionOk = TakeInstallDir(args, installDir, error);
    firstArgument_ = args.empty() ? std::string() : args.front();
    LocateInstallation(installDir, FolderWithSeparator(exePath_));

    // These two modes read nothing: they end without a window or message,
    // whatever state the installation is in.
    if (firstArgument_.empty()) {
        EndProgram(0);
        return;
    }
    if (firstArgument_ == kStopSwitch) {
        StopMode();
        return;
    }

    // The pass phrases of this installation come before anything that
    // decrypts, the settings first.
    if (!optionOk || !LoadInstallation(error)) {
        const QString text = QStringLiteral("Corvane cannot start.\r\r%1").arg(QString::fromStdString(error));
        std::cerr << "corvane: cannot start: " << error << '\n';
        ShowMessageBox(this, text, QStringLiteral("Corvane"), MessageIcon::Error);
        EndProgram(1);
        return;
    }

    std::memset(&CurrentSettings(), 0, sizeof(TAppSettings));
    const bool settingsRead = LoadSettings(CurrentSettings());
    if (!settingsRead) {
        std::memset(&CurrentSettings(), 0, sizeof(TAppSettings));
        std::cerr << "corvane: cannot read the settings in " << ConfigDatabasePath() << '\n';
    }
    ApplyHotKeySettings();

    DocumentsFolder() = UserDocumentsFolder();

    if (firstArgument_ == kTraySwitch) {
        TrayStart(settingsRead);
    } else {
        DirectProtect();
    }
}

void TFrmMain::TrayStart(bool settingsRead) {
    if (!settingsRead) {
        ShowMessageBox(this, QStringLiteral("Invalid Config File! Re-Install Application"), QStringLiteral("Corvane"),
                       MessageIcon::Error);
        EndProgram(1);
        return;
    }
    ApplyTrayMode();
    settingsWatcher_ = new TSettingsWatcher(
        QFile::decodeName(QByteArray::fromStdString(ConfigDatabasePath())), [this] { StoredSettingsChanged(); }, this);
    std::string busError;
    const bool published = (new TTrayCommands(this))->Publish(busError);
    if (!published) {
        std::cerr << "corvane: " << busError << "; corvane --toggle-tray, --drop-zone and --console will not reach "
                  << "this instance\n";
    }
    if (!CurrentSettings().StealthMode && !QSystemTrayIcon::isSystemTrayAvailable()) {
        // The program stays: a tray that starts later shows the icon.
        std::cerr << "corvane: no notification area is running, so the tray icon cannot be shown yet; "
                  << (published ? "\"corvane --console\" opens the console login\n"
                                : "start one to reach the console login\n");
    }
}

void TFrmMain::DirectProtect() {
    ProtectTarget target;
    const Refusal refusal =
        PrepareProtect(UnquotePath(firstArgument_), CurrentSettings(), FinalLink::ResolveAndShow, target);
    switch (refusal.Reason) {
    case RefusalReason::None:
        break;
    // A missing folder ends the program without a message.
    case RefusalReason::Missing:
    case RefusalReason::Link:
    case RefusalReason::NotAFolder:
        std::cerr << "corvane: " << refusal.Message << '\n';
        EndProgram(1);
        return;
    default:
        ShowMessageBox(this, QString::fromStdString(refusal.Message), QString::fromStdString(refusal.Caption),
                       refusal.ErrorIcon ? MessageIcon::Error : MessageIcon::Information);
        EndProgram(1);
        return;
    }
    const std::string& folder = target.Folder;
    CentreForChildren(this);
    // The administrator chose smart keys; a password is no way around that.
    if (CurrentSettings().SmartProtection) {
        OpenChildWindow<TFrmSmartLock>(this, folder);
    } else {
        OpenChildWindow<TFrmLock>(this, folder);
    }
    EndProgram(0);
}

void TFrmMain::StopMode() {
    // The program ends whatever this reports.
    (void)TerminateOtherInstances("corvane");
    EndProgram(0);
}

void TFrmMain::EndProgram(int exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
}

} // namespace corvane
