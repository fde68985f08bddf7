#include "shell/FrmMain.h"
#include "shell/QuitSignals.h"
#include "shell/TrayCommands.h"
#include "storage/Worker.h"
#include "store/ProgramPaths.h"
#include "ui/Artwork.h"
#include "ui/GuiDispatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// For bench/window-bench only, off unless CORVANE_GUI_LATENCY_PROBE is set: a
// timer on the GUI thread, whose worst lateness while an engine runs is
// printed on standard error at the end, shows whether the windows ever wait on
// an engine.
class LatencyProbe {
public:
    static constexpr int kIntervalMs = 10;

    LatencyProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 late = clock_.restart() - kIntervalMs;
            const bool engine = corvane::TWorker::RunningCount() > 0;
            if (engine || engineBefore_) {
                worstMs_ = std::max(worstMs_, late);
                ++ticks_;
            }
            engineBefore_ = engine;
        });
        clock_.start();
        timer_.start();
    }
    ~LatencyProbe() {
        std::cerr << "corvane: worst GUI timer lateness while an engine ran: " << worstMs_ << " ms (" << ticks_
                  << " ticks)\n";
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worstMs_ = 0;
    long ticks_ = 0;
    bool engineBefore_ = false;
};

} // namespace

int main(int argc, char** argv) {
    // Answered before anything needs a display or an installation, also
    // after an --install-dir.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    std::string installDir, optionError;
    if (corvane::TakeInstallDir(args, installDir, optionError) && !args.empty()) {
        if (const std::optional<std::string> text = corvane::CommandLineInformation(args.front())) {
            std::fputs(text->c_str(), stdout);
            return 0;
        }
        // Asks the tray instance over the session bus; needs no display.
        if (const std::optional<std::string> method = corvane::TrayCommandMethod(args.front())) {
            QCoreApplication app(argc, argv);
            return corvane::SendTrayCommand(*method);
        }
    }
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    // The application id: the name of the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvane.Corvane"));
    QApplication app(argc, argv);
    // The main window is never shown; the program lives on without windows.
    QApplication::setQuitOnLastWindowClosed(false);
    // Message boxes and dialogs in the look of the program's own windows.
    app.setStyleSheet(corvane::WindowStyleSheet());
    // The shield, not the desktop's generic picture, on the taskbar and on
    // every message box.
    QApplication::setWindowIcon(corvane::ProgramIcon());
    corvane::InstallGuiDispatcher();
    std::unique_ptr<LatencyProbe> probe;
    if (!qEnvironmentVariableIsEmpty("CORVANE_GUI_LATENCY_PROBE")) {
        probe = std::make_unique<LatencyProbe>();
    }

    int exitCode = 0;
    {
        // A termination signal ends every event loop, a wizard's and a
        // progress window's of a direct protect too, and the program still
        // waits for every engine below: a container is finished, never left
        // half written. The folder comes from argv itself: arguments()
        // decodes it and puts U+FFFD for bytes that are no UTF-8.
        corvane::QuitOnTerminationSignals();
        corvane::TFrmMain mainWindow(std::vector<std::string>(argv, argv + argc));
        if (mainWindow.Ended()) {
            exitCode = mainWindow.ExitCode();
        } else if (!corvane::TerminationRequested()) {
            exitCode = QApplication::exec();
        }
        corvane::WaitForEngines();
    }
    return exitCode;
}
