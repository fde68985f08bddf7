/*
 * Drives the settings console against a real settings store. The tests check that the console
 * loads what is stored, that Done applies only the page shown while keeping what another program
 * stored meanwhile, and that each page refuses bad input with one message and nothing saved. init
 * stores a known baseline before every test: Control+Alt+C and Control+Alt+D as hotkeys, a
 * ten-second time-out and both passwords. Many checks compare against that baseline.
 * ChangedPageCount counts pages marked with '*' across console instances. Message boxes and
 * browsing go through recorders, and Stored rereads the record after each Done.
 */
#include "ChildProcessSupport.h"
#include "ConsoleTestSupport.h"
#include "GuiTestMain.h"
#include "access/FrmSettingConsole.h"
#include "shell/FrmMain.h"
#include "shell/HotKey.h"
#include "store/ProgramPaths.h"
#include "store/ShellEntry.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "ui/WindowChain.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

// Reads the record from storage rather than from CurrentSettings, so a check sees what Done wrote.
// A failed read throws instead of returning a default record.
TAppSettings Stored() {
    TAppSettings settings{};
    if (!LoadSettings(settings)) {
        throw std::runtime_error("cannot read the test settings");
    }
    return settings;
}

// The lightness (0 to 255) of the darkest pixel control draws.
int DarkestInk(QWidget* control) {
    // grab renders the control into a pixmap, so the control must already be shown.
    const QImage image = control->grab().toImage();
    // Starts at the lightest value, so an empty image yields 255.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Every pixel is visited, so anti-aliased text and borders count as ink.
            darkest = std::min(darkest, QColor(image.pixel(x, y)).lightness());
        }
    }
    return darkest;
}

bool SameRecord(const TAppSettings& a, const TAppSettings& b) {
    // The whole record is compared byte for byte over sizeof TAppSettings, so any stored field
    // that changed makes the two records differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QString Caption(const TFrmSettingConsole& console, QWidget* page) {
    // A changed page's caption starts with '*', which the tests look for.
    return console.pgSettings->tabText(console.pgSettings->indexOf(page));
}

bool EntryExists() {
    const ShellEntryPaths paths = GetShellEntryPaths();
    // All three entry files must exist. A partial registration counts as neither this nor
    // EntryGone.
    return PathExists(paths.DesktopEntry) && PathExists(paths.ServiceMenu) && PathExists(paths.NautilusScript);
}

bool EntryGone() {
    const ShellEntryPaths paths = GetShellEntryPaths();
    // True only when none of the three files is left.
    return !PathExists(paths.DesktopEntry) && !PathExists(paths.ServiceMenu) && !PathExists(paths.NautilusScript);
}

} // namespace

// Each test builds its own console on the baseline written by init, inside the fixture's
// installation and settings store.
class SettingConsoleTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The count is shared by every console, so it is reset before each test; otherwise a mark
        // left by one test would enable Done in the next.
        ChangedPageCount() = 0;
        fixture_.Begin(true);
        TAppSettings settings = CurrentSettings();
        // Recovery on and smart protection off: the two exclude each other, and several tests
        // expect this start.
        settings.PasswordRecovery = true;
        settings.SmartProtection = false;
        settings.AppHotKeyCtrl = true;
        settings.AppHotKeyAlt = true;
        settings.AppHotKeyName.Set("C");
        settings.DropHotKeyCtrl = true;
        settings.DropHotKeyAlt = true;
        settings.DropHotKeyName.Set("D");
        // Ten lies inside the accepted range of 5 to 60.
        settings.DropZoneTimeout = 10;
        settings.AfterProtectAction = 2;
        // Both passwords are known, so the Credentials tests can type the right current one or a
        // wrong one.
        settings.AdminPassword.Set("admin-secret");
        settings.DataManagerPassword.Set("manager-secret");
        // Saved before any console is created, so each console opens on this baseline.
        QVERIFY(SaveCurrentSettings(settings));
    }

    void cleanup() {
        (void)UnregisterShellEntry();
        ChangedPageCount() = 0;
        fixture_.End();
    }

    void theControlsShowTheStoredSettings() {
        TAppSettings settings = CurrentSettings();
        // An unlisted key leaves the key list with no selection, that is, index -1.
        settings.DropHotKeyName.Set("f1"); // no key of the list
        // An unknown action leaves all three removal choices unchecked.
        settings.AfterProtectAction = 7;   // no choice of the page
        QVERIFY(SaveCurrentSettings(settings));
        // Created after the save above, so it loads these odd values.
        TFrmSettingConsole console(nullptr);
        console.show();
        QCOMPARE(console.pgSettings->currentWidget(), console.tbGeneral);
        QVERIFY(console.cbPasswordRecovery->isChecked() && !console.cbSmart->isChecked());
        QCOMPARE(console.cbAppKey->currentText(), QStringLiteral("C"));
        // The list holds 48 keys ending with F12, and the lower-case "f1" stored above matches
        // none of them.
        QCOMPARE(console.cbAppKey->count(), 48);
        QCOMPARE(console.cbAppKey->itemText(47), QStringLiteral("F12"));
        QCOMPARE(console.cbDropKey->currentIndex(), -1);
        QCOMPARE(console.edtTime->text(), QStringLiteral("10"));
        // By default the field shows only the data folder's name, not its full path.
        QCOMPARE(console.edtFolderName->text(),
                 QString::fromStdString(GetFolderName(fixture_.Installation().DataLocation())));
        QVERIFY(console.edtLocation->text().isEmpty());
        QVERIFY(!console.rdRemoveOne->isChecked() && !console.rdRemoveTwo->isChecked() &&
                !console.rdRemoveThree->isChecked());
        // Loading marks nothing.
        for (QWidget* page :
             {console.tbGeneral, console.tbStealth, console.tbCredentials, console.tbLocation, console.tbManage}) {
            QVERIFY(!Caption(console, page).startsWith(QLatin1Char('*')));
        }
        QVERIFY(!console.btnDone->isEnabled());
        QCOMPARE(ChangedPageCount(), 0);
        // Checking cbPath switches the field to the full data location.
        console.cbPath->click();
        QCOMPARE(console.edtFolderName->text(), QString::fromStdString(fixture_.Installation().DataLocation()));
    }

    void theConsoleShowsTheSettingsAsStoredNow() {
        // Stored by another program after this one read the settings.
        ChangeSettingElsewhere("SmartProtection", "on");
        ChangeSettingElsewhere("StealthMode", "on");
        ChangeSettingElsewhere("AppHotKeyName", "K");
        ChangeSettingElsewhere("DropZoneTimeout", "30");
        ChangeSettingElsewhere("AfterProtectAction", "0");
        // The console is created after the outside changes, so it loads them and not what this
        // program read at its start.
        TFrmSettingConsole console(nullptr);
        console.show();
        QVERIFY(QTest::qWaitForWindowActive(&console));
        // Smart protection stored on shows recovery off, since the two exclude each other.
        QVERIFY(console.cbSmart->isChecked() && !console.cbPasswordRecovery->isChecked());
        // Stealth stored on disables the hotkey group.
        QVERIFY(console.cbStealth->isChecked() && !console.gpStealth->isEnabled());
        QCOMPARE(console.cbAppKey->currentText(), QStringLiteral("K"));
        QCOMPARE(console.edtTime->text(), QStringLiteral("30"));
        // Action 0 is shown as the first removal choice.
        QVERIFY(console.rdRemoveOne->isChecked());
        // Loading these values marks no page.
        QCOMPARE(ChangedPageCount(), 0);

        // Done on the Stealth page stores what it shows, not what this
        // program read at its start.
        console.pgSettings->setCurrentWidget(console.tbStealth);
        // Turning stealth off marks the Stealth page. Done then stores the page as shown, so K and
        // 30, loaded from storage, are stored unchanged.
        console.cbStealth->click();
        ClickButton(&console, QStringLiteral("btnDone"));
        TAppSettings stored = Stored();
        QVERIFY(!stored.StealthMode);
        QCOMPARE(stored.AppHotKeyName.Get(), std::string("K"));
        QCOMPARE(stored.DropZoneTimeout, 30);

        // Coming back to the console shows what was stored meanwhile.
        ChangeSettingElsewhere("DropZoneTimeout", "45");
        // Sends WindowActivate straight to the console, which makes it reload the stored settings
        // without depending on the window system.
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&console, &activation);
        QCOMPARE(console.edtTime->text(), QStringLiteral("45"));
    }

    // A change another program stores while the console is open, on a page
    // other than the one applied.
    void doneKeepsWhatAnotherProgramStoredOnOtherPages_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");  // changed elsewhere
        QTest::addColumn<QString>("value"); // as corvane-cli settings shows it
        // Each row pairs the page Done applies with a setting that page does not show.
        QTest::newRow("General over the time-out") << "General"
                                                   << "DropZoneTimeout"
                                                   << "30";
        QTest::newRow("Stealth over the Manage choice") << "Stealth"
                                                        << "AfterProtectAction"
                                                        << "0";
        QTest::newRow("Stealth over recovery") << "Stealth"
                                               << "PasswordRecovery"
                                               << "off";
        QTest::newRow("Credentials over stealth") << "Credentials"
                                                  << "StealthMode"
                                                  << "on";
        QTest::newRow("Location over a hotkey") << "Location"
                                                << "AppHotKeyName"
                                                << "K";
        QTest::newRow("Manage over smart protection") << "Manage"
                                                      << "SmartProtection"
                                                      << "on";
    }

    void doneKeepsWhatAnotherProgramStoredOnOtherPages() {
        QFETCH(QString, page);
        QFETCH(QString, name);
        QFETCH(QString, value);
        // The folder exists so the Location row passes the folder checks.
        std::filesystem::create_directories(fixture_.Installation().Path("vault"));
        TFrmSettingConsole console(nullptr);
        console.show();
        // Absorbs any box that Done shows, such as the password confirmation.
        MessageBoxRecorder boxes;
        // A change on the page, as a person makes it.
        if (page == QStringLiteral("General")) {
            console.cbPasswordRecovery->click();
        } else if (page == QStringLiteral("Stealth")) {
            console.pgSettings->setCurrentWidget(console.tbStealth);
            console.cbDropKey->setCurrentText(QStringLiteral("E"));
        } else if (page == QStringLiteral("Credentials")) {
            console.pgSettings->setCurrentWidget(console.tbCredentials);
            TypeInto(console.edtCurrentPassword, QStringLiteral("manager-secret"));
            TypeInto(console.edtNewPassword, QStringLiteral("fresh-manager"));
            TypeInto(console.edtConfirmPassword, QStringLiteral("fresh-manager"));
        } else if (page == QStringLiteral("Location")) {
            console.pgSettings->setCurrentWidget(console.tbLocation);
            console.edtLocation->setText(QString::fromStdString(fixture_.Installation().Path("vault")));
        } else {
            console.pgSettings->setCurrentWidget(console.tbManage);
            console.rdRemoveTwo->click();
        }
        // The other program stores its change after the page is edited and before Done is pressed.
        ChangeSettingElsewhere(name.toStdString(), value.toStdString());
        ClickButton(&console, QStringLiteral("btnDone"));
        // The applied page loses its mark.
        QVERIFY(!Caption(console, console.pgSettings->currentWidget()).startsWith(QLatin1Char('*')));

        const TAppSettings stored = Stored();
        std::string text;
        // SettingFieldText renders the stored field in the same text form the row gives, for
        // example "on" or "30".
        QVERIFY(SettingFieldText(stored, name.toStdString(), text));
        QCOMPARE(QString::fromStdString(text), value);
        // And the page's own change is stored.
        if (page == QStringLiteral("General")) {
            QVERIFY(!stored.PasswordRecovery);
        } else if (page == QStringLiteral("Stealth")) {
            QCOMPARE(stored.DropHotKeyName.Get(), std::string("E"));
        } else if (page == QStringLiteral("Credentials")) {
            QCOMPARE(stored.DataManagerPassword.Get(), std::string("fresh-manager"));
        } else if (page == QStringLiteral("Location")) {
            QCOMPARE(stored.DataLocation.Get(), fixture_.Installation().Path("vault"));
        } else {
            // The second removal choice stores 1; the first stores 0.
            QCOMPARE(stored.AfterProtectAction, 1);
        }
    }

    void doneAppliesOnlyThePageShown() {
        TFrmSettingConsole console(nullptr);
        console.show();
        // A click on General marks that page and enables Done.
        console.cbSmart->click();
        QCOMPARE(Caption(console, console.tbGeneral), QStringLiteral("*General"));
        QVERIFY(console.btnDone->isEnabled());
        console.pgSettings->setCurrentWidget(console.tbStealth);
        console.cbDropKey->setCurrentText(QStringLiteral("E"));
        // Two pages are marked now: General and Stealth.
        QCOMPARE(ChangedPageCount(), 2);
        ClickButton(&console, QStringLiteral("btnDone"));
        QCOMPARE(Stored().DropHotKeyName.Get(), std::string("E"));
        QVERIFY(!Stored().SmartProtection); // General was not shown
        QCOMPARE(Caption(console, console.tbStealth), QStringLiteral("Stealth"));
        QCOMPARE(Caption(console, console.tbGeneral), QStringLiteral("*General"));
        // Only General is still marked, so the count drops to one and Done stays enabled.
        QCOMPARE(ChangedPageCount(), 1);
        QVERIFY(console.btnDone->isEnabled());
        console.pgSettings->setCurrentWidget(console.tbGeneral);
        ClickButton(&console, QStringLiteral("btnDone"));
        // Applying General stores smart protection on and recovery off, since the two exclude each
        // other.
        QVERIFY(Stored().SmartProtection && !Stored().PasswordRecovery);
        QCOMPARE(ChangedPageCount(), 0);
        QVERIFY(!console.btnDone->isEnabled());
        QVERIFY(console.isVisible()); // Done never closes the window
    }

    void recoveryAndSmartProtectionExcludeEachOther() {
        TFrmSettingConsole console(nullptr);
        console.show();
        console.cbSmart->click();
        // Each click clears the other box, whichever one was on.
        QVERIFY(console.cbSmart->isChecked() && !console.cbPasswordRecovery->isChecked());
        console.cbPasswordRecovery->click();
        QVERIFY(console.cbPasswordRecovery->isChecked() && !console.cbSmart->isChecked());
    }

    void theTimeOutIsBoundWhenTheFieldIsLeft_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        // The bounds are 5 and 60, both included: 4 and 61 are refused, while 5 and 60 are taken.
        QTest::newRow("4") << "4"
                           << "4" << true;
        QTest::newRow("61") << "61"
                            << "61" << true;
        QTest::newRow("5") << "5"
                           << "5" << false;
        QTest::newRow("60") << "60"
                            << "60" << false;
        // A number beyond any int is refused with the same range message as any other out-of-range
        // value.
        QTest::newRow("huge") << "99999999999"
                              << "99999999999" << true;
        // The field drops the letter as it is typed, so "3x0" shows "30", which is in range.
        QTest::newRow("letters are not taken") << "3x0"
                                               << "30" << false;
    }

    // A refused value is said once and stays for the user to correct.
    void theTimeOutIsBoundWhenTheFieldIsLeft() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        TFrmSettingConsole console(nullptr);
        console.show();
        QVERIFY(QTest::qWaitForWindowActive(&console));
        console.pgSettings->setCurrentWidget(console.tbStealth);
        MessageBoxRecorder boxes;
        TypeInto(console.edtTime, typed);
        // Tab leaves the field, which is when the bound is checked. The text is never corrected,
        // even when it is refused.
        QTest::keyClick(console.edtTime, Qt::Key_Tab);
        QCOMPARE(console.edtTime->text(), shown);
        if (refused) {
            // Exactly one message, even though focus moved on.
            QCOMPARE(boxes.Requests.size(), std::size_t(1));
            QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Duration of Seconds ranges from 5 to 60"));
            QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
        } else {
            QVERIFY(boxes.Requests.empty());
        }
    }

    // Done reached from inside the field, by Enter or by a click: one
    // message, the typed value kept, nothing saved. A later Done says it
    // again.
    void aTimeOutOutOfRangeIsNotSavedByDone_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Enter in the field") << true;
        QTest::newRow("click on Done") << false;
    }

    void aTimeOutOutOfRangeIsNotSavedByDone() {
        QFETCH(bool, byEnter);
        TFrmSettingConsole console(nullptr);
        console.show();
        QVERIFY(QTest::qWaitForWindowActive(&console));
        console.pgSettings->setCurrentWidget(console.tbStealth);
        const TAppSettings before = Stored();
        MessageBoxRecorder boxes;
        TypeInto(console.edtTime, QStringLiteral("3"));
        // Typing alone marks the page and enables Done.
        QVERIFY(console.btnDone->isEnabled());
        if (byEnter) {
            // Return in the field reaches Done as the default button.
            QTest::keyClick(console.edtTime, Qt::Key_Return);
        } else {
            ClickButton(&console, QStringLiteral("btnDone"));
        }
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Duration of Seconds ranges from 5 to 60"));
        // The refused value stays in the field.
        QCOMPARE(console.edtTime->text(), QStringLiteral("3"));
        // Nothing is stored; the record is compared byte for byte with the one read before.
        QVERIFY(SameRecord(Stored(), before));
        QCOMPARE(Caption(console, console.tbStealth), QStringLiteral("*Stealth"));
        // Once the press is over, Done with the value still wrong says so.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Each pass clicks Done again and succeeds once a second message is recorded,
                // retrying for up to 5000 ms while the first press may still be under way.
                ClickButton(&console, QStringLiteral("btnDone"));
                return boxes.Requests.size() >= 2;
            }(),
            5000);
        QVERIFY(SameRecord(Stored(), before));
        // Once the value is corrected, Done stores it.
        TypeInto(console.edtTime, QStringLiteral("30"));
        ClickButton(&console, QStringLiteral("btnDone"));
        QCOMPARE(Stored().DropZoneTimeout, 30);
    }

    // With stealth on, the hotkey group is disabled and each control in it
    // is drawn so: its darkest ink is lighter than when it can be used.
    void aDisabledHotKeyGroupLooksDisabled() {
        TFrmSettingConsole console(nullptr);
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        console.pgSettings->setCurrentWidget(console.tbStealth);
        QVERIFY(!console.cbStealth->isChecked());
        // Both modifier boxes, both key lists and the time-out field, all inside the hotkey group.
        const std::vector<QWidget*> controls = {console.cbAppCtrl, console.cbDropAlt, console.cbAppKey,
                                                console.cbDropKey, console.edtTime};
        std::vector<int> inkEnabled;
        for (QWidget* control : controls) {
            // Measured while stealth is off and the group is enabled.
            inkEnabled.push_back(DarkestInk(control));
        }
        console.cbStealth->click();
        QVERIFY(!console.gpStealth->isEnabled());
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // Each control must be more than 25 levels lighter when disabled: ink at 0 while
            // enabled must be above 25 afterwards. The control's name is printed when it is not.
            QVERIFY2(DarkestInk(controls[i]) > inkEnabled[i] + 25, qPrintable(controls[i]->objectName()));
        }
    }

    // A key list's name is its current key; its row's label says what it is
    // for, through the label's buddy relation.
    void theKeyListsAreLabelledByTheirRows() {
        TFrmSettingConsole console(nullptr);
        console.show();
        const std::vector<std::pair<QWidget*, QString>> rows = {{console.cbAppKey, QStringLiteral("Application")},
                                                                {console.cbDropKey, QStringLiteral("Drop Target")}};
        for (const auto& [list, label] : rows) {
            // The list's accessibility interface; its Label relations list the widgets that label
            // it.
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list);
            QVERIFY(item != nullptr);
            QStringList labels;
            for (const auto& relation : item->relations(QAccessible::Label)) {
                labels << relation.first->text(QAccessible::Name);
            }
            // Exactly one label per list, named after its row.
            QCOMPARE(labels, QStringList{label});
        }
    }

    void aTimeOutThatIsNoNumberStopsTheApply() {
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbStealth);
        console.cbStealth->click();
        // An empty time-out cannot be read as a number, so Done stops before storing anything.
        console.edtTime->clear();
        const TAppSettings before = Stored();
        MessageBoxRecorder boxes;
        ClickButton(&console, QStringLiteral("btnDone"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        // The message quotes the empty text.
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("\"\" is not a valid integer value"));
        QVERIFY(SameRecord(Stored(), before));
        // The in-memory settings are unchanged too, not only the stored ones.
        QVERIFY(SameRecord(CurrentSettings(), before));
        QCOMPARE(Caption(console, console.tbStealth), QStringLiteral("*Stealth"));
    }

    void theSameKeyForBothHotKeysIsRefused() {
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbStealth);
        // The baseline application hotkey is Control+Alt, so clicking Alt off leaves Control
        // alone.
        console.cbAppAlt->click(); // Control + K
        console.cbAppKey->setCurrentText(QStringLiteral("K"));
        // Likewise the drop hotkey keeps only Alt.
        console.cbDropControl->click(); // Alt + K
        console.cbDropKey->setCurrentText(QStringLiteral("K"));
        const TAppSettings before = Stored();
        MessageBoxRecorder boxes;
        ClickButton(&console, QStringLiteral("btnDone"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        // Different modifiers do not help: the same key is refused.
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Application and Drop Box Key cannot be same"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        QVERIFY(SameRecord(Stored(), before));
    }

    void aHotKeyWithoutControlOrAltKeepsItsOldFields() {
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbStealth);
        // With both modifiers cleared, the application hotkey has neither.
        console.cbAppCtrl->click();
        console.cbAppAlt->click();
        console.cbAppKey->setCurrentText(QStringLiteral("Q"));
        console.cbDropControl->click(); // Alt + W
        console.cbDropKey->setCurrentText(QStringLiteral("W"));
        console.edtTime->setText(QStringLiteral("30"));
        console.cbStealth->click();
        MessageBoxRecorder boxes;
        // One message is shown, and the rest of the page is still stored.
        ClickButton(&console, QStringLiteral("btnDone"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Atleast Control or Alt Must be Selected"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
        const TAppSettings stored = Stored();
        // The application hotkey keeps its stored Control+Alt+C and ignores the chosen Q.
        QVERIFY(stored.AppHotKeyCtrl && stored.AppHotKeyAlt);
        QCOMPARE(stored.AppHotKeyName.Get(), std::string("C"));
        // The drop hotkey, the time-out and stealth are stored as chosen.
        QVERIFY(!stored.DropHotKeyCtrl && stored.DropHotKeyAlt);
        QCOMPARE(stored.DropHotKeyName.Get(), std::string("W"));
        QCOMPARE(stored.DropZoneTimeout, 30);
        QVERIFY(stored.StealthMode);
    }

    void aKeptHotKeyMustNotShareItsKeyWithTheOther() {
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbStealth);
        console.cbAppCtrl->click();
        console.cbAppAlt->click();
        console.cbAppKey->setCurrentText(QStringLiteral("Q"));
        // The kept application key is C, so this drop key collides with it.
        console.cbDropKey->setCurrentText(QStringLiteral("C")); // the stored application key
        const TAppSettings before = Stored();
        MessageBoxRecorder boxes;
        ClickButton(&console, QStringLiteral("btnDone"));
        // back() is used because the collision is the last message shown.
        QCOMPARE(boxes.Requests.back().Text, QStringLiteral("Application and Drop Box Key cannot be same"));
        // Nothing is stored, not even the kept fields.
        QVERIFY(SameRecord(Stored(), before));
    }

    void theStealthPageSwitchesEntryAndHotKeys() {
        // A main window whose hotkeys and tray icon the Stealth page switches.
        std::unique_ptr<TFrmMain> main = MakeMainWindow();
        // The shell entry is registered first, so turning stealth on has something to remove.
        QVERIFY(RegisterShellEntry(main->ExePath()));
        TFrmSettingConsole console(nullptr);
        // As the application connects the console it opens through the login.
        connect(&console, &TFrmSettingConsole::StealthApplied, main.get(), &TFrmMain::StealthApplied);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbStealth);
        // F5 becomes the drop key when stealth is applied.
        console.cbDropKey->setCurrentText(QStringLiteral("F5"));
        console.cbStealth->click();
        QVERIFY(!console.gpStealth->isEnabled());
        ClickButton(&console, QStringLiteral("btnDone"));
        QVERIFY(Stored().StealthMode);
        QVERIFY(EntryGone());
        // Stealth on removes the entry, enables both hotkeys (the application one with the stored
        // Control+Alt+C) and hides the tray icon.
        QVERIFY(main->DefHotKey->Enabled() && main->DropKey->Enabled());
        QCOMPARE(main->DefHotKey->Key(), QStringLiteral("C"));
        QVERIFY(main->DefHotKey->IsControlKey() && main->DefHotKey->IsAltKey());
        QCOMPARE(main->DropKey->Key(), QStringLiteral("F5"));
        QVERIFY(!main->trayApp->isVisible());

        console.cbStealth->click();
        QVERIFY(console.gpStealth->isEnabled());
        ClickButton(&console, QStringLiteral("btnDone"));
        QVERIFY(!Stored().StealthMode);
        // Turning stealth off again restores the entry and the tray icon and disables both
        // hotkeys.
        QVERIFY(EntryExists());
        QVERIFY(!main->DefHotKey->Enabled() && !main->DropKey->Enabled());
        QVERIFY(main->trayApp->isVisible());
    }

    void marksLeftUnappliedStillCountInTheNextConsole() {
        {
            TFrmSettingConsole console(nullptr);
            console.show();
            console.cbSmart->click();
            // Cancel closes the console with General still marked and not applied.
            ClickButton(&console, QStringLiteral("btnCancel"));
            QVERIFY(console.ChainCancelled());
            // The registry no longer lists a console as open.
            QVERIFY(!WindowRegistry(WindowKind::TFrmSettingConsole).Open);
        }
        // The mark outlives the destroyed console.
        QCOMPARE(ChangedPageCount(), 1);
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbManage);
        console.rdRemoveOne->click();
        // The Manage change brings the count to two.
        QCOMPARE(ChangedPageCount(), 2);
        ClickButton(&console, QStringLiteral("btnDone"));
        // The first removal choice stores 0.
        QCOMPARE(Stored().AfterProtectAction, 0);
        QCOMPARE(Caption(console, console.tbManage), QStringLiteral("Manage"));
        // No page shows a mark, yet Done stays enabled.
        QCOMPARE(ChangedPageCount(), 1);
        QVERIFY(console.btnDone->isEnabled());
    }

    void thePasswordChange_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // the role's password afterwards
        // The new password is trimmed before it is stored: "  abcde " becomes "abcde".
        QTest::newRow("trimmed to five letters") << false << "manager-secret"
                                                 << "  abcde "
                                                 << "abcde"
                                                 << "Data Manager Password Successfully changed"
                                                 << "abcde";
        // Current, new and confirmation are compared after trimming, so a tab and blanks at either
        // end are ignored.
        QTest::newRow("blanks at either end match") << true << " admin-secret "
                                                    << "\tnew-admin"
                                                    << "new-admin  "
                                                    << "Admin Password Successfully changed"
                                                    << "new-admin";
        // The current password is compared with case: "Manager-Secret" is refused.
        QTest::newRow("wrong current") << false << "Manager-Secret"
                                       << "another1"
                                       << "another1"
                                       << "Sorry! Specified Data Manager password is incorrect"
                                       << "manager-secret";
        // The data manager's password is not accepted as the admin's.
        QTest::newRow("wrong admin") << true << "manager-secret"
                                     << "another1"
                                     << "another1"
                                     << "Sorry! Specified Admin password is incorrect"
                                     << "admin-secret";
        QTest::newRow("not matched") << false << "manager-secret"
                                     << "another1"
                                     << "another2"
                                     << "Password to change is not matched! Please try again"
                                     << "manager-secret";
        // Five letters typed with no blanks are too short.
        QTest::newRow("too short") << false << "manager-secret"
                                   << "abcde"
                                   << "abcde"
                                   << "Password Length must be greater than 5 characters"
                                   << "manager-secret";
        // Blanks alone are refused as too short.
        QTest::newRow("blanks alone") << false << "manager-secret"
                                      << "       "
                                      << "       "
                                      << "Password Length must be greater than 5 characters"
                                      << "manager-secret";
    }

    void thePasswordChange() {
        QFETCH(bool, admin);
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbCredentials);
        if (admin) {
            // Choosing the admin role retitles the group.
            console.rdAdmin->click();
            QCOMPARE(console.gpCredentials->title(), QStringLiteral("Administrator"));
        }
        TypeInto(console.edtCurrentPassword, current);
        TypeInto(console.edtNewPassword, fresh);
        TypeInto(console.edtConfirmPassword, confirm);
        // Typing the three fields marks the page and enables Done.
        QVERIFY(console.btnDone->isEnabled());
        QCOMPARE(Caption(console, console.tbCredentials), QStringLiteral("*Credentials"));
        MessageBoxRecorder boxes;
        ClickButton(&console, QStringLiteral("btnDone"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, message);
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Corvane"));
        // A success row is told apart by its message; it shows Information, and the others show
        // Error.
        const bool changed = message.contains(QStringLiteral("Successfully"));
        QCOMPARE(boxes.Requests[0].Icon, changed ? MessageIcon::Information : MessageIcon::Error);
        const TAppSettings after = Stored();
        // Reads the password of the role the row chose.
        QCOMPARE(QString::fromStdString((admin ? after.AdminPassword : after.DataManagerPassword).Get()), stored);
        if (changed) {
            QCOMPARE(Caption(console, console.tbCredentials), QStringLiteral("Credentials"));
            // Success clears all three fields, which leaves nothing to apply.
            QVERIFY(console.edtCurrentPassword->text().isEmpty() && console.edtNewPassword->text().isEmpty() &&
                    console.edtConfirmPassword->text().isEmpty());
            QVERIFY(!console.btnDone->isEnabled());
        } else if (message.startsWith(QStringLiteral("Sorry"))) {
            // A wrong current password clears that field, and with it empty the page is unmarked.
            QCOMPARE(Caption(console, console.tbCredentials), QStringLiteral("Credentials"));
            QVERIFY(console.edtCurrentPassword->text().isEmpty());
            // The typed new password stays.
            QCOMPARE(console.edtNewPassword->text(), fresh);
        } else {
            // On a mismatch or a too-short password, the current password stays and the new pair
            // is cleared.
            QCOMPARE(console.edtCurrentPassword->text(), current);
            QVERIFY(console.edtNewPassword->text().isEmpty() && console.edtConfirmPassword->text().isEmpty());
            // The current password is still there: the page stays ready, and
            // the new password typed again goes through.
            QCOMPARE(Caption(console, console.tbCredentials), QStringLiteral("*Credentials"));
            QVERIFY(console.btnDone->isEnabled());
            // Every row reaching this branch is for the data manager, so the retry is checked
            // against that password.
            TypeInto(console.edtNewPassword, QStringLiteral("newdata2"));
            TypeInto(console.edtConfirmPassword, QStringLiteral("newdata2"));
            QCOMPARE(Caption(console, console.tbCredentials), QStringLiteral("*Credentials"));
            QTest::keyClick(console.edtConfirmPassword, Qt::Key_Return); // Done is the default button
            QCOMPARE(boxes.Requests.size(), std::size_t(2));
            QCOMPARE(boxes.Requests[1].Icon, MessageIcon::Information);
            QCOMPARE(QString::fromStdString(Stored().DataManagerPassword.Get()), QStringLiteral("newdata2"));
            QCOMPARE(Caption(console, console.tbCredentials), QStringLiteral("Credentials"));
            QVERIFY(!console.btnDone->isEnabled());
        }
    }

    void theCredentialsFields() {
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbCredentials);
        QCOMPARE(console.gpCredentials->title(), QStringLiteral("Data Manager"));
        // Any text in the current password enables Done. Clearing it disables Done and removes the
        // mark.
        TypeInto(console.edtCurrentPassword, QStringLiteral("x"));
        QVERIFY(console.btnDone->isEnabled());
        TypeInto(console.edtCurrentPassword, QString());
        QVERIFY(!console.btnDone->isEnabled());
        QCOMPARE(Caption(console, console.tbCredentials), QStringLiteral("Credentials"));
        // Every new password can be typed at the login.
        TypeInto(console.edtNewPassword, QString(30, QLatin1Char('n')));
        TypeInto(console.edtConfirmPassword, QString(30, QLatin1Char('n')));
        // The fields cut the 30 letters to 25.
        QCOMPARE(console.edtNewPassword->text().size(), 25);
        QCOMPARE(console.edtConfirmPassword->text().size(), 25);
        for (QLineEdit* edit : {console.edtCurrentPassword, console.edtNewPassword, console.edtConfirmPassword}) {
            // All three fields hide what is typed.
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
        }
        QCOMPARE(console.edtNewPassword->accessibleName(), QStringLiteral("New Password"));
    }

    void theLocationIsCheckedBeforeItIsStored_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message"); // a part of it; empty: stored
        QTest::addColumn<QString>("caption");
        // Empty and blank text get the same message, under the program's caption rather than
        // Database Location.
        QTest::newRow("empty") << ""
                               << "Oops! Please select a folder"
                               << "Corvane";
        QTest::newRow("blanks") << "   "
                                << "Oops! Please select a folder"
                                << "Corvane";
        // Relative names are resolved inside the installation below; "missing" is never made.
        QTest::newRow("missing") << "missing"
                                 << "does not exist"
                                 << "Database Location";
        QTest::newRow("a file") << "file"
                                << "is not a folder"
                                << "Database Location";
        // An absolute system folder is typed as it is.
        QTest::newRow("system folder") << "/usr"
                                       << "system folder"
                                       << "Database Location";
        // The program folder itself is refused.
        QTest::newRow("program folder") << "program"
                                        << "is the program's folder"
                                        << "Database Location";
        QTest::newRow("inside program") << "program/vault"
                                        << "lies inside the program's folder"
                                        << "Database Location";
        // The installation folder itself holds the program folder.
        QTest::newRow("holds program") << "."
                                       << "holds the program's folder"
                                       << "Database Location";
        // The folder made immutable below, which cannot be written to.
        QTest::newRow("read-only") << "locked"
                                   << "cannot write"
                                   << "Database Location";
        // The writable folder made below: no message, and the path is stored.
        QTest::newRow("good") << "vault"
                              << ""
                              << "";
    }

    void theLocationIsCheckedBeforeItIsStored() {
        QFETCH(QString, which);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        // Gives the program folder a folder inside it, for the inside-program row.
        std::filesystem::create_directories(fixture_.Installation().Path("program/vault"));
        std::filesystem::create_directories(fixture_.Installation().Path("vault"));
        std::filesystem::create_directories(fixture_.Installation().Path("locked"));
        WriteFile(fixture_.Installation().Path("file"), "x");
        // Made immutable with the Linux inode flag, so nothing can be written inside it.
        ScopedInodeFlags locked(fixture_.Installation().Path("locked"), FS_IMMUTABLE_FL);
        // Only the read-only row needs the flag, so only that row is skipped when the file system
        // refuses it.
        if (which == QStringLiteral("locked") && !locked.Set()) {
            QSKIP("this file system cannot make a folder immutable");
        }
        // Blank and absolute names are typed as they are. Others become an installation path,
        // normalised so that "." names the installation folder itself.
        const std::string typed =
            which.trimmed().isEmpty() || which.startsWith(QLatin1Char('/'))
                ? which.toStdString()
                : std::filesystem::path(fixture_.Installation().Path(which.toStdString())).lexically_normal().string();
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbLocation);
        console.cbPasswordRecovery->setChecked(true);
        console.edtLocation->setText(QString::fromStdString(typed));
        if (typed.empty()) {
            console.MarkPageChanged(); // Done enabled by another page's change
        }
        const TAppSettings before = Stored();
        MessageBoxRecorder boxes;
        ClickButton(&console, QStringLiteral("btnDone"));
        if (message.isEmpty()) {
            QVERIFY(boxes.Requests.empty());
            QCOMPARE(Stored().DataLocation.Get(), typed);
            // The folder name shows the last part of the stored path.
            QCOMPARE(console.edtFolderName->text(), QStringLiteral("vault"));
            QCOMPARE(Caption(console, console.tbLocation), QStringLiteral("Location"));
        } else {
            QCOMPARE(boxes.Requests.size(), std::size_t(1));
            // The row's message is only a part of the full text, which is printed on failure.
            QVERIFY2(boxes.Requests[0].Text.contains(message), qPrintable(boxes.Requests[0].Text));
            QCOMPARE(boxes.Requests[0].Caption, caption);
            QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
            QVERIFY(SameRecord(Stored(), before));
            // The page stays marked for another try.
            QCOMPARE(Caption(console, console.tbLocation), QStringLiteral("*Location"));
        }
    }

    void browsingForTheLocation() {
        std::filesystem::create_directories(fixture_.Installation().Path("locked"));
        std::filesystem::create_directories(fixture_.Installation().Path("vault"));
        ScopedInodeFlags locked(fixture_.Installation().Path("locked"), FS_IMMUTABLE_FL);
        if (!locked.Set()) {
            QSKIP("this file system cannot make a folder immutable");
        }
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbLocation);
        BrowseRecorder browse;
        MessageBoxRecorder boxes;
        // No answer is queued, so the browse returns nothing, which counts as no folder chosen.
        ClickButton(&console, QStringLiteral("btnSelect")); // cancelled
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Oops! Please select a folder"));
        QVERIFY(console.edtLocation->text().isEmpty());

        // The locked folder comes first, then the writable one.
        browse.Answers = {fixture_.Installation().Path("locked"), fixture_.Installation().Path("vault")};
        ClickButton(&console, QStringLiteral("btnSelect"));
        // One call came from the first click and two from this one, the second made after the
        // refusal.
        QCOMPARE(browse.Calls.size(), std::size_t(3)); // asked again after the refusal
        QCOMPARE(browse.Calls[1].Title, QStringLiteral("Select Location"));
        QCOMPARE(boxes.Requests.size(), std::size_t(2));
        QCOMPARE(boxes.Requests[1].Text, QStringLiteral("Sorry! You cannot write to this location\rCurrent User "
                                                        "don't have permission for specified location/folder"));
        QCOMPARE(boxes.Requests[1].Caption, QStringLiteral("Database Location"));
        // Browsing refuses with an Information icon, while Done refuses with Error.
        QCOMPARE(boxes.Requests[1].Icon, MessageIcon::Information);
        // The writable folder is taken into the field, and the page stays marked.
        QCOMPARE(console.edtLocation->text(), QString::fromStdString(fixture_.Installation().Path("vault")));
        QCOMPARE(Caption(console, console.tbLocation), QStringLiteral("*Location"));
    }

    void aFailedSaveIsReportedAndKeepsWhatWasChosen() {
        TFrmSettingConsole console(nullptr);
        console.show();
        console.pgSettings->setCurrentWidget(console.tbManage);
        console.rdRemoveOne->click();
        const TAppSettings before = Stored();
        MessageBoxRecorder boxes;
        {
            // A file that cannot be opened for writing, even by root.
            ScopedInodeFlags locked(ConfigDatabasePath(), FS_IMMUTABLE_FL);
            // Skipped when the file system cannot set the flag. The flag is held only inside this
            // block, so Done below runs while the database is immutable.
            if (!locked.Set()) {
                QSKIP("this file system cannot make a file immutable");
            }
            ClickButton(&console, QStringLiteral("btnDone"));
        }
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("The settings could not be saved; nothing was changed"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Corvane"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        // A failed save leaves storage unchanged.
        QVERIFY(SameRecord(Stored(), before));
        // The choice and the mark stay, so Done can be pressed again.
        QVERIFY(console.rdRemoveOne->isChecked());
        QCOMPARE(Caption(console, console.tbManage), QStringLiteral("*Manage"));
        // The next try goes through.
        ClickButton(&console, QStringLiteral("btnDone"));
        // With the block closed, the same Done now stores action 0.
        QCOMPARE(Stored().AfterProtectAction, 0);
    }

    void comingBackToTheConsoleReloadsItButAMessageBoxDoesNot() {
        TFrmSettingConsole console(nullptr);
        console.show();
        QVERIFY(QTest::qWaitForWindowActive(&console));
        // Sends WindowActivate directly, as coming back from another window would.
        auto activate = [&console] {
            QEvent activation(QEvent::WindowActivate);
            QApplication::sendEvent(&console, &activation);
        };
        console.cbSmart->click();
        QCOMPARE(Caption(console, console.tbGeneral), QStringLiteral("*General"));
        // Back from another program: the stored settings replace what was
        // not applied.
        activate();
        // The stored baseline comes back: smart protection off, recovery on, and the mark gone.
        QVERIFY(!console.cbSmart->isChecked() && console.cbPasswordRecovery->isChecked());
        QCOMPARE(Caption(console, console.tbGeneral), QStringLiteral("General"));
        // A refusal's message box closing keeps what the user chose.
        console.pgSettings->setCurrentWidget(console.tbLocation);
        console.edtLocation->setText(QStringLiteral("/usr"));
        MessageBoxRecorder boxes;
        ClickButton(&console, QStringLiteral("btnDone"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        // Activation after the refusal's message leaves the field and the mark as they were.
        activate();
        QCOMPARE(console.edtLocation->text(), QStringLiteral("/usr"));
        QCOMPARE(Caption(console, console.tbLocation), QStringLiteral("*Location"));
    }

    void escapeIsCancel() {
        TFrmSettingConsole console(nullptr);
        console.show();
        QVERIFY(QTest::qWaitForWindowActive(&console));
        // On opening, focus is on the first control of the General page.
        QCOMPARE(QApplication::focusWidget(), console.cbPasswordRecovery);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Escape hides the console and counts as Cancel.
        QVERIFY(!console.isVisible());
        QVERIFY(console.ChainCancelled());
    }

private:
    // The program's main window, whose hotkeys the Stealth page switches.
    std::unique_ptr<TFrmMain> MakeMainWindow() {
        std::unique_ptr<TFrmMain> main;
        {
            // Start-up looks for an installation beside the test program and
            // may say in a box that there is none.
            MessageBoxRecorder boxes;
            // Built with a single argument, the program's name.
            main = std::make_unique<TFrmMain>(std::vector<std::string>{"corvane"});
        }
        // Start-up may have chosen another installation, so the program folder, given a trailing
        // '/', and the installation are set back to the fixture's.
        SetProgramFolder(fixture_.Installation().ProgramFolderPath() + "/");
        SetCurrentInstallation(TestInstallation());
        // CurrentSettings is reloaded from the fixture's store, so the window works from the
        // baseline written in init.
        if (!LoadSettings(CurrentSettings())) {
            throw std::runtime_error("cannot read the test settings");
        }
        return main;
    }

    // Begun with true in init and ended in cleanup, around each test function.
    GuiTestFixture fixture_;
};

// A static object, so the suite is registered under this name before main runs.
static RegisterSuite<SettingConsoleTest> registerSettingConsoleTest("SettingConsoleTest");

#include "SettingConsoleTest.moc"
