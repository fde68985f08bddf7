#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "shell/GuiDispatcher.h"
#include "shell/LinkLabel.h"
#include "shell/WindowChain.h"
#include "storage/StatusCodes.h"
#include "storage/Worker.h"
#include "wizards/FrmProgress.h"
#include "wizards/UbuntuProgress.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <map>

using namespace corvane;
using namespace corvane::test;

namespace {

const char* const kKinds[] = {"LOCK_MANAGER", "UNLOCK_MANAGER", "EXPORT_MANAGER", "IMPORT_MANAGER"};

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

// Runs the current OperationKind through a progress window to its end and
// presses Done; the final message.
QString RunToTheEnd() {
    TFrmProgress window(nullptr);
    if (!ShowAndActivate(window)) {
        return {};
    }
    if (!QTest::qWaitFor([&] { return window.btnCancel->text() == QStringLiteral("Done"); }, 60000)) {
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
    void init() {
        ResetSharedValues();
        ModalFailures().clear();
    }

    void cleanup() { WaitForEngines(); }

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
        OperationKind() = kind.toStdString();
        const Operation operation = *OperationFromKind(OperationKind());
        TFrmProgress window(nullptr);
        window.lblStatus->setText(QStringLiteral("before"));
        window.EngineStatus(code);

        const StatusReaction reaction = StatusReactionFor(code, operation);
        const std::string_view message = StatusMessage(code, operation);
        const bool changes = reaction != StatusReaction::None;
        QCOMPARE(window.lblStatus->text(),
                 changes ? QString::fromUtf8(message.data(), qsizetype(message.size())) : QStringLiteral("before"));
        QCOMPARE(window.pBar->isHidden(), reaction == StatusReaction::End);
        const bool ends = reaction == StatusReaction::End || reaction == StatusReaction::EndBarKept;
        QCOMPARE(window.btnCancel->text(), ends ? QStringLiteral("Done") : QStringLiteral("Cancel"));
        if (changes) {
            QVERIFY(!message.empty());
        }
    }

    // Cells of the table written out here, checked on the window
    // itself, so that a wrong table would show here too.
    void statusReactionsOfChosenCells_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("barHidden");
        QTest::addColumn<QString>("button");
        QTest::newRow("protect starting")
            << "LOCK_MANAGER" << 35 << "Intializing Protection Module..." << false << "Cancel";
        QTest::newRow("unprotect starting")
            << "UNLOCK_MANAGER" << 35 << "Initializing Decryption Module..." << false << "Cancel";
        QTest::newRow("export starting") << "EXPORT_MANAGER" << 35 << "Initializing Export Routine..." << false
                                         << "Cancel";
        QTest::newRow("import starting") << "IMPORT_MANAGER" << 35 << "Initializing Import Routine..." << false
                                         << "Cancel";
        QTest::newRow("import no space keeps the bar")
            << "IMPORT_MANAGER" << 15 << "Not enough disk space" << false << "Done";
        QTest::newRow("import storage missing keeps the bar")
            << "IMPORT_MANAGER" << 28 << "Storage Missing" << false << "Done";
        QTest::newRow("export import file missing only shows")
            << "EXPORT_MANAGER" << 6 << "Import File not Found!" << false << "Cancel";
        QTest::newRow("import import file missing only shows")
            << "IMPORT_MANAGER" << 6 << "Import File not Found!" << false << "Cancel";
        QTest::newRow("protect erase done keeps the bar")
            << "LOCK_MANAGER" << 52 << "Secure Erease Completed" << false << "Done";
        QTest::newRow("unprotect erase done only shows")
            << "UNLOCK_MANAGER" << 52 << "Secure Erease Completed" << false << "Cancel";
        QTest::newRow("protected") << "LOCK_MANAGER" << 37 << "Protected Successfully" << true << "Done";
        QTest::newRow("unprotected") << "UNLOCK_MANAGER" << 39 << "Unlocked Successfully" << true << "Done";
        QTest::newRow("unprotect target missing is ignored") << "UNLOCK_MANAGER" << 8 << "before" << false << "Cancel";
        QTest::newRow("protect index update failed")
            << "LOCK_MANAGER" << 56 << "Index Update Failed! The folder was left in place." << true << "Done";
        QTest::newRow("protect copy failed")
            << "LOCK_MANAGER" << 55 << "Copy/Write Routine Failed! Will terminate now!" << true << "Done";
        QTest::newRow("protect target file exists keeps the bar")
            << "LOCK_MANAGER" << 5 << "File already exists in the specified folder!" << false << "Done";
        QTest::newRow("unknown code") << "EXPORT_MANAGER" << 40 << "before" << false << "Cancel";
    }

    void statusReactionsOfChosenCells() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, barHidden);
        QFETCH(QString, button);
        OperationKind() = kind.toStdString();
        TFrmProgress window(nullptr);
        window.lblStatus->setText(QStringLiteral("before"));
        window.EngineStatus(code);
        QCOMPARE(window.lblStatus->text(), message);
        QCOMPARE(window.pBar->isHidden(), barHidden);
        QCOMPARE(window.btnCancel->text(), button);
    }

    void startsWithItsInitialState() {
        OperationKind() = "EXPORT_MANAGER";
        TFrmProgress window(nullptr);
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
        OperationKind() = "UNLOCK_MANAGER";
        TFrmProgress window(nullptr);
        for (const int value : values) {
            window.EngineProgress(value);
        }
        QCOMPARE(window.pBar->Position(), position);
    }

    void protectEndsWithBarHiddenAfterEraseDoneThenProtected() {
        OperationKind() = "LOCK_MANAGER";
        TFrmProgress window(nullptr);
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
        OperationKind() = "NO_ENGINE"; // shown and activated, but nothing to run
        TFrmProgress window(nullptr);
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

    void unknownOperationStartsNothing() {
        Sandbox sandbox;
        OperationKind() = "lock_manager"; // exact and case-sensitive
        TFrmProgress window(nullptr);
        QVERIFY(ShowAndActivate(window));
        QCOMPARE(TWorker::RunningCount(), 0);
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Please wait..."));
        QCOMPARE(window.pBar->Mode(), TProgressMode::pmNormal);
        QCOMPARE(window.btnCancel->text(), QStringLiteral("Cancel"));
    }

    void protectAndUnprotectRealFolders() {
        Sandbox sandbox;
        ShellOpenRecorder shell;
        const std::string folder = sandbox.MakeFolder("Holiday Photos", 14, 300000);
        const auto original = Snapshot(folder);
        sandbox.PrepareProtect(folder);
        const std::string container = NewStoragePath();

        {
            TFrmProgress window(nullptr);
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

            QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Protected Successfully"), 60000);
            // A second engine would still be reporting: let every worker end.
            WaitForEngines();
            QCOMPARE(window.lblStatus->text(), QStringLiteral("Protected Successfully"));
            QCOMPARE(window.pBar->Mode(), TProgressMode::pmNormal);
            QVERIFY(!window.pBar->Visible());
            QCOMPARE(window.btnCancel->text(), QStringLiteral("Done"));
            QVERIFY(window.lblShowError->isHidden());
            QCOMPARE(window.Handover().Stats.FileCount, 14);
            // The credentials were handed to the engine and are gone here.
            QVERIFY(CurrentProtectJob().Password.empty());

            QTest::mouseClick(window.btnCancel, Qt::LeftButton);
            QVERIFY(!window.isVisible());
            QVERIFY(ChainCancelled());
        }
        QVERIFY(shell.Opened.empty()); // only an unprotect opens its folder
        QVERIFY(std::filesystem::is_regular_file(container));
        QVERIFY(!std::filesystem::exists(folder));
        const std::vector<IndexRecord> records = sandbox.IndexRecords();
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(records[0].FolderName.Get(), std::string("Holiday Photos"));

        const std::string target = sandbox.Path("restored");
        std::filesystem::create_directories(target);
        ChainCancelled() = false;
        sandbox.PrepareUnprotect(1, target);
        {
            TFrmProgress window(nullptr);
            QVERIFY(ShowAndActivate(window));
            QCOMPARE(window.pBar->Mode(), TProgressMode::pmNormal);
            QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Unlocked Successfully"), 60000);
            QCOMPARE(window.pBar->Position(), 100);
            QVERIFY(!window.pBar->Visible());
            QTest::mouseClick(window.btnCancel, Qt::LeftButton);
            QVERIFY(ChainCancelled());
        }
        QCOMPARE(shell.Opened, (std::vector<std::string>{target + "/Holiday Photos"}));
        QCOMPARE(Snapshot(target + "/Holiday Photos"), original);
        QVERIFY(!std::filesystem::exists(container));
        QVERIFY(sandbox.IndexRecords().empty());
    }

    void exportAndImportRunThroughTheWindow() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Taxes", 6, 5000);
        sandbox.PrepareProtect(folder);
        const std::string container = NewStoragePath();
        QCOMPARE(RunToTheEnd(), QStringLiteral("Protected Successfully"));

        const std::string exported = sandbox.Path("exports") + "/Taxes";
        std::filesystem::create_directories(sandbox.Path("exports"));
        OperationKind() = "EXPORT_MANAGER";
        CurrentExportJob().ExportPath = exported;
        CurrentExportJob().StoragePath = container;
        CurrentExportJob().RemoveAfterExport = true;
        CurrentExportJob().SelectedIndexRecord = 1;
        QCOMPARE(RunToTheEnd(), QStringLiteral("Exported Successfully"));
        QVERIFY(std::filesystem::is_regular_file(exported));
        QVERIFY(!std::filesystem::exists(container));
        QVERIFY(sandbox.IndexRecords().empty());

        OperationKind() = "IMPORT_MANAGER";
        CurrentImportJob().FolderName = "Taxes";
        CurrentImportJob().ImportPath = exported;
        CurrentImportJob().StoragePath = container;
        QCOMPARE(RunToTheEnd(), QStringLiteral("Imported Successfully"));
        QVERIFY(std::filesystem::is_regular_file(container));
        QCOMPARE(sandbox.IndexRecords().size(), std::size_t(1));
    }

    void protectListsWhatItCouldNotStore() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Letters", 4, 1000);
        // A name the container cannot hold: kept in place and listed.
        const std::string odd = folder + "/odd\\name.txt";
        WriteFile(odd, "kept");
        sandbox.PrepareProtect(folder);
        TFrmProgress window(nullptr);
        QVERIFY(ShowAndActivate(window));
        QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Protected Successfully"), 60000);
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
        OperationKind() = "UNLOCK_MANAGER";
        CurrentFolderName() = "Gone";
        CurrentUnprotectJob().TargetFolder = target;
        CurrentUnprotectJob().StoragePath = sandbox.DataLocation() + "/{NO-SUCH}.cv";
        TFrmProgress window(nullptr);
        QVERIFY(ShowAndActivate(window));
        QTRY_COMPARE_WITH_TIMEOUT(window.lblStatus->text(), QStringLiteral("Storage Missing"), 60000);
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
        QCOMPARE(shell.Opened, (std::vector<std::string>{target + "/Gone"}));
        QVERIFY(!std::filesystem::exists(target + "/Gone"));
    }

    void closingDuringTheWalkStartsNoProtect() {
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Walked", 30, 1000);
        const auto original = Snapshot(folder);
        sandbox.PrepareProtect(folder);
        {
            TFrmProgress window(nullptr);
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
        sandbox.PrepareProtect(folder);
        const std::string container = NewStoragePath();
        auto window = std::make_unique<TFrmProgress>(nullptr);
        EngineGate gate([&window] { return window && window->lblStatus->text() == QStringLiteral("Protecting...."); });
        QVERIFY(ShowAndActivate(*window));
        QTRY_VERIFY_WITH_TIMEOUT(gate.Holding(), 60000);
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
};

static RegisterSuite<ProgressTest> registerProgressTest("ProgressTest");

#include "ProgressTest.moc"
