// Shows every window of the desktop program and a message box of each kind,
// one after another, and saves a picture of the screen with each into a
// folder, so that a person can see that no text is cut off and nothing
// overlaps, at the scale the environment sets (QT_SCALE_FACTOR). A test
// program, never installed; no engine runs: the progress window is shown
// with the messages an engine would send.
//
//   corvane-gallery INSTALL-DIR OUT-DIR PREFIX
//
// Prints "saved FILE" for each picture and ends with 0 once all are saved.
#include "access/FrmAbout.h"
#include "access/FrmAuth.h"
#include "access/FrmDataManager.h"
#include "access/FrmForget.h"
#include "access/FrmSettingConsole.h"
#include "shell/FrmDropZone.h"
#include "storage/ContainerFormat.h"
#include "store/AppSettings.h"
#include "store/ProgramPaths.h"
#include "ui/Artwork.h"
#include "ui/GuiDispatcher.h"
#include "ui/MessageBox.h"
#include "wizards/FrmExport.h"
#include "wizards/FrmImport.h"
#include "wizards/FrmImportHelper.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmProgress.h"
#include "wizards/FrmSmartExport.h"
#include "wizards/FrmSmartImport.h"
#include "wizards/FrmSmartLock.h"
#include "wizards/FrmSmartUnlock.h"
#include "wizards/FrmUnlock.h"
#include "wizards/RememberedFolders.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <iostream>
#include <memory>

using namespace corvane;

namespace {

QString outDir;
QString prefix;
int failures = 0;

// The progress window as it looks with the messages it is given; it starts
// nothing.
class StillProgress : public TFrmProgress {
public:
    StillProgress(OperationRequest request) : TFrmProgress(nullptr, std::move(request)) {}

protected:
    void FormShow() override { TTBaseForm::FormShow(); }
    void FormActivate() override { TTBaseForm::FormActivate(); }
};

// Runs the event loop until done says yes or the limit passes.
bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool Exposed(QWidget* window) {
    return window->isVisible() && window->windowHandle() != nullptr && window->windowHandle()->isExposed();
}

// A window manager frames a window with a title bar: its frame is then
// larger than the window.
bool Framed(QWidget* window) {
    return window->frameGeometry() != window->geometry();
}

void Save(QWidget* window, const QString& name, bool framed) {
    if (!WaitUntil([window] { return Exposed(window); }, 10000)) {
        std::cerr << "gallery: " << name.toStdString() << " never came on screen\n";
        ++failures;
        return;
    }
    if (framed) {
        // Where no window manager runs, the box stays without a frame.
        (void)WaitUntil([window] { return Framed(window); }, 3000);
    }
    window->repaint();
    QCoreApplication::processEvents();
    const QString file = QDir(outDir).filePath(prefix + QStringLiteral("-") + name + QStringLiteral(".png"));
    if (!window->screen()->grabWindow(0).save(file)) {
        std::cerr << "gallery: cannot save " << file.toStdString() << '\n';
        ++failures;
        return;
    }
    std::cout << "saved " << file.toStdString() << std::endl;
}

void Centre(QWidget* window) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    window->move(room.center() - QPoint(window->width() / 2, window->height() / 2));
}

// Shows window, saves it (each page of a window of pages), and closes it.
void Show(QWidget* window, const QString& name) {
    const std::unique_ptr<QWidget> owned(window);
    Centre(window);
    window->show();
    if (auto* pages = window->findChild<QTabWidget*>()) {
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            Save(window, name + QStringLiteral("-page%1").arg(page + 1), false);
        }
    } else {
        Save(window, name, false);
    }
    window->hide();
}

// A message box over owner, saved once it is up, then answered.
void ShowBox(QWidget* owner, const QString& name, const QString& text, const QString& caption, MessageIcon icon) {
    QTimer::singleShot(0, [name] {
        QWidget* box = nullptr;
        if (!WaitUntil(
                [&box] {
                    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    return box != nullptr;
                },
                10000)) {
            std::cerr << "gallery: no box " << name.toStdString() << '\n';
            ++failures;
            return;
        }
        Save(box, name, true);
        qobject_cast<QMessageBox*>(box)->reject();
    });
    (void)ShowMessageBox(owner, text, caption, icon);
}

ChosenRecord SampleRecord() {
    ChosenRecord chosen;
    chosen.Record.FolderName.Set("Holiday Photos 2025 from the family trip to the mountains");
    chosen.Record.SizeText.Set("1.2 GB");
    chosen.Record.DateText.Set("2025-07-14 18:30");
    chosen.Record.StorageFileName.Set("{6A2F0C1E-3B7D-4E59-9C1A-0F2B3D4E5F60}.cv");
    chosen.Record.StoragePath.Set(CurrentSettings().DataLocation.Get() + "/{6A2F0C1E-3B7D-4E59-9C1A-0F2B3D4E5F60}.cv");
    chosen.Record.ProtectionKind = PROTECTION_PASSWORD;
    chosen.Number = 1;
    return chosen;
}

void ShowProgress(OperationRequest request, const QString& name, std::initializer_list<std::int32_t> codes,
                  bool withErrors) {
    auto* window = new StillProgress(std::move(request));
    for (const std::int32_t code : codes) {
        window->EngineStatus(code);
    }
    if (withErrors) {
        window->EngineErrorList({"/home/user/Holiday Photos/odd\\name.txt", "/home/user/Holiday Photos/locked.db"});
        window->lstFiles->show();
    }
    Show(window, name);
}

} // namespace

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    app.setStyleSheet(WindowStyleSheet());
    QApplication::setWindowIcon(ProgramIcon());
    InstallGuiDispatcher();
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::cerr << "usage: corvane-gallery INSTALL-DIR OUT-DIR PREFIX\n";
        return 2;
    }
    SetProgramFolder(args.at(1).toStdString() + "/");
    std::string error;
    if (!LoadInstallation(error) || !LoadSettings(CurrentSettings())) {
        std::cerr << "gallery: no installation: " << error << '\n';
        return 2;
    }
    outDir = args.at(2);
    prefix = args.at(3);
    // Real folders, so that the wizards show the names and paths a user sees.
    QTemporaryDir home;
    const QString documents = home.path() + QStringLiteral("/Documents");
    const std::string folder =
        (documents + QStringLiteral("/Holiday Photos 2025 from the family trip to the mountains")).toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    DocumentsFolder() = documents.toStdString();
    ExportLocation() = (home.path() + QStringLiteral("/Exports/holiday-photos.cv")).toStdString();

    Show(new TFrmAbout(nullptr), QStringLiteral("about"));
    Show(new TFrmAuth(nullptr), QStringLiteral("login"));
    Show(new TFrmDataManager(nullptr), QStringLiteral("data-manager"));
    Show(new TFrmSettingConsole(nullptr), QStringLiteral("settings"));
    Show(new TFrmForget(nullptr, SampleRecord()), QStringLiteral("forget"));
    Show(new TFrmLock(nullptr, folder), QStringLiteral("protect"));
    Show(new TFrmUnlock(nullptr, SampleRecord()), QStringLiteral("unprotect"));
    Show(new TFrmExport(nullptr, SampleRecord()), QStringLiteral("export"));
    Show(new TFrmImportHelper(nullptr), QStringLiteral("import-helper"));
    Show(new TFrmImport(nullptr, ImportJob{}), QStringLiteral("import"));
    Show(new TFrmSmartLock(nullptr, folder), QStringLiteral("smart-protect"));
    Show(new TFrmSmartUnlock(nullptr, SampleRecord()), QStringLiteral("smart-unprotect"));
    Show(new TFrmSmartExport(nullptr, SampleRecord()), QStringLiteral("smart-export"));
    Show(new TFrmSmartImport(nullptr, ImportJob{}), QStringLiteral("smart-import"));
    Show(new TFrmDropZone(nullptr), QStringLiteral("drop-zone"));

    ShowProgress(ProtectJob{}, QStringLiteral("progress-protected"), {36, 37}, true);
    ShowProgress(ProtectJob{}, QStringLiteral("progress-storage-changed"), {57}, false);
    ShowProgress(UnprotectJob{}, QStringLiteral("progress-folder-exists"), {9}, false);
    ShowProgress(UnprotectJob{}, QStringLiteral("progress-index-failed"), {56}, true);
    ShowProgress(ExportJob{}, QStringLiteral("progress-export-changed"), {57}, false);
    ShowProgress(ImportJob{}, QStringLiteral("progress-import-as-asked"), {59}, false);
    ShowProgress(ImportJob{}, QStringLiteral("progress-import-no-space"), {43, 15}, false);

    // A box of each kind over the window it belongs to, and one with the
    // hidden main window as its owner, as start-up shows them.
    TFrmAuth owner(nullptr);
    Centre(&owner);
    owner.show();
    (void)WaitUntil([&owner] { return Exposed(&owner); }, 10000);
    ShowBox(&owner, QStringLiteral("box-error"), QStringLiteral("Copy/Write Routine Failed! Will terminate now!"),
            QStringLiteral("Critical Error"), MessageIcon::Error);
    ShowBox(&owner, QStringLiteral("box-warning"),
            QStringLiteral("The index is in use by another program. Try again once it has finished."),
            QStringLiteral("Database Locked"), MessageIcon::Warning);
    ShowBox(&owner, QStringLiteral("box-information"), QStringLiteral("You have Cancelled the Operation! Thank You"),
            QStringLiteral("Corvane"), MessageIcon::Information);
    ShowBox(&owner, QStringLiteral("box-question"),
            QStringLiteral("Are You Sure To Display Confidential Information in Clear Text"), QStringLiteral("Corvane"),
            MessageIcon::Question);
    owner.hide();
    QWidget hiddenMain;
    ShowBox(&hiddenMain, QStringLiteral("box-startup"),
            QStringLiteral("Corvane cannot start.\r\rThe installation's key file corvane.conf cannot be read."),
            QStringLiteral("Corvane"), MessageIcon::Error);
    ShowBox(nullptr, QStringLiteral("box-drop-zone"),
            QStringLiteral("The dropped folder's name cannot be read exactly, so it is not protected"),
            QStringLiteral("Drop Zone"), MessageIcon::Error);
    return failures == 0 ? 0 : 1;
}
