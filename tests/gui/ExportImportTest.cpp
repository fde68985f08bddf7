/*
 * GUI tests for the folder export window, the two import steps (choosing a container, then either
 * the password step or the smart-key step) and the file choosers these windows open. Most tests
 * build a protected "Taxes" folder through Protected, queue browse answers and message box answers
 * in recorders, and then check what the windows showed, what they refused and what reached disk or
 * the index. Tests that go through the console register a WhenModal callback before
 * OpenChildWindow; the callback drives the window while it runs modally. Some state lasts for the
 * whole run: ExportLocation(), DocumentsFolder() and CurrentSettings(). This is why a destination
 * chosen in one window can be seen by the next one.
 */
#include "ChildProcessSupport.h"
#include "GuiTestMain.h"
#include "WizardTestSupport.h"
#include "storage/ContainerFormat.h"
#include "wizards/FrmExport.h"
#include "wizards/FrmImport.h"
#include "wizards/FrmImportHelper.h"
#include "wizards/FrmSmartImport.h"
#include "wizards/FrmUnlock.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

// "Taxes" protected as "bob" / "Pass-word1", record 1 chosen as the console
// does, and a folder to export into.
struct Protected {
    // Members are initialized in declaration order, so the sandbox exists before folder and
    // original use it. Moving these fields would make them use a sandbox that has not been built.
    Sandbox sandbox;
    std::string folder = sandbox.MakeFolder("Taxes", 7, 2500);
    // Taken before protection, so the round-trip test can compare the unprotected folder with the
    // folder's first contents.
    std::map<std::string, std::string> original = Snapshot(folder);
    // Only a path here; the constructor creates the folder.
    std::string exports = sandbox.Path("Exports");
    std::string container;
    ChosenRecord chosen;
    // A byte copy of the container. It shows that an export copied it exactly, and that a refused
    // export left it untouched.
    std::string containerBytes;
    // False when protection or choosing the record failed. Every test checks it first with
    // QVERIFY.
    bool ready = false;

    // adjust can change the ProtectJob before protecting, as the smart-key test does; the default
    // empty function leaves the job as it is.
    explicit Protected(const std::function<void(ProtectJob&)>& adjust = {}) {
        std::filesystem::create_directories(exports);
        // && short-circuits, so ChooseRecord runs only after protection reported success.
        ready =
            ProtectFolder(sandbox, folder, "bob", "Pass-word1", adjust) == QStringLiteral("Protected Successfully") &&
            ChooseRecord(sandbox, 1, chosen);
        container = chosen.Record.StoragePath.Get();
        // The container is read only when ready, so a failed setup does not read a file that may
        // not exist.
        containerBytes = ready ? ReadFile(container) : std::string();
    }
};

// Finds the label by object name; findChild returns nullptr when there is none, and the tests
// dereference the result directly.
QLabel* ErrorLine(QWidget* window) {
    return window->findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
}

// Types the credentials into a window with edtUser and edtPassword.
template <typename Window> void TypeCredentials(Window* window, const QString& userId, const QString& password) {
    TypeInto(window->edtUser, userId);
    TypeInto(window->edtPassword, password);
}

} // namespace

// Registered by name below. Qt Test calls init before every test function and every data row, and
// cleanup after each one, so each row starts on a fresh fixture.
class ExportImportTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }

    void cleanup() { fixture_.End(); }

    // Checks the export window's labels, password limits, accessible names, tab order and default
    // button for a container with no destination chosen yet.
    void exportIsBuiltForTheKeyboard() {
        Protected it;
        QVERIFY(it.ready);
        TFrmExport window(nullptr, it.chosen);
        window.show();
        QCOMPARE(window.lblLoginConsole->text(), QStringLiteral("Storage Export Module"));
        QCOMPARE(window.lblFolder->text(), QStringLiteral("Export Folder - "));
        QCOMPARE(window.lblFolderName->text(), QStringLiteral("Taxes"));
        QCOMPARE(window.chkDelete->text(), QStringLiteral("Export and Delete"));
        QVERIFY(!window.chkDelete->isChecked());
        QCOMPARE(window.edtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(window.edtPassword->maxLength(), 25);
        QVERIFY(window.edtExport->isReadOnly());
        QVERIFY(ErrorLine(&window)->isHidden());
        QCOMPARE(window.edtExport->accessibleName(), QStringLiteral("Export To"));
        QCOMPARE(window.edtUser->accessibleName(), QStringLiteral("User ID"));
        QCOMPARE(window.edtPassword->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(window.btnBrowse->accessibleName(), QStringLiteral("Location to Export"));
        // No destination yet: choosing one comes first.
        QCOMPARE(window.focusWidget(), window.btnBrowse);
        // Focus starts on btnBrowse and the expected list ends on it again, so the eight tabs make
        // one full cycle through the window.
        QCOMPARE(TabWalk(&window, 8), (std::vector<QString>{"chkDelete", "edtUser", "edtPassword", "btnBack",
                                                            "btnExport", "btnCancel", "edtExport", "btnBrowse"}));
        // A focused button takes Enter itself; in an edit Enter exports.
        QVERIFY(window.btnBrowse->isDefault());
        // Once focus leaves btnBrowse, the dialog's default moves to Export, so Return in an edit
        // starts the export.
        window.edtUser->setFocus();
        QVERIFY(window.btnExport->isDefault());
    }

    // The field shows the destination an export would use: the one kept from
    // earlier in the run, and nothing once a browse was cancelled, after which
    // Export is refused rather than writing below the root folder.
    // The fields that only show a path are read-only to assistive
    // technology too: not editable, and their text cannot be written
    // through it.
    void theShownPathsAreReadOnlyForScreenReaders() {
        // A record built by hand, with no container behind it, is enough here: only the accessible
        // state of the path fields is checked.
        ChosenRecord chosen;
        chosen.Record.FolderName.Set("Taxes");
        chosen.Number = 1;
        ExportLocation() = "/exports";
        DocumentsFolder() = "/restored";
        TFrmExport exportWindow(nullptr, chosen);
        TFrmUnlock unlockWindow(nullptr, chosen);
        TFrmImportHelper importWindow(nullptr);
        exportWindow.show();
        unlockWindow.show();
        importWindow.show();
        const std::vector<QLineEdit*> fields = {exportWindow.edtExport, unlockWindow.edtDestination,
                                                importWindow.edtImport};
        for (QLineEdit* field : fields) {
            field->setText(QStringLiteral("/shown/path"));
            // The Qt accessibility interface that a screen reader would use for this field.
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(field);
            QVERIFY(item != nullptr);
            QVERIFY2(item->state().readOnly, qPrintable(field->objectName()));
            QVERIFY2(!item->state().editable, qPrintable(field->objectName()));
            // Still read, as text.
            QVERIFY(item->textInterface() != nullptr);
            QCOMPARE(item->textInterface()->text(0, item->textInterface()->characterCount()),
                     QStringLiteral("/shown/path"));
            // A field may offer no editable text interface at all. If it does, none of the writes
            // below may change the text.
            if (QAccessibleEditableTextInterface* text = item->editableTextInterface()) {
                // On "/shown/path", replaceText(0, 6) would give "/other/path", insertText would
                // add a leading "x", and deleteText would drop the first three characters.
                text->replaceText(0, 6, QStringLiteral("/other"));
                text->insertText(0, QStringLiteral("x"));
                text->deleteText(0, 3);
            }
            // The text is still exactly what setText put there, so none of the three writes took
            // effect.
            QCOMPARE(field->text(), QStringLiteral("/shown/path"));
        }
    }

    void theFieldShowsTheDestinationThatWillBeUsed() {
        Protected it;
        QVERIFY(it.ready);
        // Acts as the destination kept from an earlier export in this run.
        ExportLocation() = it.exports;
        MessageBoxRecorder boxes;
        BrowseRecorder browse; // answers nothing: cancelled
        TFrmExport window(nullptr, it.chosen);
        window.show();
        QCOMPARE(window.edtExport->text(), QString::fromStdString(it.exports));
        // With a destination already known, focus starts on the user ID instead of Browse, unlike
        // the window in exportIsBuiltForTheKeyboard.
        QCOMPARE(window.focusWidget(), window.edtUser);

        window.btnBrowse->click();
        QCOMPARE(browse.Calls.size(), std::size_t(1));
        QCOMPARE(browse.Calls[0].Kind, BrowseKind::Folder);
        QCOMPARE(browse.Calls[0].Title, QStringLiteral("Location to Export"));
        // A cancelled browse clears both the run-wide destination and the field, rather than
        // keeping the earlier one.
        QVERIFY(ExportLocation().empty());
        QVERIFY(window.edtExport->text().isEmpty());

        TypeCredentials(&window, QStringLiteral("bob"), QStringLiteral("Pass-word1"));
        // Counts how many progress windows are shown; it must stay at zero because the export is
        // refused before any work starts.
        Unexpected<TFrmProgress> progress;
        window.btnExport->click();
        QVERIFY(window.isVisible());
        QVERIFY(ErrorLine(&window)->isVisible());
        QCOMPARE(ErrorLine(&window)->text(), QStringLiteral("Select a location to export to"));
        QCOMPARE(progress.Shown, 0);
        QVERIFY(boxes.Requests.empty());
        // The container is byte for byte what protection wrote.
        QCOMPARE(ReadFile(it.container), it.containerBytes);
        // An empty destination joined with "/Taxes" would land at the file-system root; this shows
        // nothing was written there.
        QVERIFY(!std::filesystem::exists("/Taxes"));
    }

    void browseToAFolderWithoutWriteAccessIsRefused() {
        Protected it;
        QVERIFY(it.ready);
        // Marks the exports folder immutable for the lifetime of locked, so writing into it fails
        // even for the folder's owner.
        ScopedInodeFlags locked(it.exports, FS_IMMUTABLE_FL);
        if (!locked.Set()) {
            QSKIP("no immutable flag on this file system");
        }
        // An earlier destination is set so the test can show that a refused browse clears it
        // instead of falling back to it.
        ExportLocation() = it.sandbox.Path("earlier");
        MessageBoxRecorder boxes;
        BrowseRecorder browse;
        browse.Answers.push_back(it.exports);
        TFrmExport window(nullptr, it.chosen);
        window.show();
        window.btnBrowse->click();
        QCOMPARE(Texts(boxes), std::vector<QString>{QStringLiteral("Write to this location denied")});
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Critical Error"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        // After the refusal, neither the field nor the run-wide destination holds the denied
        // folder.
        QVERIFY(window.edtExport->text().isEmpty());
        QVERIFY(ExportLocation().empty());
    }

    // Wrong credentials are refused in the error line; empty ones are not
    // refused apart, they simply do not match. Typing hides the line.
    void exportRefusesCredentialsThatDoNotMatch_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::newRow("password in another case") << "bob"
                                                  << "pass-word1";
        QTest::newRow("another user") << "bobby"
                                      << "Pass-word1";
        // Empty credentials get the same "Invalid Credentials Found" as wrong ones, not a separate
        // message.
        QTest::newRow("nothing typed") << ""
                                       << "";
    }

    void exportRefusesCredentialsThatDoNotMatch() {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        Protected it;
        QVERIFY(it.ready);
        ExportLocation() = it.exports;
        MessageBoxRecorder boxes;
        TFrmExport window(nullptr, it.chosen);
        window.show();
        TypeCredentials(&window, userId, password);
        window.btnExport->click();
        QVERIFY(ErrorLine(&window)->isVisible());
        QCOMPARE(ErrorLine(&window)->text(), QStringLiteral("Invalid Credentials Found"));
        QVERIFY(boxes.Requests.empty());
        // Nothing was exported to the destination.
        QVERIFY(!std::filesystem::exists(it.exports + "/Taxes"));
        // One typed character hides the error line here; in the import's second step the line
        // stays while typing.
        QTest::keyClicks(window.edtPassword, QStringLiteral("x"));
        QVERIFY(ErrorLine(&window)->isHidden());
    }

    void exportOfAContainerGoneSinceTheConsoleIsInvalid() {
        Protected it;
        QVERIFY(it.ready);
        ExportLocation() = it.exports;
        MessageBoxRecorder boxes;
        TFrmExport window(nullptr, it.chosen);
        window.show();
        // The container is removed after the window is open, so the window still holds the record
        // of a file that is now gone.
        std::filesystem::remove(it.container);
        TypeCredentials(&window, QStringLiteral("bob"), QStringLiteral("Pass-word1"));
        window.btnExport->click();
        QCOMPARE(Texts(boxes), std::vector<QString>{QStringLiteral("Invalid Storage Found")});
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Critical Error"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        // The error box leaves the export window open.
        QVERIFY(window.isVisible());
    }

    // A destination chosen in one export window is used by the next one of
    // the run, which is not browsed. The copy is the container byte for byte;
    // with "Export and Delete" the container and its record go.
    void exportsToTheDestinationOfTheRun_data() {
        QTest::addColumn<bool>("remove");
        QTest::newRow("export") << false;
        QTest::newRow("export and delete") << true;
    }

    void exportsToTheDestinationOfTheRun() {
        QFETCH(bool, remove);
        Protected it;
        QVERIFY(it.ready);
        BrowseRecorder browse;
        browse.Answers.push_back(it.exports);
        {
            Console console;
            WhenModal<TFrmExport>([](TFrmExport* window) {
                ClickButton(window, QStringLiteral("btnBrowse"));
                ClickButton(window, QStringLiteral("btnBack"));
            });
            // Runs the export window modally; the WhenModal callback above drives it.
            OpenChildWindow<TFrmExport>(&console.Window, it.chosen);
            // Back returns to the console instead of closing it.
            QVERIFY(console.Window.isVisible());
        }
        QCOMPARE(ExportLocation(), it.exports);

        Console console;
        // Captures the status and job of the operation the window starts, so the test can check
        // them afterwards.
        ProgressRun run;
        QString shown;
        WhenModal<TFrmExport>([&](TFrmExport* window) {
            shown = window->edtExport->text();
            window->chkDelete->setChecked(remove);
            // The padded " bob " and "Pass-word1 " still export successfully below, so surrounding
            // blanks do not count.
            TypeCredentials(window, QStringLiteral(" bob "), QStringLiteral("Pass-word1 "));
            // Return in the password edit starts the export, because Export is the default button
            // there.
            QTest::keyClick(window->edtPassword, Qt::Key_Return);
        });
        const ChildWindowResult left = OpenChildWindow<TFrmExport>(&console.Window, it.chosen);

        // Only one browse happened over both windows, so the second window used the stored
        // destination without asking.
        QCOMPARE(browse.Calls.size(), std::size_t(1));
        QCOMPARE(shown, QString::fromStdString(it.exports));
        QCOMPARE(run.Status, QStringLiteral("Exported Successfully"));
        QVERIFY(run.Kind == Operation::Export);
        // The copy is named after the folder and placed inside the destination.
        QCOMPARE(run.Export.ExportPath, it.exports + "/Taxes");
        QCOMPARE(run.Export.StoragePath, it.container);
        QCOMPARE(run.Export.RemoveAfterExport, remove);
        QCOMPARE(run.Export.SelectedIndexRecord, 1);
        // A finished export cancels the whole chain, so the console closes as well.
        QVERIFY(left.ChainCancelled);
        QVERIFY(!console.Window.isVisible());
        QCOMPARE(ReadFile(it.exports + "/Taxes"), it.containerBytes);
        QCOMPARE(std::filesystem::exists(it.container), !remove);
        // With "Export and Delete" the index record goes along with the container.
        QCOMPARE(it.sandbox.IndexRecords().size(), std::size_t(remove ? 0 : 1));
    }

    // Import while no data location is set: that box and nothing else.
    void importWithoutADataLocationSaysOnlySo() {
        Protected it;
        QVERIFY(it.ready);
        const std::string exported = it.exports + "/Taxes";
        WriteFile(exported, it.containerBytes);
        // A data location of only blanks counts as no data location.
        CurrentSettings().DataLocation.Set("  ");
        MessageBoxRecorder boxes;
        BrowseRecorder browse;
        browse.Answers.push_back(exported);
        // The password step must not open.
        Unexpected<TFrmImport> second;
        TFrmImportHelper window(nullptr);
        window.show();
        window.btnBrowse->click();
        QCOMPARE(browse.Calls.size(), std::size_t(1));
        QCOMPARE(browse.Calls[0].Kind, BrowseKind::File);
        QCOMPARE(browse.Calls[0].Title, QStringLiteral("Import Protected Storage"));
        QCOMPARE(Texts(boxes), std::vector<QString>{QStringLiteral("No Valid Store Room Found! Select One First")});
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Import Storage"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
        QCOMPARE(second.Shown, 0);
        // The chosen file is not kept in the field after this refusal.
        QVERIFY(window.edtImport->text().isEmpty());
        QVERIFY(window.isVisible());
    }

    // What the first step makes of the item chosen; none of them opens the
    // second step. A header of a protection kind no window knows is shown
    // and passed over in silence.
    void importChecksTheChosenItem_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a folder") << "folder"
                                  << "Storage Missing"
                                  << "Critical Error" << false;
        // Cut inside its header: told as incomplete, as the engines tell it.
        QTest::newRow("too short for a header") << "short"
                                                << "The storage is incomplete; it was not imported"
                                                << "Critical Error" << false;
        QTest::newRow("not a container") << "noise"
                                         << "Invalid Storage Found"
                                         << "Critical Error" << false;
        // An empty message and caption mean no box is expected; shown means the chosen path stays
        // in the field.
        QTest::newRow("an unknown protection kind") << "kind7"
                                                    << ""
                                                    << "" << true;
        // Nothing is created for this row, so the path points at nothing.
        QTest::newRow("nothing there") << "missing"
                                       << "You don't have read access to this file!"
                                       << "Import Storage" << false;
    }

    void importChecksTheChosenItem() {
        QFETCH(QString, item);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(bool, shown);
        Sandbox sandbox;
        const std::string path = sandbox.Path(item.toStdString());
        // Each row makes its own kind of item at path; the "missing" row makes none.
        if (item == QStringLiteral("folder")) {
            std::filesystem::create_directories(path);
        } else if (item == QStringLiteral("short")) {
            WriteFile(path, "too short");
        } else if (item == QStringLiteral("noise")) {
            // Fills 4096 bytes with (i * 131 + 7) % 251, for example 7, 138 and 18 for i = 0, 1
            // and 2. Every run sees the same bytes, and no byte reaches 251.
            std::string noise(4096, '\0');
            for (std::size_t i = 0; i < noise.size(); ++i) {
                noise[i] = static_cast<char>((i * 131 + 7) % 251);
            }
            WriteFile(path, noise);
        } else if (item == QStringLiteral("kind7")) {
            // Builds a real, correctly encrypted header whose ProtectionKind is 7. This gives a
            // header that parses but names a kind the import windows do not handle.
            StorageHeaderInput input;
            input.UserId = "bob";
            input.Password = "Pass-word1";
            input.ProtectionKind = 7;
            input.StorageFileName = "{0}.cv";
            input.FolderName = "Odd";
            EncryptedHeader header{};
            QVERIFY(BuildStorageHeader(input, header));
            // The header follows two leading bytes.
            WriteFile(path, std::string(2, '\0') + std::string(header.begin(), header.end()));
        }
        MessageBoxRecorder boxes;
        BrowseRecorder browse;
        browse.Answers.push_back(path);
        Unexpected<TFrmImport> second;
        TFrmImportHelper window(nullptr);
        window.show();
        // The field is filled first, so a refused item must clear it and the kind-7 item must
        // replace it with its own path.
        window.edtImport->setText(QStringLiteral("earlier"));
        window.btnBrowse->click();
        if (message.isEmpty()) {
            QVERIFY(boxes.Requests.empty());
        } else {
            QCOMPARE(Texts(boxes), std::vector<QString>{message});
            QCOMPARE(boxes.Requests[0].Caption, caption);
            QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        }
        // Only the unknown kind leaves the path in the field; every other row leaves it empty.
        QCOMPARE(window.edtImport->text(), shown ? QString::fromStdString(path) : QString());
        QCOMPARE(second.Shown, 0);
        // No row adds anything to the index.
        QVERIFY(sandbox.IndexRecords().empty());
    }

    // A smart-key container goes on to the smart-key step, with the job
    // filled and nothing imported yet.
    void aSmartKeyContainerOpensTheSmartKeyStep() {
        // The adjust hook turns the normal password job into a smart-key job before the folder is
        // protected.
        Protected it([](ProtectJob& job) {
            job.UserId = std::string(SmartUserIdPlaceholder);
            job.Password = std::string(SmartPasswordPlaceholder);
            job.SmartKeyId = "0123456789abcdef0123456789abcdef";
            job.ProtectionKind = PROTECTION_SMART_KEY;
            // A smart-key container's name has no extension.
            job.StorageFileName.resize(job.StorageFileName.size() - 3);
            job.StoragePath.resize(job.StoragePath.size() - 3);
        });
        QVERIFY(it.ready);
        const std::string exported = it.exports + "/Taxes";
        WriteFile(exported, it.containerBytes);
        MessageBoxRecorder boxes;
        BrowseRecorder browse;
        browse.Answers.push_back(exported);
        // Counts password steps shown; a smart-key container must not reach the password step.
        Unexpected<TFrmImport> password;
        std::string importPath;
        QString folderShown;
        // Reads the job and the shown folder name, then goes Back, so nothing is imported.
        WhenModal<TFrmSmartImport>([&](TFrmSmartImport* window) {
            importPath = window->Job().ImportPath;
            folderShown = window->lblFolderName->text();
            ClickButton(window, QStringLiteral("btnBack"));
        });
        TFrmImportHelper window(nullptr);
        window.show();
        window.btnBrowse->click();
        QVERIFY(boxes.Requests.empty());
        QCOMPARE(importPath, exported);
        QCOMPARE(folderShown, QStringLiteral("Taxes"));
        QCOMPARE(password.Shown, 0);
        QVERIFY(window.isVisible());
        // Only the record from protection exists, so the smart-key step imported nothing.
        QCOMPARE(it.sandbox.IndexRecords().size(), std::size_t(1));
    }

    // Empty fields and wrong credentials are refused in the error line, which
    // stays while typing. Nothing is imported.
    void importRefusesInTheSecondStep_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        // A user ID of one blank is refused as too small, so blanks are not counted toward its
        // length.
        QTest::newRow("no user ID") << " "
                                    << "Pass-word1"
                                    << "User-ID too small";
        QTest::newRow("no password") << "bob"
                                     << ""
                                     << "Password too small";
        QTest::newRow("password in another case") << "bob"
                                                  << "PASS-WORD1"
                                                  << "ID/Password mis-match";
        QTest::newRow("another user") << "alice"
                                      << "Pass-word1"
                                      << "ID/Password mis-match";
    }

    void importRefusesInTheSecondStep() {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        QFETCH(QString, line);
        Protected it;
        QVERIFY(it.ready);
        const std::string exported = it.exports + "/Taxes";
        WriteFile(exported, it.containerBytes);
        MessageBoxRecorder boxes;
        BrowseRecorder browse;
        browse.Answers.push_back(exported);
        Console console;
        QString folderShown;
        bool lineShown = false;
        QString lineText;
        bool lineStays = false;
        // The nested registration is made inside the helper's callback, before it clicks Browse,
        // so it is in place when Browse opens the second step modally.
        WhenModal<TFrmImportHelper>([&](TFrmImportHelper* helper) {
            WhenModal<TFrmImport>([&](TFrmImport* window) {
                folderShown = window->lblFolderName->text();
                TypeCredentials(window, userId, password);
                ClickButton(window, QStringLiteral("btnImport"));
                lineShown = ErrorLine(window)->isVisible();
                lineText = ErrorLine(window)->text();
                QTest::keyClicks(window->edtPassword, QStringLiteral("x"));
                // lineShown is true at this point, so this holds only if the line is still visible
                // after typing.
                lineStays = ErrorLine(window)->isVisible() == lineShown;
                // Cancel ends the whole chain, which is why the console is no longer visible
                // afterwards.
                ClickButton(window, QStringLiteral("btnCancel"));
            });
            ClickButton(helper, QStringLiteral("btnBrowse"));
        });
        OpenChildWindow<TFrmImportHelper>(&console.Window);
        QCOMPARE(folderShown, QStringLiteral("Taxes"));
        QVERIFY(lineShown);
        QCOMPARE(lineText, line);
        QVERIFY(lineStays);
        QVERIFY(boxes.Requests.empty());
        // Only the record from protection exists, so nothing was imported.
        QCOMPARE(it.sandbox.IndexRecords().size(), std::size_t(1));
        QVERIFY(!console.Window.isVisible());
    }

    // Back in the second step returns to the first, whose browse works
    // again.
    void backInTheSecondStepReturnsToTheFirst() {
        Protected it;
        QVERIFY(it.ready);
        const std::string exported = it.exports + "/Taxes";
        WriteFile(exported, it.containerBytes);
        BrowseRecorder browse;
        // One answer for each of the two browses.
        browse.Answers = {exported, exported};
        Console console;
        int secondSteps = 0;
        bool helperStayed = false;
        WhenModal<TFrmImportHelper>([&](TFrmImportHelper* helper) {
            WhenModal<TFrmImport>([&](TFrmImport* window) {
                ++secondSteps;
                ClickButton(window, QStringLiteral("btnBack"));
            });
            ClickButton(helper, QStringLiteral("btnBrowse"));
            // After Back in the second step, the first step is still shown and the chain has not
            // been cancelled.
            helperStayed = helper->isVisible() && !helper->ChainCancelled();
            WhenModal<TFrmImport>([&](TFrmImport* window) {
                ++secondSteps;
                // Escape in the second step cancels the chain, so the first step and the console
                // close too.
                QTest::keyClick(window->edtUser, Qt::Key_Escape);
            });
            ClickButton(helper, QStringLiteral("btnBrowse"));
        });
        const ChildWindowResult left = OpenChildWindow<TFrmImportHelper>(&console.Window);
        QCOMPARE(secondSteps, 2);
        QVERIFY(helperStayed);
        QVERIFY(left.ChainCancelled);
        QVERIFY(!console.Window.isVisible());
        // The registry shows neither import window as open once the chain has ended.
        QVERIFY(!WindowRegistry(WindowKind::TFrmImport).Open);
        QVERIFY(!WindowRegistry(WindowKind::TFrmImportHelper).Open);
    }

    // Protect, export with removal, import the copy back and unprotect it:
    // the folder comes back whole. The imported container takes its header's
    // name as it is, as the command line's import does.
    void exportedAndImportedFolderComesBackWhole() {
        Protected it;
        QVERIFY(it.ready);
        ShellOpenRecorder shell;
        // The container's file name is kept so it can be compared with the name the imported
        // container is given.
        const std::string storageFileName = std::filesystem::path(it.container).filename().string();
        BrowseRecorder browse;
        browse.Answers.push_back(it.exports);
        {
            Console console;
            ProgressRun run;
            WhenModal<TFrmExport>([](TFrmExport* window) {
                ClickButton(window, QStringLiteral("btnBrowse"));
                window->chkDelete->setChecked(true);
                TypeCredentials(window, QStringLiteral("bob"), QStringLiteral("Pass-word1"));
                ClickButton(window, QStringLiteral("btnExport"));
            });
            OpenChildWindow<TFrmExport>(&console.Window, it.chosen);
            QCOMPARE(run.Status, QStringLiteral("Exported Successfully"));
        }
        // Export and delete removed both the index record and the container file.
        QVERIFY(it.sandbox.IndexRecords().empty());
        QVERIFY(!std::filesystem::exists(it.container));

        const std::string exported = it.exports + "/Taxes";
        // The answer for the import browse.
        browse.Answers.push_back(exported);
        {
            Console console;
            ProgressRun run;
            std::string chosenFile;
            std::string folderShown;
            WhenModal<TFrmImportHelper>([&](TFrmImportHelper* helper) {
                WhenModal<TFrmImport>([&](TFrmImport* window) {
                    // Read while the second step is open, to show which file the first step passed
                    // on.
                    chosenFile = helper->ChosenImportFile();
                    // Uses the tooltip, which holds the folder name in full.
                    folderShown = window->lblFolderName->toolTip().toStdString();
                    // The second step opens with focus on the user ID.
                    QCOMPARE(window->focusWidget(), window->edtUser);
                    TypeCredentials(window, QStringLiteral("bob"), QStringLiteral("Pass-word1"));
                    QTest::keyClick(window->edtPassword, Qt::Key_Return);
                });
                ClickButton(helper, QStringLiteral("btnBrowse"));
            });
            OpenChildWindow<TFrmImportHelper>(&console.Window);
            QCOMPARE(run.Status, QStringLiteral("Imported Successfully"));
            QVERIFY(run.Kind == Operation::Import);
            QCOMPARE(run.Import.FolderName, std::string("Taxes"));
            QCOMPARE(run.Import.ImportPath, exported);
            // The imported container is placed in the data location under the file name it had
            // before export.
            QCOMPARE(run.Import.StoragePath, it.sandbox.DataLocation() + "/" + storageFileName);
            // The exported copy is not removed by the import.
            QVERIFY(!run.Import.RemoveImportFile);
            QCOMPARE(chosenFile, exported);
            QCOMPARE(folderShown, std::string("Taxes"));
            QVERIFY(!console.Window.isVisible());
        }
        const std::vector<IndexRecord> records = it.sandbox.IndexRecords();
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(records[0].FolderName.Get(), std::string("Taxes"));
        // The new record's path equals the container's first path, because the sandbox data
        // location is where protection put it.
        QCOMPARE(records[0].StoragePath.Get(), it.container);
        QCOMPARE(records[0].StorageFileName.Get(), storageFileName);
        // The exported copy is still there after the import.
        QVERIFY(std::filesystem::is_regular_file(exported));
        QCOMPARE(ReadFile(records[0].StoragePath.Get()), it.containerBytes);

        // The record chosen at the start was removed by the export, so record 1 is chosen again
        // from the new index.
        QVERIFY(ChooseRecord(it.sandbox, 1, it.chosen));
        const std::string documents = it.sandbox.Path("Documents");
        std::filesystem::create_directories(documents);
        // The unprotect destination, so the folder is restored where the test can snapshot it.
        DocumentsFolder() = documents;
        Console console;
        ProgressRun run;
        WhenModal<TFrmUnlock>([](TFrmUnlock* window) {
            TypeCredentials(window, QStringLiteral("bob"), QStringLiteral("Pass-word1"));
            ClickButton(window, QStringLiteral("btnNext"));
        });
        OpenChildWindow<TFrmUnlock>(&console.Window, it.chosen);
        QCOMPARE(run.Status, QStringLiteral("Unlocked Successfully"));
        // Every file of the restored folder matches the snapshot taken before protection.
        QCOMPARE(Snapshot(documents + "/Taxes"), it.original);
        // Unprotecting removes the container's index record.
        QVERIFY(it.sandbox.IndexRecords().empty());
    }

    // The choosers open in the home folder, not in the program's working
    // folder; the import chooser lists everything.
    void theChoosersStartAtHome_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("import file") << "import";
        QTest::newRow("export destination") << "export";
        QTest::newRow("unprotect destination") << "unlock";
    }

    void theChoosersStartAtHome() {
        QFETCH(QString, which);
        QString opened;
        QString filter;
        // Intercepts the real file dialog, notes the folder it opened in and its selected filter,
        // and rejects it.
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            opened = dialog->directory().absolutePath();
            filter = dialog->selectedNameFilter();
            dialog->reject();
        });
        if (which == QStringLiteral("import")) {
            TFrmImportHelper window(nullptr);
            window.show();
            window.btnBrowse->click();
            // The import chooser has no filter, or one with a wildcard.
            QVERIFY(filter.isEmpty() || filter.contains(QLatin1Char('*')));
            QVERIFY(window.ChosenImportFile().empty());
        } else if (which == QStringLiteral("export")) {
            // A default record is enough, because only the chooser is opened.
            TFrmExport window(nullptr, ChosenRecord{});
            window.show();
            window.btnBrowse->click();
        } else {
            TFrmUnlock window(nullptr, ChosenRecord{});
            window.show();
            window.btnBrowse->click();
        }
        // If the working folder were home, the next check could not tell the two apart.
        QVERIFY(QDir::currentPath() != QDir::homePath());
        QCOMPARE(opened, QDir(QDir::homePath()).absolutePath());
        // A rejected chooser leaves no run-wide export destination behind.
        QVERIFY(ExportLocation().empty());
    }

    // Escape leaves each window as its Cancel does, and the console closes.
    void escapeIsCancel_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("export") << "export";
        QTest::newRow("first import step") << "helper";
        QTest::newRow("second import step") << "import";
    }

    void escapeIsCancel() {
        QFETCH(QString, which);
        Sandbox sandbox;
        Console console;
        bool named = false;
        ChildWindowResult left;
        // named shows that the window has a Cancel button for Escape to act like.
        auto pressEscape = [&](QDialog* window) {
            named = window->findChild<QPushButton*>(QStringLiteral("btnCancel")) != nullptr;
            QTest::keyClick(window, Qt::Key_Escape);
        };
        if (which == QStringLiteral("export")) {
            WhenModal<TFrmExport>([&](TFrmExport* window) { pressEscape(window); });
            left = OpenChildWindow<TFrmExport>(&console.Window, ChosenRecord{});
        } else if (which == QStringLiteral("helper")) {
            WhenModal<TFrmImportHelper>([&](TFrmImportHelper* window) { pressEscape(window); });
            left = OpenChildWindow<TFrmImportHelper>(&console.Window);
        } else {
            WhenModal<TFrmImport>([&](TFrmImport* window) { pressEscape(window); });
            // The second step is opened directly, with an empty job, since only Escape is tested.
            left = OpenChildWindow<TFrmImport>(&console.Window, ImportJob{});
        }
        QVERIFY(named);
        QVERIFY(left.ChainCancelled);
        QVERIFY(!console.Window.isVisible());
    }

    // Checks the first import step and then the second step: labels, accessible names, starting
    // focus, tab order and default buttons.
    void importStepsAreBuiltForTheKeyboard() {
        Sandbox sandbox;
        TFrmImportHelper helper(nullptr);
        helper.show();
        QCOMPARE(helper.lblLoginConsole->text(), QStringLiteral("Storage Import Module"));
        QCOMPARE(helper.lblExportTo->text(), QStringLiteral("Import"));
        QVERIFY(helper.edtImport->isReadOnly());
        QCOMPARE(helper.edtImport->accessibleName(), QStringLiteral("Import"));
        QCOMPARE(helper.btnBrowse->accessibleName(), QStringLiteral("Import Protected Storage"));
        QCOMPARE(helper.focusWidget(), helper.btnBrowse);
        // Focus starts on btnBrowse and the list ends on it, so the five tabs make one full cycle.
        QCOMPARE(TabWalk(&helper, 5),
                 (std::vector<QString>{"btnBack", "btnNext", "btnCancel", "edtImport", "btnBrowse"}));
        helper.edtImport->setFocus();
        // With focus in the field, Next is the default, so Return moves on.
        QVERIFY(helper.btnNext->isDefault());
        // Hidden so that only the second step's window is shown for the checks below.
        helper.hide();

        ImportJob job;
        job.FolderName = "Taxes";
        TFrmImport window(nullptr, job);
        window.show();
        QCOMPARE(window.lblLoginConsole->text(), QStringLiteral("Storage Import Module"));
        QCOMPARE(window.lblFolder->text(), QStringLiteral("Import Folder - "));
        QCOMPARE(window.lblFolderName->text(), QStringLiteral("Taxes"));
        QVERIFY(window.btnImport->isDefault());
        QCOMPARE(window.edtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(window.edtPassword->maxLength(), 25);
        QVERIFY(ErrorLine(&window)->isHidden());
        QCOMPARE(window.edtUser->accessibleName(), QStringLiteral("User ID"));
        QCOMPARE(window.edtPassword->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(window.focusWidget(), window.edtUser);
        // Starts and ends on edtUser, so the five tabs make one full cycle through the second
        // step.
        QCOMPARE(TabWalk(&window, 5),
                 (std::vector<QString>{"edtPassword", "btnBack", "btnImport", "btnCancel", "edtUser"}));
    }

private:
    // Begun in init and ended in cleanup for every test function and data row.
    GuiTestFixture fixture_;
};

// A static object, so the suite is registered under this name before the test main runs.
static RegisterSuite<ExportImportTest> registerExportImportTest("ExportImportTest");

#include "ExportImportTest.moc"
