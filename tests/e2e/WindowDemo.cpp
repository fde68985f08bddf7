// Opens one window of the desktop program for the end-to-end tests, which
// cannot yet reach it through the program's own start-up: the about box, the
// console login of a test installation, or the progress window protecting a
// folder of one. It reports on standard output what a person would see, so
// that the test script knows when to look and where to click:
//   shown X Y          the window is on screen and painted at X, Y
//   window NAME X Y    the window on top is now NAME (its object name), at X, Y
//   box TEXT           a message box shows TEXT (line ends as " / ")
//   focus NAME         the control named NAME has the keyboard focus
//   error TEXT         the window's error line shows TEXT (empty: hidden)
//   status TEXT        the progress window's message changed
//   link TEXT          its error link appeared or changed
//   closed CHAIN       the window closed; CHAIN is ChainCancelled (0 or 1)
//   quit RUNNING       the event loop ended with RUNNING workers still going
// With --hold, the protect engine waits at "Protecting...." until the event
// loop has ended, so that a termination signal is sure to find it running.
#include "access/FrmAbout.h"
#include "access/FrmAuth.h"
#include "shell/QuitSignals.h"
#include "storage/ContainerFormat.h"
#include "storage/Worker.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "system/Path.h"
#include "store/Settings.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "ui/GuiDispatcher.h"
#include "ui/WindowChain.h"
#include "wizards/FrmProgress.h"
#include "wizards/RememberedFolders.h"
#include "wizards/WizardParts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>

using namespace corvane;

namespace {

void Say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// What was last reported of the window; used on the GUI thread only.
struct Reported {
    QPointer<QDialog> Window;
    bool Shown = false;
    QString Status;
    QString Link;
    QString Error;
};

Reported& Report() {
    static Reported report;
    return report;
}

// Says what changed since the last report, once the window shows it.
void ReportChanges() {
    Reported& report = Report();
    QDialog* window = report.Window;
    if (window == nullptr) {
        return;
    }
    if (!report.Shown && window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
        window->repaint();
        report.Shown = true;
        Say(QStringLiteral("shown %1 %2").arg(window->x()).arg(window->y()));
    }
    if (auto* status = window->findChild<QLabel*>(QStringLiteral("lblStatus"));
        status && status->text() != report.Status) {
        if (report.Shown) {
            window->repaint();
        }
        report.Status = status->text();
        Say(QStringLiteral("status ") + report.Status);
    }
    if (auto* link = window->findChild<QLabel*>(QStringLiteral("lblShowError"))) {
        const QString text = link->isVisible() ? link->text() : QString();
        if (text != report.Link) {
            if (report.Shown) {
                window->repaint();
            }
            report.Link = text;
            Say(QStringLiteral("link ") + text);
        }
    }
    if (auto* error = window->findChild<QLabel*>(QStringLiteral("lblErrorMsg"))) {
        const QString text = error->isVisible() ? error->text() : QString();
        if (text != report.Error) {
            report.Error = text;
            Say(QStringLiteral("error ") + text);
        }
    }
}

// Holds a worker after its handed-over call while the window reads
// "Protecting....", until Release.
struct Hold {
    bool Wanted = false;
    std::mutex Mutex;
    std::condition_variable Released;
    bool Open = false;
};

Hold& TheHold() {
    static Hold hold;
    return hold;
}

void Release() {
    Hold& hold = TheHold();
    {
        std::lock_guard lock(hold.Mutex);
        hold.Open = true;
    }
    hold.Released.notify_all();
}

// Every change an engine makes is reported right after its call has run, so
// that no message goes unseen however quickly the next one follows; what a
// person changes (a click) is looked for a few times a second.
void Watch(QDialog* window) {
    Report().Window = window;
    SetDispatcher([](const std::function<void()>& call) {
        bool hold = false;
        DispatchToGuiThread([&] {
            call();
            ReportChanges();
            std::lock_guard lock(TheHold().Mutex);
            hold = TheHold().Wanted && !TheHold().Open && Report().Status == QStringLiteral("Protecting....");
        });
        if (hold) {
            std::unique_lock lock(TheHold().Mutex);
            TheHold().Released.wait(lock, [] { return TheHold().Open; });
        }
    });
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, ReportChanges);
    timer->start(10);
}

int RunWindow(QDialog* window) {
    Watch(window);
    const int result = window->exec();
    const auto* form = qobject_cast<const TTBaseForm*>(window);
    const bool chainCancelled = form != nullptr && form->ChainCancelled();
    delete window;
    Say(QStringLiteral("closed %1").arg(chainCancelled ? 1 : 0));
    return result;
}

// Says which window is on top each time another one comes up, once it is
// drawn, and what a message box says.
void WatchModalWindows() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        static QPointer<QWidget> last;
        static QString lastPage;
        QWidget* top = QApplication::activeModalWidget();
        // A window of pages says which one it shows, once it is drawn.
        if (auto* pages = top != nullptr ? top->findChild<QTabWidget*>() : nullptr) {
            const QString page = pages->tabText(pages->currentIndex());
            if (page != lastPage && top->windowHandle() != nullptr && top->windowHandle()->isExposed()) {
                top->repaint();
                lastPage = page;
                Say(QStringLiteral("page ") + page);
            }
        }
        if (top == nullptr || top == last || top->windowHandle() == nullptr || !top->windowHandle()->isExposed()) {
            return;
        }
        last = top;
        top->repaint();
        // The display has no window manager: nothing gives the focus back to
        // a window when a window above it closes. Do what one would.
        if (!top->isActiveWindow()) {
            top->activateWindow();
        }
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            Say(QStringLiteral("box ") + box->text().replace(QLatin1Char('\n'), QStringLiteral(" / ")));
        } else {
            // Windows without a name of their own are told by their class.
            const QString name =
                top->objectName().isEmpty()
                    ? QString::fromLatin1(top->metaObject()->className()).section(QStringLiteral("::"), -1)
                    : top->objectName();
            Say(QStringLiteral("window %1 %2 %3").arg(name).arg(top->x()).arg(top->y()));
        }
    });
    timer->start(20);
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (now != nullptr) {
            Say(QStringLiteral("focus ") + now->objectName());
        }
    });
}

bool LoadTestInstallation(const std::string& installDir) {
    SetProgramFolder(installDir + "/");
    std::string error;
    if (!LoadInstallation(error) || !LoadSettings(CurrentSettings())) {
        std::cerr << "window-demo: no installation in " << installDir << ": " << error << '\n';
        return false;
    }
    DocumentsFolder() = UserDocumentsFolder();
    return true;
}

bool PrepareProtect(const std::string& installDir, const std::string& folder, ProtectJob& job) {
    SetProgramFolder(installDir);
    std::string error;
    if (!LoadInstallation(error) || !LoadSettings(CurrentSettings())) {
        std::cerr << "window-demo: no installation in " << installDir << ": " << error << '\n';
        return false;
    }
    // What the protect wizard fills in.
    const std::string source = std::filesystem::canonical(folder).string();
    const std::string storageName = NewGuidText() + ".cv";
    std::string location = CurrentSettings().DataLocation.Get();
    AddTrailingSeparator(location);
    job.SourceFolder = source;
    job.UserId = "demo-user";
    job.Password = "demo-password";
    job.RecoveryKey = std::string(NoRecoveryMarker);
    job.SmartKeyId = std::string(PasswordModeMarker);
    job.StoragePath = location + storageName;
    job.ProtectionKind = PROTECTION_PASSWORD;
    job.FolderName = GetFolderName(source);
    job.StorageFileName = storageName;
    const Settings settings(CurrentSettings());
    job.DataLocation = settings.DataLocation;
    job.AfterProtectAction = settings.AfterProtectAction;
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
    } else if (what == QLatin1String("login") && args.size() == 3) {
        if (!LoadTestInstallation(args.at(2).toStdString())) {
            return 2;
        }
        WatchModalWindows();
        RunWindow(new TFrmAuth(nullptr));
    } else if (what == QLatin1String("protect") && (args.size() == 4 || (args.size() == 5 && args.at(4) == "--hold"))) {
        ProtectJob job;
        if (!PrepareProtect(args.at(2).toStdString(), args.at(3).toStdString(), job)) {
            return 2;
        }
        TheHold().Wanted = args.size() == 5;
        RunWindow(new TFrmProgress(nullptr, job));
        WipeCredentials(job);
    } else {
        std::cerr << "usage: corvane-window-demo about | login INSTALL-DIR | protect INSTALL-DIR FOLDER [--hold]\n";
        return 2;
    }
    // A termination signal ends the modal loop early; the program still
    // waits for its engine as the real one does.
    Say(QStringLiteral("quit %1").arg(TWorker::RunningCount()));
    Release();
    WaitForEngines();
    return exitCode;
}
