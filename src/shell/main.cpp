#include "shell/Artwork.h"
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
    // Message boxes and dialogs in the look of the program's own windows.
    app.setStyleSheet(corvane::WindowStyleSheet());
    corvane::InstallGuiDispatcher();

    int exitCode = 0;
    {
        corvane::TFrmMain mainWindow(QApplication::arguments());
        if (mainWindow.Ended()) {
            exitCode = mainWindow.ExitCode();
        } else {
            // From here on a termination signal ends the event loop, and
            // the program still waits for every engine below.
            corvane::QuitOnTerminationSignals();
            exitCode = QApplication::exec();
        }
        corvane::WaitForEngines();
    }
    return exitCode;
}
