#include "shell/FrmMain.h"
#include "shell/GuiDispatcher.h"
#include "shell/QuitSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    QApplication app(argc, argv);
    // The main window is never shown; the program lives on without windows.
    QApplication::setQuitOnLastWindowClosed(false);
    corvane::InstallGuiDispatcher();
    corvane::QuitOnTerminationSignals();

    int exitCode = 0;
    {
        corvane::TFrmMain mainWindow(QApplication::arguments());
        exitCode = mainWindow.Ended() ? mainWindow.ExitCode() : QApplication::exec();
        corvane::WaitForEngines();
    }
    return exitCode;
}
