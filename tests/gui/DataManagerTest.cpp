/*
 * Drives the Data Management Console against a sandbox installation whose index records and
 * container files come from AddContainer. Each test adds records, builds and shows a console,
 * selects rows with SelectRow and presses buttons. Meanwhile MessageBoxRecorder and
 * ShellOpenRecorder capture the boxes shown and the addresses opened, and WhenModal answers the
 * child window a press opens, usually with Back. The tests cover the listing (order, record
 * numbers, sizes, missing marks) and which window each protection kind opens. They also cover the
 * messages for missing containers, vanished records and an unreadable index, and the keyboard,
 * focus and layout rules.
 */
#include "ConsoleTestSupport.h"
#include "GuiTestMain.h"
#include "access/FrmDataManager.h"
#include "access/FrmForget.h"
#include "store/Installation.h"
#include "system/Utilities.h"
#include "ui/BaseForm.h"
#include "ui/WindowChain.h"

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

// Returns the three columns of a top-level row: name, size and date. A row past the end gives an
// empty list, so the comparison fails instead of dereferencing null.
QStringList Row(const QTreeWidget* list, int row) {
    const QTreeWidgetItem* item = list->topLevelItem(row);
    return item == nullptr ? QStringList() : QStringList{item->text(0), item->text(1), item->text(2)};
}

// Puts in place of the container at path nothing, a folder or a link to
// nowhere.
void LeaveInPlaceOfContainer(const std::string& path, const QString& what) {
    // Removing first gives each case an empty path, which create_directory and create_symlink
    // need. Any other text leaves nothing there.
    std::filesystem::remove(path);
    if (what == QStringLiteral("a folder")) {
        std::filesystem::create_directory(path);
    } else if (what == QStringLiteral("a dangling link")) {
        // The link targets a sibling name that is never created, so it dangles.
        std::filesystem::create_symlink(path + ".gone", path);
    }
}

// Sets focus and the current item as a user would, then checks that making the row current also
// selected it. A failed QVERIFY returns only from this helper.
void SelectRow(TFrmDataManager& console, int row) {
    console.lvDatabase->setFocus();
    console.lvDatabase->setCurrentItem(console.lvDatabase->topLevelItem(row));
    QVERIFY(console.lvDatabase->topLevelItem(row)->isSelected());
}

} // namespace

class DataManagerTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(true); }

    void cleanup() { fixture_.End(); }

    void theListShowsEveryRecordWithItsOwnNumber() {
        // Sizes 1536 and 5000000 must come back formatted by FormatSizeText, while the middle
        // record's size text is not a number. The two Photos records differ only in kind.
        AddContainer(fixture_.Installation(), {"Photos", PROTECTION_PASSWORD, "", "1536"});
        AddContainer(fixture_.Installation(), {"Letters", PROTECTION_PASSWORD_RECOVERY, "key-1234", "not a number"});
        AddContainer(fixture_.Installation(), {"Photos", PROTECTION_SMART_KEY, "", "5000000"});
        TFrmDataManager console(nullptr);
        console.show();
        QCOMPARE(console.lvDatabase->topLevelItemCount(), 3);
        const QString date = QStringLiteral("16/12/2026 10:00:00");
        QCOMPARE(Row(console.lvDatabase, 0),
                 (QStringList{"Photos", QString::fromStdString(FormatSizeText(1536)), date}));
        // A size that is no number is left empty; the row keeps its record.
        QCOMPARE(Row(console.lvDatabase, 1), (QStringList{"Letters", "", date}));
        QCOMPARE(Row(console.lvDatabase, 2),
                 (QStringList{"Photos", QString::fromStdString(FormatSizeText(5000000)), date}));
        // Record numbers follow index order and start at 1, so row 0 holds record 1.
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(console.RecordNumberAt(row), row + 1);
        }
        // The numbers are no control of their own: nothing for a screen
        // reader to find besides the list.
        QCOMPARE(console.findChildren<QListWidget*>().size(), qsizetype(0));
        // Column 1 is the size column, named by its header.
        QCOMPARE(console.lvDatabase->headerItem()->text(1), QStringLiteral("Size"));
    }

    void theSameNameIsToldApartByTheRecordNumber() {
        AddContainer(fixture_.Installation(), {"Photos", PROTECTION_PASSWORD});
        AddContainer(fixture_.Installation(), {"Photos", PROTECTION_SMART_KEY});
        // The index is read back so that each press can be compared with the record it should
        // pick.
        const std::vector<IndexRecord> records = fixture_.Installation().IndexRecords();
        TFrmDataManager console(nullptr);
        console.show();
        MessageBoxRecorder boxes;
        // Rows are pressed in reverse order. Otherwise a press on row 0 could pass merely by
        // keeping what an earlier press on row 0 chose.
        for (int row : {1, 0}) {
            SelectRow(console, row);
            ClickButton(&console, QStringLiteral("btnForget"));
            // Forget still fills Chosen before refusing for want of a recovery key, so the number,
            // path and kind of each row can be checked.
            QCOMPARE(console.Chosen().Number, row + 1);
            QCOMPARE(console.Chosen().Record.StoragePath.Get(),
                     records[static_cast<std::size_t>(row)].StoragePath.Get());
            QCOMPARE(console.Chosen().Record.ProtectionKind, records[static_cast<std::size_t>(row)].ProtectionKind);
        }
        // Neither kind has a recovery key: each press answers for its own row.
        QCOMPARE(boxes.Requests.size(), std::size_t(2));
    }

    // Rows give the kind of the one record, the button to press, the class expected to open and
    // the message expected. Kind 7 matches no protection kind: no window opens, and with the
    // message empty no box is shown either.
    void eachButtonOpensTheWindowOfTheKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("message");
        QTest::newRow("unlock password") << int(PROTECTION_PASSWORD) << "btnUnProtect"
                                         << "corvane::TFrmUnlock"
                                         << "";
        QTest::newRow("unlock recovery") << int(PROTECTION_PASSWORD_RECOVERY) << "btnUnProtect"
                                         << "corvane::TFrmUnlock"
                                         << "";
        QTest::newRow("unlock smart key") << int(PROTECTION_SMART_KEY) << "btnUnProtect"
                                          << "corvane::TFrmSmartUnlock"
                                          << "";
        QTest::newRow("export password") << int(PROTECTION_PASSWORD) << "btnExport"
                                         << "corvane::TFrmExport"
                                         << "";
        QTest::newRow("export smart key") << int(PROTECTION_SMART_KEY) << "btnExport"
                                          << "corvane::TFrmSmartExport"
                                          << "";
        QTest::newRow("forget recovery") << int(PROTECTION_PASSWORD_RECOVERY) << "btnForget"
                                         << "corvane::TFrmForget"
                                         << "";
        QTest::newRow("import") << int(PROTECTION_PASSWORD) << "btnImport"
                                << "corvane::TFrmImportHelper"
                                << "";
        QTest::newRow("unknown kind") << 7 << "btnUnProtect"
                                      << ""
                                      << "";
    }

    void eachButtonOpensTheWindowOfTheKind() {
        QFETCH(int, kind);
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(QString, message);
        // Only the recovery kind gets a key, since Forget refuses a record without one.
        AddContainer(fixture_.Installation(), {"Music", kind, kind == PROTECTION_PASSWORD_RECOVERY ? "key-1234" : ""});
        TFrmDataManager console(nullptr);
        console.show();
        SelectRow(console, 0);
        MessageBoxRecorder boxes;
        QString opened;
        QString folderShown;
        // WhenModal answers the first modal TTBaseForm. It records the form's class and the folder
        // from lblFolderName's tooltip, then presses Back so that the console's click returns.
        if (!window.isEmpty()) {
            WhenModal([](QWidget* widget) { return qobject_cast<TTBaseForm*>(widget) != nullptr; },
                      [&](QWidget* child) {
                          opened = QString::fromLatin1(child->metaObject()->className());
                          // A window without lblFolderName leaves folderShown empty.
                          if (const auto* name = child->findChild<QLabel*>(QStringLiteral("lblFolderName"))) {
                              folderShown = name->toolTip();
                          }
                          ClickButton(child, QStringLiteral("btnBack"));
                      });
        }
        ClickButton(&console, button);
        QCOMPARE(opened, window);
        // Import opens without a chosen record, so its window is not checked for the folder name.
        if (!window.isEmpty() && button != QStringLiteral("btnImport")) {
            QCOMPARE(folderShown, QStringLiteral("Music"));
        }
        // Boxes are counted only from after the selection, because the recorder is created there.
        QCOMPARE(boxes.Requests.size(), std::size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            QCOMPARE(boxes.Requests[0].Text, message);
        }
        // Back returns to the console, which stays open.
        QVERIFY(console.isVisible());
    }

    void forgetWithoutRecoveryKeySaysSo_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("password") << int(PROTECTION_PASSWORD);
        QTest::newRow("smart key") << int(PROTECTION_SMART_KEY);
    }

    // A password or smart-key record has no recovery key, so Forget shows an information box
    // naming the folder, and the console stays open.
    void forgetWithoutRecoveryKeySaysSo() {
        QFETCH(int, kind);
        AddContainer(fixture_.Installation(), {"Diary", kind});
        TFrmDataManager console(nullptr);
        console.show();
        SelectRow(console, 0);
        MessageBoxRecorder boxes;
        ClickButton(&console, QStringLiteral("btnForget"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Diary Is not Recovery Enabled"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Data Manager"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
        QVERIFY(console.isVisible());
    }

    // Each of the three buttons meets each of the three things left at the path, giving nine rows.
    void aMissingContainerIsNamed_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("left");
        // What is at the container's path: nothing, or what is no container.
        for (const char* left : {"nothing", "a folder", "a dangling link"}) {
            QTest::addRow("unlock, %s", left) << "btnUnProtect" << left;
            QTest::addRow("export, %s", left) << "btnExport" << left;
            QTest::addRow("forget, %s", left) << "btnForget" << left;
        }
    }

    void aMissingContainerIsNamed() {
        QFETCH(QString, button);
        QFETCH(QString, left);
        // A recovery-enabled record with a key, as Forget requires (see
        // forgetWithoutRecoveryKeySaysSo).
        const std::string path =
            AddContainer(fixture_.Installation(), {"Taxes", PROTECTION_PASSWORD_RECOVERY, "key-1234"});
        TFrmDataManager console(nullptr);
        console.show();
        // The console listed the record before the container went away, so the check that fails
        // happens at the press, not in the listing.
        LeaveInPlaceOfContainer(path, left);
        SelectRow(console, 0);
        MessageBoxRecorder boxes;
        ClickButton(&console, button);
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Taxes Storage is Missing from System"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Data Manager"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        // The record is chosen before the container check fails, so its number is already set.
        QCOMPARE(console.Chosen().Number, 1);
        // The record stays in the index and in the list.
        QCOMPARE(fixture_.Installation().IndexRecords().size(), std::size_t(1));
        QCOMPARE(console.lvDatabase->topLevelItemCount(), 1);
    }

    // The list marks a container that is not there as corvane-cli list
    // does: a folder or a dangling link at its path is none.
    void theListMarksMissingContainers() {
        // Four records, listed as rows 0 to 3 in this order.
        const std::vector<std::string> paths = {
            AddContainer(fixture_.Installation(), {"Present", PROTECTION_PASSWORD}),
            AddContainer(fixture_.Installation(), {"Removed", PROTECTION_PASSWORD}),
            AddContainer(fixture_.Installation(), {"Folder", PROTECTION_PASSWORD}),
            AddContainer(fixture_.Installation(), {"Dangling", PROTECTION_SMART_KEY}),
        };
        LeaveInPlaceOfContainer(paths[1], QStringLiteral("nothing"));
        LeaveInPlaceOfContainer(paths[2], QStringLiteral("a folder"));
        LeaveInPlaceOfContainer(paths[3], QStringLiteral("a dangling link"));
        // A link to a container is one.
        std::filesystem::rename(paths[0], paths[0] + ".real");
        std::filesystem::create_symlink(paths[0] + ".real", paths[0]);
        TFrmDataManager console(nullptr);
        console.show();
        QCOMPARE(console.lvDatabase->topLevelItemCount(), 4);
        const QStringList names = {"Present", "Removed (missing)", "Folder (missing)", "Dangling (missing)"};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(Row(console.lvDatabase, row).at(0), names.at(row));
            // Column 1's tooltip carries the missing message; a present container has no tooltip.
            QCOMPARE(console.lvDatabase->topLevelItem(row)->toolTip(1),
                     row == 0 ? QString() : QStringLiteral("Storage is Missing from System"));
            // Marking a row missing does not change its record number.
            QCOMPARE(console.RecordNumberAt(row), row + 1);
        }
    }

    void aRecordGoneSinceTheListingCannotBeRead() {
        AddContainer(fixture_.Installation(), {"First", PROTECTION_PASSWORD});
        AddContainer(fixture_.Installation(), {"Second", PROTECTION_PASSWORD});
        TFrmDataManager console(nullptr);
        console.show();
        // Another program removed the last record meanwhile.
        std::filesystem::resize_file(ConfigDatabasePath(), IndexRecordOffset(2));
        SelectRow(console, 1);
        MessageBoxRecorder boxes;
        // The list still shows row 1, so the export press tries to read a record that is gone.
        ClickButton(&console, QStringLiteral("btnExport"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        // The expected text starts with a space, with no folder name before it.
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral(" cannot read details from index"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Data Manager"));
    }

    void anIndexThatDoesNotOpen() {
        AddContainer(fixture_.Installation(), {"Kept", PROTECTION_PASSWORD});
        TFrmDataManager console(nullptr);
        console.show();
        // The index is moved aside rather than deleted, so it can be put back at the end.
        const std::string moved = fixture_.Installation().Path("config.db.away");
        std::filesystem::rename(ConfigDatabasePath(), moved);
        // Filling again keeps what the list showed, without a word.
        MessageBoxRecorder boxes;
        // FillList on an index that does not open keeps the rows already shown and raises no box.
        console.FillList();
        QCOMPARE(console.lvDatabase->topLevelItemCount(), 1);
        QVERIFY(boxes.Requests.empty());
        SelectRow(console, 0);
        ClickButton(&console, QStringLiteral("btnUnProtect"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Database corrupt/inaccessible"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Data Manager"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        // Puts the index back where it was.
        std::filesystem::rename(moved, ConfigDatabasePath());
    }

    void recordButtonsWaitForASelectionAndDoNothingWithoutOne() {
        AddContainer(fixture_.Installation(), {"Notes", PROTECTION_PASSWORD});
        TFrmDataManager console(nullptr);
        console.show();
        // Before any selection the three record buttons are disabled, while Import and Help are
        // enabled.
        for (const char* name : {"btnUnProtect", "btnForget", "btnExport"}) {
            QVERIFY(!console.findChild<QPushButton*>(QLatin1String(name))->isEnabled());
        }
        QVERIFY(console.btnImport->isEnabled() && console.btnHelp->isEnabled());
        SelectRow(console, 0);
        // The list is rebuilt (as at every activation): no row is selected,
        // the buttons stay enabled and a press does nothing.
        console.FillList();
        QVERIFY(console.lvDatabase->selectedItems().isEmpty());
        MessageBoxRecorder boxes;
        // Copy of the chosen record, to show that the presses with no selection changed nothing.
        const ChosenRecord before = console.Chosen();
        for (const char* name : {"btnUnProtect", "btnForget", "btnExport"}) {
            auto* button = console.findChild<QPushButton*>(QLatin1String(name));
            QVERIFY(button->isEnabled());
            ClickButton(&console, QLatin1String(name));
        }
        QVERIFY(boxes.Requests.empty());
        QCOMPARE(console.Chosen().Number, before.Number);
        QCOMPARE(console.Chosen().Record.FolderName.Get(), before.Record.FolderName.Get());
    }

    void anEmptyIndexGivesAnEmptyListAndHelpStillWorks() {
        TFrmDataManager console(nullptr);
        console.show();
        QCOMPARE(console.lvDatabase->topLevelItemCount(), 0);
        ShellOpenRecorder opened;
        // The manual address is set after the console is shown. The press still opens it, so Help
        // reads the installation when it is pressed.
        InstallationSettings installation = CurrentInstallation();
        installation.ManualAddress = "https://manual.example.org/corvane";
        SetCurrentInstallation(installation);
        ClickButton(&console, QStringLiteral("btnHelp"));
        // An address of the installation's own is opened exactly as given.
        QCOMPARE(opened.Opened, (std::vector<std::string>{"https://manual.example.org/corvane"}));
        // The build label begins with the word Build.
        QVERIFY(console.lblBuild->text().startsWith(QStringLiteral("Build ")));
    }

    // Rows give the installation's manual address and whether the shipped local manual is expected
    // instead. An empty address and the earlier default both give the local manual; any other
    // address is opened as is.
    void helpOpensTheShippedManualUnlessTheInstallationNamesAnother_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("no address, as init writes it") << QString() << true;
        QTest::newRow("the address earlier installations were given")
            << QStringLiteral("https://corvane.example.org/manual") << true;
        QTest::newRow("an address of the installation's own")
            << QStringLiteral("https://intranet.example/corvane") << false;
    }

    void helpOpensTheShippedManualUnlessTheInstallationNamesAnother() {
        QFETCH(QString, address);
        QFETCH(bool, local);
        TFrmDataManager console(nullptr);
        console.show();
        ShellOpenRecorder opened;
        InstallationSettings installation = CurrentInstallation();
        installation.ManualAddress = address.toStdString();
        SetCurrentInstallation(installation);
        ClickButton(&console, QStringLiteral("btnHelp"));
        // Beside the program's folder, as in the package and the build folder.
        const std::filesystem::path program(fixture_.Installation().ProgramFolderPath());
        // For a program folder /x/bin the manual is /x/share/corvane/manual/index.html.
        const std::string manual = (program.parent_path() / "share/corvane/manual/index.html").string();
        QCOMPARE(opened.Opened, (std::vector<std::string>{local ? manual : address.toStdString()}));
    }

    // The console opens as a child of a plain main window, and each WhenModal handler runs inside
    // its modal loop. The console's handler selects a row and presses Forget, Forget's handler
    // checks the form and presses Back, and the console's handler then records its state and
    // presses Cancel.
    void backFromForgetShowsTheRebuiltListWithNoRowSelected() {
        AddContainer(fixture_.Installation(), {"Old", PROTECTION_PASSWORD_RECOVERY, "key-1234"});
        QWidget mainWindow;
        // The start values fail the checks below if the handlers never run.
        int rowsAfterBack = -1;
        bool selectionAfterBack = true;
        bool consoleStayed = false;
        WhenModal<TFrmDataManager>([&](TFrmDataManager* console) {
            SelectRow(*console, 0);
            WhenModal<TFrmForget>([&](TFrmForget* forget) {
                // Forget opens at the console's position.
                QCOMPARE(forget->pos(), console->pos());
                QCOMPARE(forget->lblFolderName->text(), QStringLiteral("Old"));
                // Meanwhile a second folder was protected.
                AddContainer(fixture_.Installation(), {"New", PROTECTION_PASSWORD});
                ClickButton(forget, QStringLiteral("btnBack"));
            });
            ClickButton(console, QStringLiteral("btnForget"));
            // Back leaves the chain uncancelled and the console visible.
            consoleStayed = console->isVisible() && !console->ChainCancelled();
            rowsAfterBack = console->lvDatabase->topLevelItemCount();
            selectionAfterBack = !console->lvDatabase->selectedItems().isEmpty();
            ClickButton(console, QStringLiteral("btnCancel"));
        });
        // Returns once Cancel has closed the console; that Cancel marks the chain cancelled.
        const ChildWindowResult left = OpenChildWindow<TFrmDataManager>(&mainWindow);
        QVERIFY(consoleStayed);
        QCOMPARE(rowsAfterBack, 2);
        QVERIFY(!selectionAfterBack);
        QVERIFY(left.ChainCancelled);
    }

    void cancelInForgetClosesTheConsole() {
        AddContainer(fixture_.Installation(), {"Old", PROTECTION_PASSWORD_RECOVERY, "key-1234"});
        QWidget mainWindow;
        WhenModal<TFrmDataManager>([&](TFrmDataManager* console) {
            SelectRow(*console, 0);
            // Escape in Forget cancels the whole chain, so neither window is left registered as
            // open.
            WhenModal<TFrmForget>([](TFrmForget* forget) { QTest::keyClick(forget, Qt::Key_Escape); });
            ClickButton(console, QStringLiteral("btnForget"));
        });
        const ChildWindowResult left = OpenChildWindow<TFrmDataManager>(&mainWindow);
        QVERIFY(left.ChainCancelled);
        QVERIFY(!WindowRegistry(WindowKind::TFrmDataManager).Open);
        QVERIFY(!WindowRegistry(WindowKind::TFrmForget).Open);
    }

    void theListIsReachedByKeyboard() {
        AddContainer(fixture_.Installation(), {"One", PROTECTION_PASSWORD});
        AddContainer(fixture_.Installation(), {"Two", PROTECTION_PASSWORD});
        TFrmDataManager console(nullptr);
        console.show();
        // Focus is checked only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        QCOMPARE(QApplication::focusWidget(), console.lvDatabase);
        QCOMPARE(console.lvDatabase->accessibleName(), QStringLiteral("Protected Folders"));
        // Two Down presses end on row 1, and moving the current row by keyboard enables UnLock.
        QTest::keyClick(console.lvDatabase, Qt::Key_Down);
        QTest::keyClick(console.lvDatabase, Qt::Key_Down);
        QCOMPARE(console.lvDatabase->currentIndex().row(), 1);
        QVERIFY(console.btnUnProtect->isEnabled());
    }

    // Enter on a selected row opens the row's UnLock and goes no further;
    // with the focus elsewhere it presses the default button, Forget.
    void enterOpensTheSelectedRowsUnlock_data() {
        // Rows give the key pressed, whether it goes to the list or to the window, the class
        // expected to open and the message expected.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("onTheList");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("message");
        QTest::newRow("Return on the list") << int(Qt::Key_Return) << true << "corvane::TFrmUnlock"
                                            << "";
        QTest::newRow("keypad Enter on the list") << int(Qt::Key_Enter) << true << "corvane::TFrmUnlock"
                                                  << "";
        // Return on the window presses Forget for the selected row Two. Two has no recovery key,
        // so only its information box appears.
        QTest::newRow("Return on the window") << int(Qt::Key_Return) << false << ""
                                              << "Two Is not Recovery Enabled";
    }

    void enterOpensTheSelectedRowsUnlock() {
        QFETCH(int, key);
        QFETCH(bool, onTheList);
        QFETCH(QString, window);
        QFETCH(QString, message);
        AddContainer(fixture_.Installation(), {"One", PROTECTION_PASSWORD});
        AddContainer(fixture_.Installation(), {"Two", PROTECTION_PASSWORD});
        TFrmDataManager console(nullptr);
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        SelectRow(console, 1);
        // The key goes either to the list or to the window; in the window case the list's focus is
        // cleared first.
        QWidget* target = onTheList ? static_cast<QWidget*>(console.lvDatabase) : &console;
        if (!onTheList) {
            console.lvDatabase->clearFocus();
        }
        MessageBoxRecorder boxes;
        ShellOpenRecorder opened;
        QString shown;
        QString folder;
        if (!window.isEmpty()) {
            WhenModal([](QWidget* widget) { return qobject_cast<TTBaseForm*>(widget) != nullptr; },
                      [&](QWidget* child) {
                          shown = QString::fromLatin1(child->metaObject()->className());
                          folder = child->findChild<QLabel*>(QStringLiteral("lblFolderName"))->toolTip();
                          ClickButton(child, QStringLiteral("btnBack"));
                      });
        }
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(shown, window);
        if (!window.isEmpty()) {
            QCOMPARE(folder, QStringLiteral("Two"));
            // Enter chose the selected row's record, number 2.
            QCOMPARE(console.Chosen().Number, 2);
        }
        QCOMPARE(boxes.Requests.size(), std::size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            QCOMPARE(boxes.Requests[0].Text, message);
        }
        // No address is opened, so Enter never reaches Help.
        QVERIFY(opened.Opened.empty());
        QVERIFY(console.isVisible());
    }

    // The button row keeps clear of the window's edges, and its buttons of
    // each other.
    void theButtonRowKeepsItsMargins() {
        TFrmDataManager console(nullptr);
        console.show();
        // The six buttons listed left to right as they stand.
        const std::vector<QPushButton*> row = {console.btnHelp,   console.btnImport,    console.btnExport,
                                               console.btnForget, console.btnUnProtect, console.btnCancel};
        // The first button must start at least 16 pixels from the left edge, and the last must end
        // before kWidth less 16.
        QVERIFY(row.front()->x() >= 16);
        QVERIFY(row.back()->geometry().right() < TTBaseForm::kWidth - 16);
        for (std::size_t i = 1; i < row.size(); ++i) {
            QCOMPARE(row[i]->y(), row[0]->y());
            // All buttons share one y, and each starts more than 8 pixels past the previous one's
            // right(): if right() is 99, the next x must be at least 108.
            QVERIFY2(row[i]->x() - row[i - 1]->geometry().right() > 8, qPrintable(row[i]->objectName()));
        }
    }

private:
    GuiTestFixture fixture_;
};

// Registers the suite under this name so the GUI test main can run it.
static RegisterSuite<DataManagerTest> registerDataManagerTest("DataManagerTest");

#include "DataManagerTest.moc"
