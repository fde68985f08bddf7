// Opens one window of the desktop program for the end-to-end tests, which
// cannot yet reach it through the program's own start-up: the about box, or
// the progress window protecting a folder of a test installation. It reports
// on standard output what a person would see, so that the test script knows
// when to look and where to click:
//   shown X Y          the window is on screen and painted at X, Y
//   status TEXT        the progress window's message changed
//   link TEXT          its error link appeared or changed
//   closed CHAIN       the window closed; CHAIN is ChainCancelled (0 or 1)
//   quit RUNNING       the event loop ended with RUNNING workers still going
#include "shell/FrmAbout.h"
#include "shell/GuiDispatcher.h"
#include "shell/QuitSignals.h"
#include "shell/SharedValues.h"
#include "shell/WindowChain.h"
#include "storage/ContainerFormat.h"
#include "storage/Worker.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "wizards/FrmProgress.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace corvane;

namespace {

void Say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// Reports the window once it is exposed and painted, then follows its status
// line if it has one.
void Watch(QDialog* window) {
    auto* timer = new QTimer(window);
    auto shown = std::make_shared<bool>(false);
    auto lastStatus = std::make_shared<QString>();
    auto lastLink = std::make_shared<QString>();
    QObject::connect(timer, &QTimer::timeout, window, [window, shown, lastStatus, lastLink] {
        if (!*shown && window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
            window->repaint();
            *shown = true;
            Say(QStringLiteral("shown %1 %2").arg(window->x()).arg(window->y()));
        }
        if (auto* status = window->findChild<QLabel*>(QStringLiteral("lblStatus"))) {
            if (*shown && status->text() != *lastStatus) {
                window->repaint();
                *lastStatus = status->text();
                Say(QStringLiteral("status ") + *lastStatus);
            }
        }
        if (auto* link = window->findChild<QLabel*>(QStringLiteral("lblShowError"))) {
            const QString text = link->isVisible() ? link->text() : QString();
            if (*shown && text != *lastLink) {
                window->repaint();
                *lastLink = text;
                Say(QStringLiteral("link ") + text);
            }
        }
    });
    timer->start(10);
}

int RunWindow(QDialog* window) {
    Watch(window);
    const int result = window->exec();
    delete window;
    Say(QStringLiteral("closed %1").arg(ChainCancelled() ? 1 : 0));
    return result;
}

bool PrepareProtect(const std::string& installDir, const std::string& folder) {
    SetProgramFolder(installDir);
    std::string error;
    if (!LoadInstallation(error) || !LoadSettings(CurrentSettings())) {
        std::cerr << "window-demo: no installation in " << installDir << ": " << error << '\n';
        return false;
    }
    // What the protect wizard fills in.
    const std::string source = std::filesystem::canonical(folder).string();
    SelectedFolder() = source;
    SelectedFolderName() = GetFolderName(source);
    NewStorageName() = NewGuidText() + ".cv";
    std::string location = CurrentSettings().DataLocation.Get();
    AddTrailingBackslash(location);
    NewStoragePath() = location + NewStorageName();
    ProtectJob& job = CurrentProtectJob();
    job.SourceFolder = source;
    job.UserId = "demo-user";
    job.Password = "demo-password";
    job.RecoveryKey = std::string(NoRecoveryMarker);
    job.SmartKeyId = std::string(PasswordModeMarker);
    job.StoragePath = NewStoragePath();
    job.ProtectionKind = PROTECTION_PASSWORD;
    job.FolderName = SelectedFolderName();
    job.StorageFileName = NewStorageName();
    OperationKind() = std::string(kLockManager);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallGuiDispatcher();
    QuitOnTerminationSignals();

    const QStringList args = QApplication::arguments();
    const QString what = args.value(1);
    int exitCode = 0;
    if (what == QLatin1String("about")) {
        RunWindow(new TFrmAbout(nullptr));
    } else if (what == QLatin1String("protect") && args.size() == 4) {
        if (!PrepareProtect(args.at(2).toStdString(), args.at(3).toStdString())) {
            return 2;
        }
        RunWindow(new TFrmProgress(nullptr));
    } else {
        std::cerr << "usage: corvane-window-demo about | protect INSTALL-DIR FOLDER\n";
        return 2;
    }
    // A termination signal ends the modal loop early; the program still
    // waits for its engine as the real one does.
    Say(QStringLiteral("quit %1").arg(TWorker::RunningCount()));
    WaitForEngines();
    return exitCode;
}
