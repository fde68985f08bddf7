/*
 * Checks how the program shows message boxes, browses for files and folders and opens folders with
 * the desktop. Each path is checked twice: once with the real Qt dialogs, driven by WhenModal
 * handlers that act on each modal window as it appears, and once with recorders that answer in a
 * person's place. Failures of the modal harness collect in ModalFailures. Each test that shows a
 * real dialog checks that list is empty, and the tests that make it fail on purpose clear it
 * themselves. The fixture is begun and ended around every test function.
 */
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

using namespace corvane;
using namespace corvane::test;

class SeamsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, so every test runs inside
    // its own Begin and End of the fixture.
    void init() { fixture_.Begin(); }
    void cleanup() { fixture_.End(); }

    void messageBoxShowsARealBoxAndReturnsTheButtonPressed() {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The handler is set up before the call, because ShowMessageBox blocks until the box
        // closes. When the box opens, the handler reads what it shows and presses Cancel, which
        // lets the call return.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(QMessageBox::Cancel)->click();
        });
        // The text carries a carriage return, and the box is expected to show it as a line feed.
        const QMessageBox::StandardButton pressed =
            ShowMessageBox(nullptr, QStringLiteral("First line\rSecond line"), QStringLiteral("Critical Error"),
                           MessageIcon::Error, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(ModalFailures().empty());
        QCOMPARE(pressed, QMessageBox::Cancel);
        // The title names the box, then the program.
        QCOMPARE(caption, QStringLiteral("Critical Error \u2014 Corvane"));
        QCOMPARE(text, QStringLiteral("First line\nSecond line"));
        // MessageIcon::Error is shown as Qt's Critical icon.
        QCOMPARE(icon, QMessageBox::Critical);
    }

    void messageBoxRecorderAnswersInPlaceOfAPerson() {
        // While the recorder lives, ShowMessageBox shows nothing: it records each request and
        // returns the next queued answer.
        MessageBoxRecorder boxes;
        boxes.Answers.push_back(QMessageBox::Cancel);
        QWidget owner;
        QCOMPARE(ShowMessageBox(&owner, QStringLiteral("Sure?"), QStringLiteral("Corvane"), MessageIcon::Information,
                                QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        // Without a queued answer: the first button of the box.
        QCOMPARE(
            ShowMessageBox(&owner, QStringLiteral("Noted"), QStringLiteral("Information"), MessageIcon::Information),
            QMessageBox::Ok);
        // Both calls are recorded in order, including the one that was answered with the box's
        // first button.
        QCOMPARE(boxes.Requests.size(), std::size_t(2));
        QCOMPARE(boxes.Requests[0].Owner, &owner);
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Sure?"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Corvane"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
        QCOMPARE(boxes.Requests[0].Buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(boxes.Requests[1].Caption, QStringLiteral("Information"));
    }

    void browseForFolderReturnsTheChosenFolderOrNothing() {
        // The folder is made inside a temporary directory so the dialog has a real folder to
        // select.
        TempDir dir;
        const std::string chosen = dir / "Chosen";
        std::filesystem::create_directories(chosen);
        QString title;
        bool selected = false;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            // The dialog starts in the temporary directory, so the chosen folder is found by its
            // full path.
            dialog->setDirectory(QString::fromStdString(dir.Path().string()));
            selected = SelectInFileDialog(dialog, QString::fromStdString(chosen));
            selected ? static_cast<QDialog*>(dialog)->accept() : dialog->reject(); // as the Open button does
        });
        QCOMPARE(BrowseForFolder(nullptr, QStringLiteral("Location to decrypt")), chosen);
        QVERIFY(selected);
        QCOMPARE(title, QStringLiteral("Location to decrypt"));

        // A rejected dialog makes BrowseForFolder return an empty string.
        WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        QCOMPARE(BrowseForFolder(nullptr, QStringLiteral("Location to decrypt")), std::string());
        QVERIFY(ModalFailures().empty());
    }

    // Two rows: the import dialog must accept an existing file and an existing folder alike.
    void browseForFileTakesAFileOrAFolder_data() {
        QTest::addColumn<QString>("pick");
        QTest::newRow("file") << "export.cv";
        QTest::newRow("folder") << "Exports";
    }

    void browseForFileTakesAFileOrAFolder() {
        QFETCH(QString, pick);
        TempDir dir;
        std::filesystem::create_directories(dir / "Exports");
        WriteFile(dir / "export.cv", "container");
        bool focused = false;
        bool selected = false;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->setDirectory(QString::fromStdString(dir.Path().string()));
            // Active with the name field focused, as it is whenever the window
            // system is quicker than the test.
            dialog->activateWindow();
            // This is true only if the dialog became the active window and something in the
            // application holds focus; selecting must still work in that state.
            focused = QTest::qWaitForWindowActive(dialog) && QApplication::focusWidget() != nullptr;
            selected = SelectInFileDialog(dialog, QString::fromStdString(dir / pick.toStdString()));
            selected ? static_cast<QDialog*>(dialog)->accept() : dialog->reject(); // as the Open button does
        });
        // The returned path is the directory joined with the picked name, compared as a
        // std::string.
        QCOMPARE(BrowseForFile(nullptr, QStringLiteral("Import Protected Storage")), dir / pick.toStdString());
        QVERIFY(focused);
        QVERIFY(selected);
        QVERIFY(ModalFailures().empty());
    }

    // A modal window its test leaves open (here one that opened another box
    // inside it, as a file dialog does for a name it cannot find) is rejected
    // with everything above it, and the test fails instead of hanging.
    void aModalWindowLeftOpenIsRejectedAndReported() {
        bool innerShown = false;
        // The handler opens a box inside the file dialog and returns without closing either, so
        // the harness has to close both.
        WhenModal<QFileDialog>(
            [&](QFileDialog* dialog) {
                WhenModal<QMessageBox>([&](QMessageBox*) { innerShown = true; });
                (void)ShowMessageBox(dialog, QStringLiteral("not found"), QStringLiteral("Import"), MessageIcon::Error);
            },
            kModalComeLimitMs, 300);
        QCOMPARE(BrowseForFile(nullptr, QStringLiteral("Import Protected Storage")), std::string());
        QVERIFY(innerShown);
        // Nothing modal is left open once the harness has rejected the whole stack.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Exactly one failure is reported, and it names the window the test left open: the file
        // dialog, not the box above it.
        QCOMPARE(ModalFailures().size(), std::size_t(1));
        QVERIFY2(ModalFailures().front().contains(QStringLiteral("QFileDialog")), qPrintable(ModalFailures().front()));
        // Cleared because this failure is expected; other tests require the list to be empty.
        ModalFailures().clear();
    }

    void aModalWindowThatNeverComesIsReported() {
        // No window ever carries this name, so the wait runs out and records a failure.
        WhenModalNamed(
            QStringLiteral("no such window"), [](QWidget*) {}, 100);
        // QTRY_COMPARE keeps processing events until the count reaches one, so the failure may be
        // recorded after WhenModalNamed has returned.
        QTRY_COMPARE(ModalFailures().size(), std::size_t(1));
        ModalFailures().clear();
    }

    void browseRecorderAndShellRecorderStandIn() {
        BrowseRecorder browse;
        // One queued answer: the first browse takes it, and the second finds the queue empty and
        // gets an empty string.
        browse.Answers.push_back("/picked/folder");
        ShellOpenRecorder shell;
        QWidget owner;
        QCOMPARE(BrowseForFolder(&owner, QStringLiteral("Location to Export")), std::string("/picked/folder"));
        QCOMPARE(BrowseForFile(&owner, QStringLiteral("Import Protected Storage")), std::string());
        QCOMPARE(browse.Calls.size(), std::size_t(2));
        QCOMPARE(browse.Calls[0].Kind, BrowseKind::Folder);
        QCOMPARE(browse.Calls[0].Owner, &owner);
        QCOMPARE(browse.Calls[1].Kind, BrowseKind::File);
        QCOMPARE(browse.Calls[1].Title, QStringLiteral("Import Protected Storage"));
        // ShellOpenRecorder keeps the path instead of launching anything.
        ShellOpen("/restored/Holiday Photos");
        QCOMPARE(shell.Opened, std::vector<std::string>{"/restored/Holiday Photos"});
    }

    // With no program on the system to open a folder, opening the restored
    // folder prints nothing on the terminal; other messages still pass.
    void openingWithoutALauncherPrintsNothing() {
        QTemporaryDir nothingHere;
        QVERIFY(nothingHere.isValid());
        // PATH and the desktop-session variables are saved first, so they can be put back after
        // the opening.
        const QByteArray path = qgetenv("PATH");
        const QStringList sessionNames = {"BROWSER", "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION",
                                          "GNOME_DESKTOP_SESSION_ID"};
        std::vector<std::pair<QByteArray, QByteArray>> session;
        for (const QString& name : sessionNames) {
            session.emplace_back(name.toLatin1(), qgetenv(name.toLatin1().constData()));
            // Each variable is unset so nothing tells the opener which desktop is running.
            qunsetenv(name.toLatin1().constData());
        }
        // PATH now names only an empty directory, so no launcher program can be found.
        qputenv("PATH", QFile::encodeName(nothingHere.path()));
        // Emptied first, so only the warnings of this opening are compared.
        PrintedWarnings().clear();
        // The previous handler is kept and reinstalled right after the opening, so messages
        // outside this span are printed as usual.
        const QtMessageHandler before = qInstallMessageHandler(KeepWarning);
        ShellOpen(nothingHere.path().toStdString());
        // A marker warning after the opening shows that the handler still records what is sent to
        // it.
        qWarning("after the opening");
        qInstallMessageHandler(before);
        qputenv("PATH", path);
        // Only variables that had a value are put back.
        for (const auto& [name, value] : session) {
            if (!value.isEmpty()) {
                qputenv(name.constData(), value);
            }
        }
        // The marker must be the only warning kept: the opening itself added none.
        QCOMPARE(PrintedWarnings(), QStringList{QStringLiteral("after the opening")});
    }

private:
    // A function-local static, because a QtMessageHandler is a plain function pointer and cannot
    // reach the test object.
    static QStringList& PrintedWarnings() {
        static QStringList warnings;
        return warnings;
    }
    // Keeps only warnings. The handler does not call the previous one, so every other message type
    // is dropped while it is installed.
    static void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) {
            PrintedWarnings().push_back(text);
        }
    }

    GuiTestFixture fixture_;
};

// A static object, so the suite is registered under this name before main runs.
static RegisterSuite<SeamsTest> registerSeamsTest("SeamsTest");

#include "SeamsTest.moc"
