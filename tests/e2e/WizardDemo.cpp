// Opens the unprotect, export or import wizard of the desktop program for the
// end-to-end tests, with the shared values set as the Data Management Console
// sets them, until the console itself can open them. A test program, never
// installed. It reports on standard output what a person would see:
//   shown NAME X Y ID  a window (wizard, chooser, message box, progress) is
//                      on screen and painted at X, Y; ID is its X window
//   gone NAME          that window is no longer on screen
//   error TEXT         a wizard's error line appeared or changed
//   box TEXT           a message box says TEXT
//   status TEXT        the progress window's message changed
//   closed CHAIN       the wizard closed; CHAIN is ChainCancelled (0 or 1)
//
//   corvane-wizard-demo unlock INSTALL-DIR RECORD
//   corvane-wizard-demo export INSTALL-DIR RECORD
//   corvane-wizard-demo smart-unlock|smart-export INSTALL-DIR RECORD
//   corvane-wizard-demo import INSTALL-DIR
#include "shell/QuitSignals.h"
#include "storage/Worker.h"
#include "store/AppSettings.h"
#include "store/ConfigDatabase.h"
#include "store/ProgramPaths.h"
#include "system/SystemFolders.h"
#include "ui/GuiDispatcher.h"
#include "ui/WindowChain.h"
#include "wizards/ChosenRecord.h"
#include "wizards/FrmExport.h"
#include "wizards/FrmImportHelper.h"
#include "wizards/FrmSmartExport.h"
#include "wizards/FrmSmartUnlock.h"
#include "wizards/FrmUnlock.h"
#include "wizards/RememberedFolders.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <iostream>

using namespace corvane;

namespace {

void Say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// What was last reported; GUI thread only.
struct Reported {
    // Only the names are kept: a window that went may have been freed.
    QHash<QWidget*, QString> Shown;
    QString Error;
    QString Status;
};

Reported& Report() {
    static Reported report;
    return report;
}

QString NameOf(QWidget* window) {
    return window->objectName().isEmpty()
               ? QString::fromLatin1(window->metaObject()->className()).section(QStringLiteral("::"), -1)
               : window->objectName();
}

void ReportChanges() {
    Reported& report = Report();
    QHash<QWidget*, QString> visible;
    QWidget* top = QApplication::activeModalWidget();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
            continue;
        }
        visible.insert(window, NameOf(window));
        if (!report.Shown.contains(window)) {
            window->repaint();
            Say(QStringLiteral("shown %1 %2 %3 %4")
                    .arg(NameOf(window))
                    .arg(window->x())
                    .arg(window->y())
                    .arg(window->winId()));
            if (auto* box = qobject_cast<QMessageBox*>(window)) {
                Say(QStringLiteral("box ") + box->text());
            }
        }
    }
    for (auto it = report.Shown.cbegin(); it != report.Shown.cend(); ++it) {
        if (!visible.contains(it.key())) {
            Say(QStringLiteral("gone ") + it.value());
        }
    }
    report.Shown = visible;
    if (top == nullptr) {
        return;
    }
    auto* error = top->findChild<QLabel*>(QStringLiteral("lblErrorMsg"), Qt::FindDirectChildrenOnly);
    const QString errorText = error != nullptr && error->isVisible() ? error->text() : QString();
    if (errorText != report.Error) {
        top->repaint();
        report.Error = errorText;
        if (!errorText.isEmpty()) {
            Say(QStringLiteral("error ") + errorText);
        }
    }
    if (auto* status = top->findChild<QLabel*>(QStringLiteral("lblStatus"), Qt::FindDirectChildrenOnly);
        status != nullptr && status->text() != report.Status) {
        top->repaint();
        report.Status = status->text();
        Say(QStringLiteral("status ") + report.Status);
    }
}

// Every engine report is looked at right after it has run, so that no
// message goes unseen; what a person does is looked for a few times a second.
void Watch(QObject* parent) {
    SetDispatcher([](const std::function<void()>& call) {
        DispatchToGuiThread([&] {
            call();
            ReportChanges();
        });
    });
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, parent, ReportChanges);
    timer->start(10);
}

bool LoadFrom(const std::string& installDir) {
    SetProgramFolder(installDir);
    std::string error;
    if (!LoadInstallation(error) || !LoadSettings(CurrentSettings())) {
        std::cerr << "wizard-demo: no installation in " << installDir << ": " << error << '\n';
        return false;
    }
    // What start-up sets.
    DocumentsFolder() = UserDocumentsFolder();
    return true;
}

// What the console sets when a row is chosen.
bool ChooseRecord(int number, ChosenRecord& chosen) {
    TConfigDatabase database;
    if (!database.Open(TConfigDatabase::Access::Read)) {
        std::cerr << "wizard-demo: the index does not open\n";
        return false;
    }
    const bool read = database.ReadRecord(number, chosen.Record);
    database.Close();
    if (!read) {
        std::cerr << "wizard-demo: no record " << number << '\n';
        return false;
    }
    chosen.Number = number;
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
    const bool withRecord = what == QLatin1String("unlock") || what == QLatin1String("export") ||
                            what == QLatin1String("smart-unlock") || what == QLatin1String("smart-export");
    if (!(withRecord && args.size() == 4) && !(what == QLatin1String("import") && args.size() == 3)) {
        std::cerr << "usage: corvane-wizard-demo unlock|export|smart-unlock|smart-export INSTALL-DIR RECORD"
                     " | import INSTALL-DIR\n";
        return 2;
    }
    ChosenRecord chosen;
    if (!LoadFrom(args.at(2).toStdString()) || (withRecord && !ChooseRecord(args.at(3).toInt(), chosen))) {
        return 2;
    }
    // The console stands behind the wizard, hidden, as the program's main
    // window stands behind the console.
    QWidget console;
    Watch(&console);
    ChildWindowResult left;
    if (what == QLatin1String("unlock")) {
        left = OpenChildWindow<TFrmUnlock>(&console, chosen);
    } else if (what == QLatin1String("export")) {
        left = OpenChildWindow<TFrmExport>(&console, chosen);
    } else if (what == QLatin1String("smart-unlock")) {
        left = OpenChildWindow<TFrmSmartUnlock>(&console, chosen);
    } else if (what == QLatin1String("smart-export")) {
        left = OpenChildWindow<TFrmSmartExport>(&console, chosen);
    } else {
        left = OpenChildWindow<TFrmImportHelper>(&console);
    }
    Say(QStringLiteral("closed %1").arg(left.ChainCancelled ? 1 : 0));
    WaitForEngines();
    return 0;
}
