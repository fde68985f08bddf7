#include "shell/FrmMain.h"

#include "shell/HotKey.h"
#include "shell/MessageBox.h"
#include "shell/SharedValues.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "system/Executable.h"
#include "system/SystemFolders.h"

#include <cstring>
#include <iostream>
#include <vector>

namespace corvane {

TFrmMain::TFrmMain(const QStringList& arguments, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Corvane"));

    // Created as the window description has them: disabled, no modifiers.
    DefHotKey = new THotKey(this);
    DefHotKey->setObjectName(QStringLiteral("DefHotKey"));
    DefHotKey->SetEnabled(false);
    DropKey = new THotKey(this);
    DropKey->setObjectName(QStringLiteral("DropKey"));
    DropKey->SetEnabled(false);

    FormCreate(arguments);
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::FormCreate(const QStringList& arguments) {
    ExePath() = ExecutablePath();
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
    if (!LoadSettings(CurrentSettings())) {
        std::cerr << "corvane: cannot read the settings in " << ConfigDatabasePath() << '\n';
        ShowMessageBox(this, QStringLiteral("Invalid Config File! Re-Install Application"), QStringLiteral("Corvane"),
                       MessageIcon::Error);
        EndProgram(1);
        return;
    }

    DocumentsFolder() = GetSpecialFolderPath(CSIDL_PERSONAL);
}

void TFrmMain::EndProgram(int exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
}

} // namespace corvane
