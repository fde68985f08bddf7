#include "shell/FrmMain.h"

#include "Version.h"
#include "shell/HotKey.h"
#include "shell/MessageBox.h"
#include "shell/SharedValues.h"
#include "shell/WindowChain.h"
#include "storage/OperationChecks.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "system/Executable.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmSmartLock.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>
#include <iostream>
#include <vector>

namespace corvane {

std::optional<std::string> CommandLineInformation(const std::string& firstArgument) {
    if (firstArgument == "--version") {
        return std::string("corvane " CORVANE_VERSION_TEXT "\n");
    }
    if (firstArgument == "--help") {
        return std::string("Usage: corvane [FOLDER | -cbunmejqzxlmkn64 | -blcfotfhi18 | --help | --version]\n"
                           "\n"
                           "  FOLDER             protect FOLDER: asks for a user ID, a password and, when\n"
                           "                     password recovery is on, a recovery key; then packs the\n"
                           "                     folder into an encrypted container and, as the settings\n"
                           "                     choose, leaves, deletes or overwrites and deletes it\n"
                           "  -cbunmejqzxlmkn64  stay in the notification area (tray mode)\n"
                           "  -blcfotfhi18       end every other running corvane of this user, then this one\n"
                           "  --help, --version  print this text or the version\n"
                           "\n"
                           "Without an argument the program ends at once. A folder whose name is one of\n"
                           "these options is given with its path, such as ./--help.\n"
                           "It uses the installation corvane-cli init made (corvane-cli init --help).\n");
    }
    return std::nullopt;
}

TFrmMain::TFrmMain(const QStringList& arguments, const std::string& exePath, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Corvane"));

    // Created as the window description has them: disabled, no modifiers.
    DefHotKey = new THotKey(this);
    DefHotKey->setObjectName(QStringLiteral("DefHotKey"));
    DefHotKey->SetEnabled(false);
    DropKey = new THotKey(this);
    DropKey->setObjectName(QStringLiteral("DropKey"));
    DropKey->SetEnabled(false);

    FormCreate(arguments, exePath);
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::FormCreate(const QStringList& arguments, const std::string& exePath) {
    ExePath() = exePath.empty() ? ExecutablePath() : exePath;
    // The installation is found as corvane-cli finds it; --install-dir may
    // stand before the run mode.
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        args.push_back(arguments.at(i).toStdString());
    }
    std::string installDir, error;
    const bool optionOk = TakeInstallDir(args, installDir, error);
    FirstArgument() = args.empty() ? std::string() : args.front();
    const std::size_t slash = ExePath().find_last_of('/');
    LocateInstallation(installDir, slash == std::string::npos ? std::string() : ExePath().substr(0, slash + 1));

    // These two modes read nothing: they end without a window or message,
    // whatever state the installation is in.
    if (FirstArgument().empty()) {
        EndProgram(0);
        return;
    }
    if (FirstArgument() == kStopSwitch) {
        StopMode();
        return;
    }

    // The pass phrases of this installation come before anything that
    // decrypts, the settings first.
    if (!optionOk || !LoadInstallation(error)) {
        const QString text = QStringLiteral("Corvane cannot start.\r\r%1").arg(QString::fromStdString(error));
        std::cerr << "corvane: " << error << '\n';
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

    DocumentsFolder() = GetSpecialFolderPath(CSIDL_PERSONAL);

    if (FirstArgument() == kTraySwitch) {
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
    }
    // Otherwise the program stays in its event loop.
}

void TFrmMain::DirectProtect() {
    SelectedFolder() = CanonicalFolderArgument(FirstArgument());
    const Refusal refusal = CheckFolderToProtect(SelectedFolder(), CurrentSettings());
    if (!refusal.Ok) {
        // A missing folder ends the program without a message.
        if (!refusal.Message.empty()) {
            ShowMessageBox(this, QString::fromStdString(refusal.Message), QString::fromStdString(refusal.Caption),
                           refusal.ErrorIcon ? MessageIcon::Error : MessageIcon::Information);
        } else {
            std::cerr << "corvane: " << NotAFolderMessage(SelectedFolder()) << '\n';
        }
        EndProgram(1);
        return;
    }
    SelectedFolderName() = GetFolderName(SelectedFolder());

    DirectCall() = true;
    // The wizard opens where this hidden window stands: in the middle of the
    // screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(TTBaseForm::kWidth / 2, TTBaseForm::kHeight / 2));
    }
    // The administrator chose smart keys; a password is no way around that.
    if (CurrentSettings().SmartProtection) {
        OpenChildWindow<TFrmSmartLock>(this);
    } else {
        OpenChildWindow<TFrmLock>(this);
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
