#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "storage/StatusCodes.h"
#include "storage/Worker.h"
#include "ui/GuiDispatcher.h"
#include "ui/LinkLabel.h"
#include "ui/UbuntuProgress.h"
#include "ui/WindowChain.h"
#include "wizards/FrmProgress.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

using namespace corvane;
using namespace corvane::test;

namespace {

const char* const kKinds[] = {"protect", "unprotect", "export", "import"};

// How long a test lets an engine take before it fails; a limit, not a wait.
constexpr int kEngineLimitMs = 20000;

// The status table written out here on its own, not read from
// StatusCodes.cpp, so that a wrong cell there fails here. One row per code the
// engines send. Reactions, in the order protect, unprotect, export, import: E
// ends (message, bar hidden, "Done"), K ends with the bar kept, S shows the
// message only, - changes nothing. Every code not listed changes nothing.
struct TableRow {
    int Code;
    const char* Reactions;
    std::array<const char*, 4> Messages;
};

constexpr std::array<const char*, 4> All(const char* message) {
    return {message, message, message, message};
}

const TableRow kStatusTable[] = {
    {2, "EEEE", All("File Creation Failed")},
    {3, "--EE", All("Import File Open Failed")},
    {5, "K-E-", All("File already exists in the specified folder!")},
    {6, "--SS", All("Import File not Found!")},
    // Unprotect ends on 8, which it once ignored: the unprotect engine sends 8
    // for a missing target folder and stops there, so the window has to end
    // rather than wait for a code that never comes; and it says which folder
    // is missing.
    {8,
     "EEE-",
     {"Folder to protect is missing", "The folder to restore into is missing", "Folder to protect is missing",
      "Folder to protect is missing"}},
    {9, "-EE-", All("Folder Already Exists at the specified location")},
    {10, "-EE-", All("Cannot create the specified folder")},
    {15, "EEEK", All("Not enough disk space")},
    {21, "K--E", All("Storage Creation failed!")},
    {28, "EEEK", All("Storage Missing")},
    {29, "E--E", All("Storage File Already exists")},
    {30, "EEEE", All("Storage Open Failed")},
    {31, "EEE-", All("Storage Delete Failed")},
    {34, "E---", All("Empty Folder Cannot be Protected.")},
    {35,
     "SSSS",
     {"Intializing Protection Module...", "Initializing Decryption Module...", "Initializing Export Routine...",
      "Initializing Import Routine..."}},
    {36, "S---", All("Protecting....")},
    {37, "E---", All("Protected Successfully")},
    {38, "-S--", All("Unlocking....")},
    {39, "-E--", All("Unlocked Successfully")},
    {41, "--S-", All("Exporting....")},
    {42, "--E-", All("Exported Successfully")},
    {43, "---S", All("Importing...")},
    {44, "---E", All("Imported Successfully")},
    {50, "SSS-", All("Starting the Secure Erasing Mechanism")},
    {52, "KSE-", All("Secure Erease Completed")},
    {53, "EE--", All("Error Code : 400023")},
    {54, "EE--", All("Error Code : 400024")},
    {55, "EEEE", All("Copy/Write Routine Failed! Will terminate now!")},
    // 56 came later than the other codes: every engine sends it in place of
    // its success code when the index cannot be changed, because it then keeps
    // what it would have erased or deleted. Each text says what was kept.
    {56,
     "EEEE",
     {"Index Update Failed! The folder was left in place.",
      "Index Update Failed! The folder was restored, but the index could not be changed.",
      "Index Update Failed! The container was exported, but the index could not be changed.",
      "Index Update Failed! The imported file was left in place."}},
    // 57 came with the record beside each container: unprotect restores what
    // it can and keeps a container that changed since it was protected, export
    // copies it as it is and keeps it; import refuses one.
    {57,
     "EEEE",
     {"The storage was changed since it was protected; it was kept",
      "The storage was changed since it was protected; it was kept",
      "The storage was changed since it was protected; it was exported as it is and kept",
      "The storage was changed since it was protected; it was not imported"}},
    // 58: a container cut short is kept, and never exported or imported.
    {58,
     "EEEE",
     {"The storage is incomplete; it was kept", "The storage is incomplete; it was kept",
      "The storage is incomplete; it was not exported", "The storage is incomplete; it was not imported"}},
    // 59: only on the command line's request to take a changed container as
    // it is; the operation goes on.
    {59,
     "-S-S",
     {"", "The storage did not match its record; it was restored as it is, as asked", "",
      "The storage did not match its record; it was imported as it is, with a new record, as asked"}},
};

// Swallows the window system's activation, as where no window manager
// activates a dialog.
class ActivationBlocker : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::WindowActivate || QObject::eventFilter(watched, event);
    }
};

// Everything under root as relative path -> content ("/" for a folder).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> items;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = item.path().lexically_relative(root).string();
        items[relative] = item.is_directory() ? "/" : ReadFile(item.path());
    }
    return items;
}

// Shows the window as its wizard does and activates it at once, without
// running the event loop: no report of a worker started here can have been
// handled when this returns.
bool ShowAndActivate(TFrmProgress& window) {
    window.show();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    return window.isVisible();
}

// A job of the operation kind names, with nothing in it: for a window that
// is never shown, so that nothing runs.
OperationRequest RequestFor(const QString& kind) {
    if (kind == QStringLiteral("protect")) {
        return ProtectJob{};
    }
    if (kind == QStringLiteral("unprotect")) {
        return UnprotectJob{};
    }
    if (kind == QStringLiteral("export")) {
        return ExportJob{};
    }
    return ImportJob{};
}

// Runs request through a progress window to its end and presses Done; the
// final message.
QString RunToTheEnd(const OperationRequest& request) {
    TFrmProgress window(nullptr, request);
    if (!ShowAndActivate(window)) {
        return {};
    }
    if (!QTest::qWaitFor([&] { return window.btnCancel->text() == QStringLiteral("Done"); }, kEngineLimitMs)) {
        return QStringLiteral("no end");
    }
    // Codes after the first end (an error list, the final code) come too.
    WaitForEngines();
    QTest::mouseClick(window.btnCancel, Qt::LeftButton);
    return window.lblStatus->text();
}

} // namespace

class ProgressTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }

    void cleanup() { fixture_.End(); }

    void statusReactionsFollowTheTable_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        for (const char* kind : kKinds) {
            // Every code the engines know, and numbers around and between them.
            for (int code = -1; code <= 60; ++code) {
                QTest::addRow("%s %d", kind, code) << QString::fromLatin1(kind) << code;
            }
            QTest::addRow("%s 1000", kind) << QString::fromLatin1(kind) << 1000;
        }
    }

    void statusReactionsFollowTheTable() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        const int column = static_cast<int>(std::find(std::begin(kKinds), std::end(kKinds), kind) - std::begin(kKinds));
        char reaction = '-';
        QString message = QStringLiteral("before");
        for (const TableRow& row : kStatusTable) {
            if (row.Code == code) {
                reaction = row.Reactions[column];
                message = reaction == '-' ? message : QString::fromUtf8(row.Messages[column]);
            }
        }
        TFrmProgress window(nullptr, RequestFor(kind));
        window.lblStatus->setText(QStringLiteral("before"));
        window.EngineStatus(code);

        QCOMPARE(window.lblStatus->text(), message);
        QCOMPARE(window.pBar->isHidden(), reaction == 'E');
        QCOMPARE(window.btnCancel->text(),
                 reaction == 'E' || reaction == 'K' ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    }

    // Cells of the table written out here, checked on the window
    // itself, so that a wrong table would show here too.
    void statusReactionsOfChosenCells_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("barHidden");
        QTest::addColumn<QString>("button");
        QTest::newRow("protect starting") << "protect" << 35 << "Intializing Protection Module..." << false << "Cancel";
        QTest::newRow("unprotect starting")
            << "unprotect" << 35 << "Initializing Decryption Module..." << false << "Cancel";
        QTest::newRow("export starting") << "export" << 35 << "Initializing Export Routine..." << false << "Cancel";
        QTest::newRow("import starting") << "import" << 35 << "Initializing Import Routine..." << false << "Cancel";
        QTest::newRow("import no space keeps the bar") << "import" << 15 << "Not enough disk space" << false << "Done";
        QTest::newRow("import storage missing keeps the bar") << "import" << 28 << "Storage Missing" << false << "Done";
        QTest::newRow("export import file missing only shows")
            << "export" << 6 << "Import File not Found!" << false << "Cancel";
        QTest::newRow("import import file missing only shows")
            << "import" << 6 << "Import File not Found!" << false << "Cancel";
        QTest::newRow("protect erase done keeps the bar")
            << "protect" << 52 << "Secure Erease Completed" << false << "Done";
        QTest::newRow("unprotect erase done only shows")
            << "unprotect" << 52 << "Secure Erease Completed" << false << "Cancel";
        QTest::newRow("protected") << "protect" << 37 << "Protected Successfully" << true << "Done";
        QTest::newRow("unprotected") << "unprotect" << 39 << "Unlocked Successfully" << true << "Done";
        QTest::newRow("unprotect target missing ends")
            << "unprotect" << 8 << "The folder to restore into is missing" << true << "Done";
        QTest::newRow("protect index update failed")
            << "protect" << 56 << "Index Update Failed! The folder was left in place." << true << "Done";
        QTest::newRow("protect copy failed")
            << "protect" << 55 << "Copy/Write Routine Failed! Will terminate now!" << true << "Done";
        QTest::newRow("protect target file exists keeps the bar")
            << "protect" << 5 << "File already exists in the specified folder!" << false << "Done";
        QTest::newRow("unknown code") << "export" << 40 << "before" << false << "Cancel";
    }

    void statusReactionsOfChosenCells() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, barHidden);
        QFETCH(QString, button);
        TFrmProgress window(nullptr, RequestFor(kind));
        window.lblStatus->setText(QStringLiteral("before"));
        window.EngineStatus(code);
        QCOMPARE(window.lblStatus->text(), message);
        QCOMPARE(window.pBar->isHidden(), barHidden);
        QCOMPARE(window.btnCancel->text(), button);
    }

    void startsWithItsInitialState() {
        TFrmProgress window(nullptr, RequestFor(QStringLiteral("export")));
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Please wait..."));
        QCOMPARE(window.btnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(window.btnCancel->geometry(), QRect(488, 360, 88, 25));
        QCOMPARE(window.pBar->Position(), 50);
        QCOMPARE(window.pBar->Max(), 100);
        QCOMPARE(window.pBar->Mode(), TProgressMode::pmNormal);
        QCOMPARE(window.pBar->ColorSet(), TProgressColorSet::csBlue);
        QVERIFY(window.pBar->Visible());
        QVERIFY(window.lblShowError->isHidden());
        QVERIFY(window.lstFiles->isHidden());
        QCOMPARE(window.lstFiles->count(), 0);
    }

    void progressOutsideZeroToHundredLeavesTheBar_data() {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("position");
        QTest::newRow("in range") << QList<int>{10, 0, 100, 37} << 37;
        QTest::newRow("below zero") << QList<int>{20, -1} << 20;
        QTest::newRow("above hundred") << QList<int>{20, 101} << 20;
        QTest::newRow("far out") << QList<int>{64, -2147483647, 2147483647} << 64;
        QTest::newRow("only out of range") << QList<int>{-5, 150} << 50;
    }

    void progressOutsideZeroToHundredLeavesTheBar() {
        QFETCH(QList<int>, values);
        QFETCH(int, position);
        TFrmProgress window(nullptr, RequestFor(QStringLiteral("unprotect")));
        for (const int value : values) {
            window.EngineProgress(value);
        }
        QCOMPARE(window.pBar->Position(), position);
    }

    void protectEndsWithBarHiddenAfterEraseDoneThenProtected() {
        TFrmProgress window(nullptr, RequestFor(QStringLiteral("protect")));
        window.EngineStatus(STATUS_ERASE_DONE);
        QCOMPARE(window.btnCancel->text(), QStringLiteral("Done"));
        QVERIFY(window.pBar->Visible());
        window.EngineErrorList({"/data/a.txt"});
        window.EngineStatus(STATUS_PROTECTED);
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Protected Successfully"));
        QVERIFY(!window.pBar->Visible());
        QCOMPARE(window.btnCancel->text(), QStringLiteral("Done"));
        QVERIFY(!window.lblShowError->isHidden());
    }

    void errorListFillsAndTheLinkToggles() {
        // Shown and activated, it runs an export of a container that is not
        // there: it ends at once and lists nothing itself.
        Sandbox sandbox;
        ExportJob job;
        job.ExportPath = sandbox.Path("Exported");
        job.StoragePath = sandbox.DataLocation() + "/{NO-SUCH}.cv";
        TFrmProgress window(nullptr, job);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.EngineErrorList({"/home/a/one.txt", "/home/a/two\\.txt"});
        window.EngineErrorList({"/home/a/three.txt"});
        QCOMPARE(window.pBar->ColorSet(), TProgressColorSet::csRed);
        QVERIFY(window.lblShowError->isVisible());
        QCOMPARE(window.lblShowError->text(), QStringLiteral("Show Errors"));
        QCOMPARE(window.lstFiles->count(), 3);
        QCOMPARE(window.lstFiles->item(0)->text(), QStringLiteral("/home/a/one.txt"));
        QCOMPARE(window.lstFiles->item(1)->text(), QStringLiteral("/home/a/two\\.txt"));
        QCOMPARE(window.lstFiles->item(2)->text(), QStringLiteral("/home/a/three.txt"));
        QVERIFY(!window.lstFiles->isVisible());

        // Clicked through the window, so that the events come as the window
        // system sends them, a double click's included.
        const QPoint link = window.lblShowError->geometry().center();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, link);
        QVERIFY(window.lstFiles->isVisible());
        QCOMPARE(window.lblShowError->text(), QStringLiteral("Hide Errors"));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, link);
        QVERIFY(!window.lstFiles->isVisible());
        QCOMPARE(window.lblShowError->text(), QStringLiteral("Show Errors"));

        // A double click is two clicks: the list ends as it was.
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, link);
        QVERIFY(!window.lstFiles->isVisible());
        QCOMPARE(window.lblShowError->text(), QStringLiteral("Show Errors"));
        // And a click after it still counts.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, link);
        QVERIFY(window.lstFiles->isVisible());

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(window.lblShowError, &enter);
        QVERIFY(window.lblShowError->font().bold());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window.lblShowError, &leave);
        QVERIFY(!window.lblShowError->font().bold());
    }

    // Where nothing activates the window, the run starts all the same once
    // the window is shown; whichever of the two comes first starts it, and
    // only it.
    void startsOnceWhetherActivatedOrNot_data() {
        QTest::addColumn<bool>("activated");
        QTest::newRow("activated at its show") << true;
        QTest::newRow("never activated") << false;
    }

    void startsOnceWhetherActivatedOrNot() {
        QFETCH(bool, activated);
        Sandbox sandbox;
        UnprotectJob job;
        job.TargetFolder = sandbox.Path("");
        job.StoragePath = sandbox.DataLocation() + "/{NO-SUCH}.cv";
        TFrmProgress window(nullptr, job);
        ActivationBlocker blocker;
        if (!activated) {
            window.installEventFilter(&blocker);
        }
        // Every message the window showed, once per change.
        std::vector<QString> shown;
        EngineGate log([&] {
            if (shown.empty() || shown.back() != window.lblStatus->text()) {
                shown.push_back(window.lblStatus->text());
            }
            return false;
        });
        if (activated) {
            QVERIFY(ShowAndActivate(window));
        } else {
            window.show();
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Storage Missing"), kEngineLimitMs);
        // The other way in comes too, late: it starts nothing more.
        window.removeEventFilter(&blocker);
        QVERIFY(ShowAndActivate(window));
        QCoreApplication::processEvents();
        WaitForEngines();
        QCOMPARE(shown, (std::vector<QString>{"Initializing Decryption Module...", "Storage Missing"}));
    }

    void closedBeforeItStartedRunsNothing() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Untouched", 3, 100);
        const auto original = Snapshot(folder);
        TFrmProgress window(nullptr, sandbox.PrepareProtect(folder));
        ActivationBlocker blocker;
        window.installEventFilter(&blocker);
        window.show();
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(TWorker::RunningCount(), 0);
        QCOMPARE(window.pBar->Mode(), TProgressMode::pmNormal);
        QCOMPARE(Snapshot(folder), original);
    }

    void unprotectIntoAMissingFolderEnds() {
        Sandbox sandbox;
        const std::string container = sandbox.DataLocation() + "/{KEPT}.cv";
        WriteFile(container, "a container");
        UnprotectJob job;
        job.TargetFolder = sandbox.Path("no-such-folder");
        job.StoragePath = container;
        job.SelectedIndexRecord = 1;
        ShellOpenRecorder shell;
        QCOMPARE(RunToTheEnd(job), QStringLiteral("The folder to restore into is missing"));
        QCOMPARE(ReadFile(container), std::string("a container"));
    }

    void protectOfNoFolderEnds() {
        Sandbox sandbox;
        ProtectJob job = sandbox.PrepareProtect(sandbox.MakeFolder("Unused", 1, 10));
        job.SourceFolder.clear();
        QCOMPARE(RunToTheEnd(job), QStringLiteral("Folder to protect is missing"));
        QCOMPARE(TWorker::RunningCount(), 0);
    }

    // An index that cannot be changed ends the run with the text of its
    // operation, and what would have gone stays.
    void indexThatCannotBeChangedEndsTheRun() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Letters", 4, 1000);
        const ProtectJob protect = sandbox.PrepareProtect(folder);
        const std::string container = protect.StoragePath;
        QCOMPARE(RunToTheEnd(protect), QStringLiteral("Protected Successfully"));
        const std::string exported = sandbox.Path("Letters.export");
        ExportJob exportJob;
        exportJob.ExportPath = exported;
        exportJob.StoragePath = container;
        exportJob.RemoveAfterExport = false;
        QCOMPARE(RunToTheEnd(exportJob), QStringLiteral("Exported Successfully"));

        std::filesystem::remove(ConfigDatabasePath());
        const std::string again = sandbox.MakeFolder("Again", 4, 1000);
        const auto original = Snapshot(again);
        QCOMPARE(RunToTheEnd(sandbox.PrepareProtect(again)),
                 QStringLiteral("Index Update Failed! The folder was left in place."));
        QCOMPARE(Snapshot(again), original);

        std::filesystem::remove(container);
        ImportJob importJob;
        importJob.FolderName = "Letters";
        importJob.ImportPath = exported;
        importJob.StoragePath = container;
        QCOMPARE(RunToTheEnd(importJob), QStringLiteral("Index Update Failed! The imported file was left in place."));
        QVERIFY(std::filesystem::is_regular_file(exported));
        QVERIFY(!std::filesystem::exists(container));
    }

    void protectAndUnprotectRealFolders() {
        Sandbox sandbox;
        ShellOpenRecorder shell;
        const std::string folder = sandbox.MakeFolder("Holiday Photos", 14, 300000);
        const auto original = Snapshot(folder);
        const ProtectJob protect = sandbox.PrepareProtect(folder);
        const std::string container = protect.StoragePath;

        {
            TFrmProgress window(nullptr, protect);
            QVERIFY(ShowAndActivate(window));
            // The folder is walked first, with the moving block.
            QCOMPARE(window.pBar->Mode(), TProgressMode::pmMarquee);
            QCOMPARE(TWorker::RunningCount(), 1);
            // Switching away and back, while the walk is still going and again
            // later, starts nothing more.
            QWidget other;
            QVERIFY(ShowAndActivate(window));
            QCOMPARE(TWorker::RunningCount(), 1);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));

            QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Protected Successfully"),
                                      kEngineLimitMs);
            // A second engine would still be reporting: let every worker end.
            WaitForEngines();
            QCOMPARE(window.lblStatus->text(), QStringLiteral("Protected Successfully"));
            QCOMPARE(window.pBar->Mode(), TProgressMode::pmNormal);
            QVERIFY(!window.pBar->Visible());
            QCOMPARE(window.btnCancel->text(), QStringLiteral("Done"));
            QVERIFY(window.lblShowError->isHidden());
            QCOMPARE(window.Listed().FileCount, 14);
            // The credentials were handed to the engine and are gone here.
            const ProtectJob& held = std::get<ProtectJob>(window.Request());
            QVERIFY(held.UserId.empty() && held.Password.empty() && held.RecoveryKey.empty());

            QTest::mouseClick(window.btnCancel, Qt::LeftButton);
            QVERIFY(!window.isVisible());
            QVERIFY(window.ChainCancelled());
        }
        QVERIFY(shell.Opened.empty()); // only an unprotect opens its folder
        QVERIFY(std::filesystem::is_regular_file(container));
        QVERIFY(!std::filesystem::exists(folder));
        const std::vector<IndexRecord> records = sandbox.IndexRecords();
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(records[0].FolderName.Get(), std::string("Holiday Photos"));

        const std::string target = sandbox.Path("restored");
        std::filesystem::create_directories(target);
        {
            TFrmProgress window(nullptr, sandbox.PrepareUnprotect(1, target), "Holiday Photos");
            QVERIFY(ShowAndActivate(window));
            QCOMPARE(window.pBar->Mode(), TProgressMode::pmNormal);
            QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Unlocked Successfully"),
                                      kEngineLimitMs);
            QCOMPARE(window.pBar->Position(), 100);
            QVERIFY(!window.pBar->Visible());
            QTest::mouseClick(window.btnCancel, Qt::LeftButton);
            QVERIFY(window.ChainCancelled());
        }
        QCOMPARE(shell.Opened, (std::vector<std::string>{target + "/Holiday Photos"}));
        QCOMPARE(Snapshot(target + "/Holiday Photos"), original);
        QVERIFY(!std::filesystem::exists(container));
        QVERIFY(sandbox.IndexRecords().empty());
    }

    void exportAndImportRunThroughTheWindow() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Taxes", 6, 5000);
        const ProtectJob protect = sandbox.PrepareProtect(folder);
        const std::string container = protect.StoragePath;
        QCOMPARE(RunToTheEnd(protect), QStringLiteral("Protected Successfully"));

        const std::string exported = sandbox.Path("exports") + "/Taxes";
        std::filesystem::create_directories(sandbox.Path("exports"));
        ExportJob exportJob;
        exportJob.ExportPath = exported;
        exportJob.StoragePath = container;
        exportJob.RemoveAfterExport = true;
        exportJob.SelectedIndexRecord = 1;
        QCOMPARE(RunToTheEnd(exportJob), QStringLiteral("Exported Successfully"));
        QVERIFY(std::filesystem::is_regular_file(exported));
        QVERIFY(!std::filesystem::exists(container));
        QVERIFY(sandbox.IndexRecords().empty());

        ImportJob importJob;
        importJob.FolderName = "Taxes";
        importJob.ImportPath = exported;
        importJob.StoragePath = container;
        QCOMPARE(RunToTheEnd(importJob), QStringLiteral("Imported Successfully"));
        QVERIFY(std::filesystem::is_regular_file(container));
        QCOMPARE(sandbox.IndexRecords().size(), std::size_t(1));
    }

    void protectListsWhatItCouldNotStore() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Letters", 4, 1000);
        // A name the container cannot hold: kept in place and listed.
        const std::string odd = folder + "/odd\\name.txt";
        WriteFile(odd, "kept");
        TFrmProgress window(nullptr, sandbox.PrepareProtect(folder));
        QVERIFY(ShowAndActivate(window));
        QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Protected Successfully"), kEngineLimitMs);
        QVERIFY(!window.pBar->Visible());
        QCOMPARE(window.pBar->ColorSet(), TProgressColorSet::csRed);
        QVERIFY(!window.lblShowError->isHidden());
        QCOMPARE(window.lstFiles->count(), 1);
        QCOMPARE(window.lstFiles->item(0)->text(), QString::fromStdString(odd));
        QCOMPARE(ReadFile(odd), std::string("kept"));
    }

    void doneAfterAFailedUnprotectStillOpensTheTarget() {
        Sandbox sandbox;
        ShellOpenRecorder shell;
        const std::string target = sandbox.Path("restore-here");
        std::filesystem::create_directories(target);
        UnprotectJob job;
        job.TargetFolder = target;
        job.StoragePath = sandbox.DataLocation() + "/{NO-SUCH}.cv";
        TFrmProgress window(nullptr, job, "Gone");
        QVERIFY(ShowAndActivate(window));
        QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Storage Missing"), kEngineLimitMs);
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
        QCOMPARE(shell.Opened, (std::vector<std::string>{target + "/Gone"}));
        QVERIFY(!std::filesystem::exists(target + "/Gone"));
    }

    void closingDuringTheWalkStartsNoProtect() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Walked", 30, 1000);
        const auto original = Snapshot(folder);
        {
            TFrmProgress window(nullptr, sandbox.PrepareProtect(folder));
            QVERIFY(ShowAndActivate(window));
            // The walk hands its result to the GUI thread, which has not run
            // since: it is still going.
            QCOMPARE(TWorker::RunningCount(), 1);
            QTest::mouseClick(window.btnCancel, Qt::LeftButton);
        }
        WaitForEngines();
        QCOMPARE(Snapshot(folder), original);
        QVERIFY(sandbox.IndexRecords().empty());
        QVERIFY(std::filesystem::is_empty(sandbox.DataLocation()));
    }

    void closingWhileProtectingLetsTheEngineFinishAlone() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Running", 20, 200000);
        const ProtectJob protect = sandbox.PrepareProtect(folder);
        const std::string container = protect.StoragePath;
        auto window = std::make_unique<TFrmProgress>(nullptr, protect);
        EngineGate gate([&window] { return window && window->lblStatus->text() == QStringLiteral("Protecting...."); });
        QVERIFY(ShowAndActivate(*window));
        QTRY_VERIFY_WITH_TIMEOUT(gate.Holding(), kEngineLimitMs);
        QCOMPARE(TWorker::RunningCount(), 1);
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        QVERIFY(!WindowRegistry(WindowKind::TFrmProgress).Open);
        // Freed at once, as its wizard does; the engine goes on.
        window.reset();
        gate.Release();
        WaitForEngines();
        QVERIFY(std::filesystem::is_regular_file(container));
        QCOMPARE(sandbox.IndexRecords().size(), std::size_t(1));
        QVERIFY(!std::filesystem::exists(folder));
    }

private:
    GuiTestFixture fixture_;
};

static RegisterSuite<ProgressTest> registerProgressTest("ProgressTest");

#include "ProgressTest.moc"
