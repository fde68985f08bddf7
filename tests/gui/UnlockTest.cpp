/*
 * Qt Test suite for TFrmUnlock, the window that takes a user ID and password for a protected
 * folder's record and starts an unprotect into a destination. Each test builds a Protected
 * sandbox: a folder protected through the console's flow, its record chosen, and a Documents
 * folder set as the destination. Some tests drive the window directly. Others open it as a modal
 * child of a Console, with a WhenModal handler typing and clicking as the user would. Recorders
 * capture message boxes, browse dialogs, shell opens and the progress run, and the tests compare
 * those with the restored files and with whether the chain of windows closed.
 */
#include "ChildProcessSupport.h"
#include "GuiTestMain.h"
#include "WizardTestSupport.h"
#include "wizards/FrmUnlock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

// A container of "Holiday Photos" protected as "alice" / "Secret-1", record 1
// chosen as the console does, and a Documents folder to restore into.
struct Protected {
    // Members are initialised in declaration order, and the ones below use the sandbox, so it
    // comes first.
    Sandbox sandbox;
    std::string folder = sandbox.MakeFolder("Holiday Photos", 9, 3000);
    // The snapshot is taken before protecting, so a restored folder can be compared with the
    // original contents.
    std::map<std::string, std::string> original = Snapshot(folder);
    std::string documents = sandbox.Path("Documents");
    std::string container;
    ChosenRecord chosen;
    // ready turns true only if protecting reports success and record 1 can be chosen. Every test
    // checks it before using the rest.
    bool ready = false;

    explicit Protected(const std::string& userId = "alice", const std::string& password = "Secret-1") {
        std::filesystem::create_directories(documents);
        // && skips choosing a record when protecting failed.
        ready = ProtectFolder(sandbox, folder, userId, password) == QStringLiteral("Protected Successfully") &&
                ChooseRecord(sandbox, 1, chosen);
        // The record's storage path is the container file that a successful unprotect removes.
        container = chosen.Record.StoragePath.Get();
        // DocumentsFolder is the destination the window shows and the unprotect uses. A browse
        // changes it, and a later wizard reads it.
        DocumentsFolder() = documents;
    }
};

} // namespace

class UnlockTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }

    void cleanup() { fixture_.End(); }

    void showsTheFolderAndIsBuiltForTheKeyboard() {
        Protected it;
        QVERIFY(it.ready);
        // The window is built without a parent, straight from the chosen record.
        TFrmUnlock window(nullptr, it.chosen);
        window.show();
        QCOMPARE(window.lblLoginConsole->text(), QStringLiteral("Data Decryption Module"));
        QCOMPARE(window.lblFolder->text(), QStringLiteral("Decrypt Folder - "));
        QCOMPARE(window.lblFolderName->text(), QStringLiteral("Holiday Photos"));
        QCOMPARE(window.edtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(window.edtPassword->maxLength(), 25);
        QVERIFY(window.btnNext->isDefault());
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("lblErrorMsg"))->isHidden());
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("imgErrorLogo"))->isHidden());
        QCOMPARE(window.edtUser->accessibleName(), QStringLiteral("User ID"));
        QCOMPARE(window.edtPassword->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(window.btnBrowse->accessibleName(), QStringLiteral("Location to decrypt"));
        QCOMPARE(window.focusWidget(), window.edtUser);
        // Walking seven tab steps from the user ID edit ends back on it, which proves the tab
        // order forms a closed cycle through all seven widgets.
        QCOMPARE(TabWalk(&window, 7), (std::vector<QString>{"edtPassword", "btnBack", "btnNext", "btnCancel",
                                                            "edtDestination", "btnBrowse", "edtUser"}));
    }

    // A name too long for its place is shortened in the middle, not cut off;
    // the tooltip and screen readers get it whole.
    void aLongFolderNameFitsItsPlace() {
        // The 120 repeated characters make the name far wider than its label.
        const std::string name = "Scans of every letter from the tax office " + std::string(120, 'x') + " 2019-2024";
        ChosenRecord chosen;
        chosen.Record.FolderName.Set(name);
        chosen.Number = 1;
        TFrmUnlock window(nullptr, chosen);
        window.show();
        const QString shown = window.lblFolderName->text();
        // The shown text fits the label's width, yet both its start and its end survive, so the
        // cut falls in the middle.
        QVERIFY(window.lblFolderName->fontMetrics().horizontalAdvance(shown) <= window.lblFolderName->width());
        QVERIFY(shown.startsWith(QStringLiteral("Scans of")));
        QVERIFY(shown.endsWith(QStringLiteral("2019-2024")));
        QCOMPARE(window.lblFolderName->toolTip(), QString::fromStdString(name));
        QCOMPARE(window.lblFolderName->accessibleName(), QString::fromStdString(name));
    }

    // Each refusal keeps the window open with its message in the error line,
    // shows no box and leaves the container alone. A one-character user ID is
    // not refused by the window: the header check refuses it.
    void refusesInTheErrorLine_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no user ID") << ""
                                    << "Secret-1"
                                    << "User-ID too small"
                                    << "edtUser";
        QTest::newRow("blanks for a user ID") << "   "
                                              << "Secret-1"
                                              << "User-ID too small"
                                              << "edtUser";
        QTest::newRow("no password") << "alice"
                                     << ""
                                     << "Password too small"
                                     << "edtPassword";
        QTest::newRow("blanks for a password") << "alice"
                                               << "  "
                                               << "Password too small"
                                               << "edtPassword";
        // This row passes the window's own length checks. The failure comes from the credential
        // check, which puts focus on the password.
        QTest::newRow("one-character user ID") << "a"
                                               << "Secret-1"
                                               << "Invalid Credentials Found"
                                               << "edtPassword";
        // Both case rows show that the stored values are compared case-sensitively.
        QTest::newRow("password in another case") << "alice"
                                                  << "secret-1"
                                                  << "Invalid Credentials Found"
                                                  << "edtPassword";
        QTest::newRow("user ID in another case") << "Alice"
                                                 << "Secret-1"
                                                 << "Invalid Credentials Found"
                                                 << "edtPassword";
    }

    void refusesInTheErrorLine() {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        Protected it;
        QVERIFY(it.ready);
        MessageBoxRecorder boxes;
        TFrmUnlock window(nullptr, it.chosen);
        window.show();
        window.activateWindow();
        // The window must be active so that the key clicks and the focus checks below reach its
        // edits.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TypeInto(window.edtUser, userId);
        TypeInto(window.edtPassword, password);
        QTest::keyClick(window.edtPassword, Qt::Key_Return); // Enter presses Next

        auto* error = window.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        QVERIFY(window.isVisible());
        QVERIFY(error->isVisible());
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("imgErrorLogo"))->isVisible());
        QCOMPARE(error->text(), message);
        QVERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        // A refusal raises no box, keeps the container file and leaves exactly one index record.
        QVERIFY(boxes.Requests.empty());
        QVERIFY(std::filesystem::is_regular_file(it.container));
        QCOMPARE(it.sandbox.IndexRecords().size(), std::size_t(1));

        // Typing hides it; typing in the password edit empties it too.
        QTest::keyClicks(window.edtUser, QStringLiteral("x"));
        QVERIFY(error->isHidden());
        QCOMPARE(error->text(), message);
        window.btnNext->click();
        QVERIFY(error->isVisible());
        QTest::keyClicks(window.edtPassword, QStringLiteral("x"));
        QVERIFY(error->isHidden());
        QVERIFY(error->text().isEmpty());
    }

    void aOneCharacterUserIdUnlocksItsContainer() {
        // Protected with a one-character user ID, the same ID unlocks the container, unlike the
        // refused row above.
        Protected it("a", "Secret-1");
        QVERIFY(it.ready);
        ShellOpenRecorder shell;
        Console console;
        ProgressRun run;
        // The handler runs once the modal window opens. OpenChildWindow returns only after the
        // window closes.
        WhenModal<TFrmUnlock>([](TFrmUnlock* window) {
            TypeInto(window->edtUser, QStringLiteral("a"));
            TypeInto(window->edtPassword, QStringLiteral("Secret-1"));
            ClickButton(window, QStringLiteral("btnNext"));
        });
        OpenChildWindow<TFrmUnlock>(&console.Window, it.chosen);
        QCOMPARE(run.Status, QStringLiteral("Unlocked Successfully"));
        QCOMPARE(Snapshot(it.documents + "/Holiday Photos"), it.original);
    }

    // Surrounding blanks match the stored values; the job gets the text as
    // typed, the record and the destination; the folder comes back whole, the
    // container and its record go, and the whole chain closes.
    void unprotectsIntoDocumentsWithTheTextAsTyped() {
        Protected it;
        QVERIFY(it.ready);
        ShellOpenRecorder shell;
        Console console;
        ProgressRun run;
        bool closedItself = false;
        WhenModal<TFrmUnlock>([&](TFrmUnlock* window) {
            TypeInto(window->edtUser, QStringLiteral("  alice "));
            TypeInto(window->edtPassword, QStringLiteral(" Secret-1  "));
            ClickButton(window, QStringLiteral("btnNext"));
            // The handler reads visibility right after Next, so this proves the window hid itself
            // before OpenChildWindow returned.
            closedItself = !window->isVisible();
        });
        const ChildWindowResult left = OpenChildWindow<TFrmUnlock>(&console.Window, it.chosen);

        QVERIFY(run.Came);
        QCOMPARE(run.Status, QStringLiteral("Unlocked Successfully"));
        QVERIFY(run.Kind == Operation::Unprotect);
        // The blanks typed around both values reach the job unchanged. Only the matching against
        // the stored values ignores them.
        QCOMPARE(run.Unprotect.UserId, std::string("  alice "));
        QCOMPARE(run.Unprotect.Password, std::string(" Secret-1  "));
        QCOMPARE(run.Unprotect.RecoveryKey, std::string("NO"));
        QCOMPARE(run.Unprotect.SmartKeyId, std::string("NO"));
        QCOMPARE(run.Unprotect.TargetFolder, it.documents);
        QCOMPARE(run.Unprotect.StoragePath, it.container);
        QCOMPARE(run.Unprotect.ProtectionKind, 0);
        QCOMPARE(run.Unprotect.SelectedIndexRecord, 1);
        QVERIFY(closedItself);
        // After a successful unlock the window reports the chain cancelled, and the console closes
        // with it.
        QVERIFY(left.ChainCancelled);
        QVERIFY(!console.Window.isVisible());
        QVERIFY(!WindowRegistry(WindowKind::TFrmUnlock).Open);

        QCOMPARE(Snapshot(it.documents + "/Holiday Photos"), it.original);
        QVERIFY(!std::filesystem::exists(it.container));
        QVERIFY(it.sandbox.IndexRecords().empty());
        // The restored folder is opened once through the shell.
        QCOMPARE(shell.Opened, (std::vector<std::string>{it.documents + "/Holiday Photos"}));
    }

    // What a browse leaves as the destination: a folder the user may write to
    // replaces it; a cancelled browse, or one the user may not write to, keeps
    // it.
    void browseSetsTheDestinationForTheRun_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("immutable");
        QTest::addColumn<bool>("taken");
        // Rows give the browse answer, whether the folder is made immutable, and whether the
        // destination should change.
        QTest::newRow("a writable folder") << "Restored" << false << true;
        QTest::newRow("cancelled") << "" << false << false;
        QTest::newRow("blanks only") << "  " << false << false;
        QTest::newRow("no write access") << "Locked" << true << false;
    }

    void browseSetsTheDestinationForTheRun() {
        QFETCH(QString, answer);
        QFETCH(bool, immutable);
        QFETCH(bool, taken);
        Protected it;
        QVERIFY(it.ready);
        std::string chosen = answer.toStdString();
        // Cancelled or blank answers are queued as given. Any other answer becomes a real folder
        // in the sandbox.
        if (!answer.trimmed().isEmpty()) {
            chosen = it.sandbox.Path(chosen);
            std::filesystem::create_directories(chosen);
        }
        // Root writes everywhere but into an immutable folder.
        std::optional<ScopedInodeFlags> locked;
        if (immutable) {
            // FS_IMMUTABLE_FL makes the folder unwritable even for root. When Set fails, the file
            // system cannot hold the flag and the row is skipped.
            locked.emplace(chosen, FS_IMMUTABLE_FL);
            if (!locked->Set()) {
                QSKIP("no immutable flag on this file system");
            }
        }
        MessageBoxRecorder boxes;
        BrowseRecorder browse;
        // One answer is queued for the single browse the test makes.
        browse.Answers.push_back(chosen);
        TFrmUnlock window(nullptr, it.chosen);
        window.show();
        // The destination the unprotect would use is shown before and after.
        QCOMPARE(window.edtDestination->text(), QString::fromStdString(it.documents));
        QVERIFY(window.edtDestination->isReadOnly());
        QCOMPARE(window.edtDestination->accessibleName(), QStringLiteral("Restore To"));
        window.btnBrowse->click();
        QCOMPARE(window.edtDestination->text(), QString::fromStdString(taken ? chosen : it.documents));

        QCOMPARE(browse.Calls.size(), std::size_t(1));
        QCOMPARE(browse.Calls[0].Kind, BrowseKind::Folder);
        QCOMPARE(browse.Calls[0].Title, QStringLiteral("Location to decrypt"));
        QCOMPARE(browse.Calls[0].Owner, &window);
        // The shared destination changes only when the browsed folder was taken.
        QCOMPARE(DocumentsFolder(), taken ? chosen : it.documents);
        if (immutable) {
            QCOMPARE(boxes.Requests.size(), std::size_t(1));
            QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Write to this location denied"));
            QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Critical Error"));
            QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        } else {
            QVERIFY(boxes.Requests.empty());
        }
    }

    // The data location, or a folder inside it, is no destination: not when
    // chosen, nor when the run's destination is it at the press of Next.
    void refusesTheDataLocationAsDestination() {
        Protected it;
        QVERIFY(it.ready);
        // The refusal text joins its two sentences with a carriage return.
        const QString refusal =
            QStringLiteral("Cannot restore into the Protected Data Location\rPlease select another location");
        const std::string inside = it.sandbox.DataLocation() + "/inside";
        std::filesystem::create_directories(inside);
        MessageBoxRecorder boxes;
        BrowseRecorder browse;
        // The first browse returns the data location itself and the second a folder inside it.
        // Each is refused with the same box.
        browse.Answers = {it.sandbox.DataLocation(), inside};
        // This recorder counts any progress window shown, and the test expects none.
        Unexpected<TFrmProgress> progress;
        TFrmUnlock window(nullptr, it.chosen);
        window.show();
        window.btnBrowse->click();
        window.btnBrowse->click();
        QCOMPARE(DocumentsFolder(), it.documents);
        QCOMPARE(boxes.Requests.size(), std::size_t(2));
        for (const auto& request : boxes.Requests) {
            QCOMPARE(request.Text, refusal);
            QCOMPARE(request.Icon, MessageIcon::Error);
        }

        // Setting the destination directly skips the browse refusal, so the check made when Next
        // is pressed is exercised on its own.
        DocumentsFolder() = it.sandbox.DataLocation();
        TypeInto(window.edtUser, QStringLiteral("alice"));
        TypeInto(window.edtPassword, QStringLiteral("Secret-1"));
        ClickButton(&window, QStringLiteral("btnNext"));
        QCOMPARE(boxes.Requests.size(), std::size_t(3));
        QCOMPARE(boxes.Requests[2].Text, refusal);
        QCOMPARE(progress.Shown, 0);
        QVERIFY(window.isVisible());
        QVERIFY(std::filesystem::exists(it.container));
    }

    // A destination chosen in a wizard that was then cancelled is where a
    // later unprotect of the run restores to.
    void aChosenDestinationServesTheNextWizard() {
        Protected it;
        QVERIFY(it.ready);
        const std::string chosen = it.sandbox.Path("Elsewhere");
        std::filesystem::create_directories(chosen);
        ShellOpenRecorder shell;
        BrowseRecorder browse;
        browse.Answers.push_back(chosen);
        {
            Console console;
            WhenModal<TFrmUnlock>([](TFrmUnlock* window) {
                ClickButton(window, QStringLiteral("btnBrowse"));
                ClickButton(window, QStringLiteral("btnCancel"));
            });
            OpenChildWindow<TFrmUnlock>(&console.Window, it.chosen);
        }
        Console console;
        ProgressRun run;
        QString shown;
        WhenModal<TFrmUnlock>([&](TFrmUnlock* window) {
            shown = window->edtDestination->text();
            TypeInto(window->edtUser, QStringLiteral("alice"));
            TypeInto(window->edtPassword, QStringLiteral("Secret-1"));
            ClickButton(window, QStringLiteral("btnNext"));
        });
        OpenChildWindow<TFrmUnlock>(&console.Window, it.chosen);
        // The remembered destination is shown, not silently used.
        QCOMPARE(shown, QString::fromStdString(chosen));
        QCOMPARE(run.Status, QStringLiteral("Unlocked Successfully"));
        QCOMPARE(Snapshot(chosen + "/Holiday Photos"), it.original);
        // Nothing is restored into Documents, so the remembered destination alone was used.
        QVERIFY(!std::filesystem::exists(it.documents + "/Holiday Photos"));
    }

    void aContainerGoneSinceTheConsoleIsInvalid() {
        Protected it;
        QVERIFY(it.ready);
        MessageBoxRecorder boxes;
        TFrmUnlock window(nullptr, it.chosen);
        window.show();
        // The container is removed after the window is shown, so only the check at Next can find
        // it gone.
        std::filesystem::remove(it.container);
        TypeInto(window.edtUser, QStringLiteral("alice"));
        TypeInto(window.edtPassword, QStringLiteral("Secret-1"));
        window.btnNext->click();
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Invalid Storage Found"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Critical Error"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        QVERIFY(window.isVisible());
        // A missing container is reported in a box, not in the error line.
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("lblErrorMsg"))->isHidden());
    }

    // Back returns to the console; Cancel, by click or by Escape, closes it
    // too. Nothing runs.
    void leavingTellsTheConsole_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("consoleStays");
        // A key of 0 means the named button is clicked. Any other value is pressed as a key in the
        // user ID edit.
        QTest::newRow("Back") << 0 << "btnBack" << true;
        QTest::newRow("Cancel") << 0 << "btnCancel" << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << "" << false;
    }

    void leavingTellsTheConsole() {
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(bool, consoleStays);
        Protected it;
        QVERIFY(it.ready);
        Console console;
        WhenModal<TFrmUnlock>([&](TFrmUnlock* window) {
            // What the window held before is not what it says when left.
            window->SetChainCancelled(consoleStays);
            QVERIFY(WindowRegistry(WindowKind::TFrmUnlock).Open);
            TypeInto(window->edtUser, QStringLiteral("alice"));
            if (key != 0) {
                QTest::keyClick(window->edtUser, Qt::Key(key));
            } else {
                ClickButton(window, button);
            }
        });
        const ChildWindowResult left = OpenChildWindow<TFrmUnlock>(&console.Window, it.chosen);
        // Back leaves the chain open and the console visible. Cancel and Escape cancel the chain
        // and close the console.
        QCOMPARE(left.ChainCancelled, !consoleStays);
        QCOMPARE(console.Window.isVisible(), consoleStays);
        QVERIFY(!WindowRegistry(WindowKind::TFrmUnlock).Open);
        // No row starts an unprotect, so the container file stays.
        QVERIFY(std::filesystem::is_regular_file(it.container));
    }

private:
    GuiTestFixture fixture_;
};

// Registers the suite under this name with the GUI test main.
static RegisterSuite<UnlockTest> registerUnlockTest("UnlockTest");

#include "UnlockTest.moc"
