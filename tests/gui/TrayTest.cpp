/*
 * Qt Test suite that starts the main window in tray mode from a sandboxed installation. It checks
 * the tray icon and its menu, the two hotkeys, the console login opened from the icon, the drop
 * zone, and how a running tray follows settings stored by another process. Each test builds a
 * TrayInstallation, which writes the installation file and saves the settings before StartTray
 * constructs TFrmMain. init and cleanup bracket every test with the shared fixture, and cleanup
 * also closes the windows a test left open. Stealth mode is the switch the tests turn: with it off
 * the icon shows and the hotkeys stay disabled, and with it on the reverse holds.
 */
#include "ConsoleTestSupport.h"
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "access/FrmAuth.h"
#include "shell/FrmDropZone.h"
#include "shell/FrmMain.h"
#include "shell/HotKey.h"
#include "store/Installation.h"
#include "ui/WindowChain.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

using namespace corvane;
using namespace corvane::test;

namespace {

// An installation beside the program with Control+Alt+C and Control+Alt+D
// as its hotkeys.
class TrayInstallation : public Sandbox {
public:
    // The application hotkey is Control+Alt+C. The drop hotkey is Control+D with Alt off, as the
    // test at the key checks expects.
    explicit TrayInstallation(bool stealth) {
        WriteFile(ProgramFolderPath() + "/corvane.conf", FormatInstallationText(TestInstallation()));
        TAppSettings settings = CurrentSettings();
        settings.StealthMode = stealth;
        settings.AppHotKeyCtrl = true;
        settings.AppHotKeyAlt = true;
        settings.AppHotKeyName.Set("C");
        settings.DropHotKeyCtrl = true;
        settings.DropHotKeyAlt = false;
        settings.DropHotKeyName.Set("D");
        // A timeout of 5 is the baseline that the in-memory settings test expects to survive while
        // a progress window is open.
        settings.DropZoneTimeout = 5;
        // A constructor cannot report a Qt Test failure, so the exception stops the test before it
        // runs against settings that were not stored.
        if (!SaveCurrentSettings(settings)) {
            throw std::runtime_error("cannot save the test settings");
        }
    }

    // The program started in tray mode from this installation.
    [[nodiscard]] std::unique_ptr<TFrmMain> StartTray() const {
        // The only argument after the program name is the tray switch. The program path points
        // into the program folder where the constructor wrote the installation file.
        auto main = std::make_unique<TFrmMain>(std::vector<std::string>{"corvane", kTraySwitch},
                                               ProgramFolderPath() + "/corvane");
        // A start that ended the program leaves nothing to check, so every caller can rely on a
        // running main window.
        if (main->Ended()) {
            throw std::runtime_error("tray start ended the program");
        }
        return main;
    }
};

// Reads the registry entry on each call, so the QTRY loops see it change as events are processed.
bool IsOpen(WindowKind kind) {
    return WindowRegistry(kind).Open;
}

} // namespace

class TrayTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }

    void cleanup() {
        // The drop zones and logins a test left are closed with it.
        CloseAllWindows();
        // QTRY_VERIFY keeps processing events until both registry entries report closed, or fails
        // after its timeout.
        QTRY_VERIFY(!IsOpen(WindowKind::TFrmDropZone) && !IsOpen(WindowKind::TFrmAuth));
        fixture_.End();
    }

    void trayStartShowsTheIconAndItsMenuOutsideStealthMode() {
        TrayInstallation installation(false);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        QVERIFY(main->trayApp->isVisible());
        QCOMPARE(main->trayApp->toolTip(), QStringLiteral("Corvane"));
        QVERIFY(!main->trayApp->icon().isNull());
        QCOMPARE(main->trayApp->contextMenu(), main->popTray);
        // The menu holds a single item, the console entry, which is also the default action.
        QCOMPARE(main->popTray->actions().size(), qsizetype{1});
        QCOMPARE(main->mnuManage->text(), QStringLiteral("Management Console"));
        QCOMPARE(main->popTray->defaultAction(), main->mnuManage);
        QVERIFY(!main->TrayShownByHotKey());

        // The combinations are copied, but nothing is grabbed outside
        // stealth mode.
        for (const THotKey* key : {main->DefHotKey, main->DropKey}) {
            QVERIFY(!key->Enabled());
            QVERIFY(!key->Registered());
            QVERIFY(key->IsControlKey());
            QVERIFY(!key->IsShiftKey());
        }
        // Only the key name and Alt differ between the two combinations.
        QCOMPARE(main->DefHotKey->Key(), QStringLiteral("C"));
        QVERIFY(main->DefHotKey->IsAltKey());
        QCOMPARE(main->DropKey->Key(), QStringLiteral("D"));
        QVERIFY(!main->DropKey->IsAltKey());
    }

    void stealthStartHidesTheIconAndEnablesBothHotKeys() {
        TrayInstallation installation(true);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        QVERIFY(!main->trayApp->isVisible());
        QVERIFY(main->DefHotKey->Enabled());
        QVERIFY(main->DropKey->Enabled());
        QVERIFY(!main->TrayShownByHotKey());
    }

    void withoutATrayHostTheProgramStaysAndSaysOnceHowToReachTheConsole() {
        // The check needs a display without a notification area, so it is skipped wherever one
        // runs.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QSKIP("a notification area is running on this display");
        }
        TrayInstallation installation(false);
        std::ostringstream said;
        // std::cerr is redirected into a string stream. It is restored in the catch block as well
        // as after the call, so a throwing start does not leave cerr writing into the local stream
        // as it goes out of scope.
        std::streambuf* const before = std::cerr.rdbuf(said.rdbuf());
        std::unique_ptr<TFrmMain> main;
        try {
            main = installation.StartTray();
        } catch (...) {
            std::cerr.rdbuf(before);
            throw;
        }
        std::cerr.rdbuf(before);
        QVERIFY(!main->Ended());
        const std::string text = said.str();
        QVERIFY2(text.find("no notification area") != std::string::npos, text.c_str());
        // How to reach the console: the command when the bus took the
        // instance's name, else a tray host.
        QVERIFY(text.find("opens the console login") != std::string::npos ||
                text.find("start one to reach the console login") != std::string::npos);
        // The first and last positions of the phrase are equal only when it appears exactly once.
        QCOMPARE(text.find("no notification area"), text.rfind("no notification area"));
    }

    void everyPrimaryActivationAndTheMenuItemOpenOneConsoleLogin() {
        TrayInstallation installation(false);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        using Reason = QSystemTrayIcon::ActivationReason;
        // Builds a callable that emits each activation reason on the icon in order, as a tray host
        // would. The reasons are moved into the callable, and main is captured by reference.
        auto activate = [&](std::vector<Reason> reasons) {
            return [&main, reasons = std::move(reasons)] {
                for (const Reason reason : reasons) {
                    emit main->trayApp->activated(reason);
                }
            };
        };
        // What each kind of tray host delivers for a click; clicks that come
        // while the login is up must neither open a second one nor close it.
        const std::vector<std::pair<const char*, std::function<void()>>> ways = {
            {"status notifier click", activate({QSystemTrayIcon::Trigger})},
            {"status notifier double click", activate({QSystemTrayIcon::Trigger, QSystemTrayIcon::Trigger})},
            {"XEmbed double click", activate({QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick})},
            {"double click alone", activate({QSystemTrayIcon::DoubleClick})},
            {"menu item", [&] { main->mnuManage->trigger(); }},
        };
        // WhenModal registers a handler that runs once the login's modal loop starts. act() then
        // triggers the login and returns only after the handler's Cancel ends that loop.
        for (const auto& [name, act] : ways) {
            bool opened = false;
            int logins = 0;
            bool stayedOpen = false;
            WhenModal<TFrmAuth>([&](TFrmAuth* auth) {
                // The login must be parented to the main window and registered as open.
                opened = auth->parentWidget() == main.get() && IsOpen(WindowKind::TFrmAuth);
                // Further clicks on the icon while the login is up.
                emit main->trayApp->activated(QSystemTrayIcon::Trigger);
                emit main->trayApp->activated(QSystemTrayIcon::DoubleClick);
                // Processing events while the login is modal lets the extra activations be
                // handled, so a second login would show up in the count.
                QCoreApplication::processEvents();
                logins = static_cast<int>(main->findChildren<TFrmAuth*>().size());
                stayedOpen = auth->isVisible() && QApplication::activeModalWidget() == auth;
                // Cancel ends the modal loop, which lets act() return to the checks below.
                ClickButton(auth, QStringLiteral("btnCancel"));
            });
            act();
            QTRY_VERIFY2(opened, name);
            QVERIFY2(logins == 1, name);
            QVERIFY2(stayedOpen, name);
            QTRY_VERIFY2(!IsOpen(WindowKind::TFrmAuth), name);
            // Nothing is left queued that opens another one.
            QCoreApplication::processEvents();
            QVERIFY2(!IsOpen(WindowKind::TFrmAuth), name);
            QVERIFY2(QApplication::activeModalWidget() == nullptr, name);
        }

        // The secondary and context clicks are left to the tray's own menu.
        for (const Reason reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
            emit main->trayApp->activated(reason);
            QCoreApplication::processEvents();
            QVERIFY(!IsOpen(WindowKind::TFrmAuth));
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
        }
    }

    void applicationHotKeyShowsTheIconThenHidesItAndClosesEveryWindow() {
        TrayInstallation installation(true);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        // In stealth mode the icon starts hidden. The first press shows it and records that the
        // hotkey did so.
        main->DefHotKeyKeyPressed();
        QVERIFY(main->trayApp->isVisible());
        QVERIFY(main->TrayShownByHotKey());

        // The login opened from the icon, with a drop zone open beside it:
        // the second press hides the icon and closes both.
        main->DropKeyKeyPressed();
        QVERIFY(IsOpen(WindowKind::TFrmDropZone));
        bool pressed = false;
        // The handler runs inside the login's modal loop started by trayAppDblClick. The hotkey
        // press there must hide the icon and close the login, which ends the loop, so
        // trayAppDblClick returns and pressed proves the handler ran.
        WhenModal<TFrmAuth>([&](TFrmAuth*) {
            main->DefHotKeyKeyPressed();
            pressed = true;
        });
        main->trayAppDblClick();
        QVERIFY(pressed);
        QVERIFY(!main->trayApp->isVisible());
        QVERIFY(!main->TrayShownByHotKey());
        QVERIFY(!IsOpen(WindowKind::TFrmAuth));
        // The drop zone may close only once events run, so this check is retried.
        QTRY_VERIFY(!IsOpen(WindowKind::TFrmDropZone));

        // And the third shows it again.
        main->DefHotKeyKeyPressed();
        QVERIFY(main->trayApp->isVisible());
        QVERIFY(main->TrayShownByHotKey());
    }

    void dropHotKeyPressedTwiceOpensAndClosesTheDropZone() {
        TrayInstallation installation(true);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        main->DropKeyKeyPressed();
        QVERIFY(IsOpen(WindowKind::TFrmDropZone));
        // A QPointer turns null when its widget is deleted. zone.isNull() after the second press
        // therefore shows the zone was destroyed, not just hidden.
        const QPointer<QWidget> zone = WindowRegistry(WindowKind::TFrmDropZone).Handle;
        QVERIFY(qobject_cast<TFrmDropZone*>(zone.data()) != nullptr);
        QVERIFY(zone->isVisible());
        // The drop zone is not modal, so the hotkeys still reach the main window while it is open.
        QVERIFY(!zone->isModal());

        main->DropKeyKeyPressed();
        QVERIFY(!IsOpen(WindowKind::TFrmDropZone));
        QTRY_VERIFY(zone.isNull());

        // A third press opens a new one.
        main->DropKeyKeyPressed();
        QVERIFY(IsOpen(WindowKind::TFrmDropZone));
        QVERIFY(WindowRegistry(WindowKind::TFrmDropZone).Handle != nullptr);
    }

    void theRunningTrayFollowsWhatAnotherProgramStores() {
        TrayInstallation installation(false);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        QVERIFY(main->trayApp->isVisible());
        // Changes written elsewhere arrive without any call from the test, so each check waits up
        // to this many milliseconds.
        constexpr int kLimitMs = 5000;

        ChangeSettingElsewhere("StealthMode", "on");
        QTRY_VERIFY_WITH_TIMEOUT(!main->trayApp->isVisible(), kLimitMs);
        QVERIFY(main->DefHotKey->Enabled() && main->DropKey->Enabled());
        QVERIFY(CurrentSettings().StealthMode);
        // With the icon hidden and no hotkey show recorded, the next application hotkey press
        // shows the icon.
        QVERIFY(!main->TrayShownByHotKey()); // the next press shows the icon

        // New combinations replace the ones in force.
        ChangeSettingElsewhere("DropHotKeyName", "F5");
        QTRY_COMPARE_WITH_TIMEOUT(main->DropKey->Key(), QStringLiteral("F5"), kLimitMs);
        QVERIFY(main->DropKey->Enabled() && main->DefHotKey->Enabled());
        QVERIFY(!main->trayApp->isVisible());

        // What the drop zone and the wizards read follows too.
        ChangeSettingElsewhere("DropZoneTimeout", "30");
        QTRY_COMPARE_WITH_TIMEOUT(CurrentSettings().DropZoneTimeout, 30, kLimitMs);

        ChangeSettingElsewhere("StealthMode", "off");
        QTRY_VERIFY_WITH_TIMEOUT(main->trayApp->isVisible(), kLimitMs);
        // Turning stealth off hides nothing and disables both hotkeys again.
        QVERIFY(!main->DefHotKey->Enabled() && !main->DropKey->Enabled());
    }

    void aReplacedSettingsFileIsWatchedInItsPlace() {
        TrayInstallation installation(false);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        constexpr int kLimitMs = 5000;
        // Written beside and moved over config.db, as an editor or a restore
        // from a backup would.
        TAppSettings replaced = CurrentSettings();
        replaced.StealthMode = true;
        EncryptedSettings encrypted;
        QVERIFY(EncryptSettings(replaced, TestInstallation().SettingsPassPhrase, encrypted));
        const std::string beside = ConfigDatabasePath() + ".new";
        WriteFile(beside, std::string(encrypted.begin(), encrypted.end()));
        // rename puts a new file in place of the watched one. The change it carries must still be
        // noticed.
        QCOMPARE(std::rename(beside.c_str(), ConfigDatabasePath().c_str()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!main->trayApp->isVisible(), kLimitMs);

        // The new file is watched: a change written into it still arrives.
        ChangeSettingElsewhere("StealthMode", "off");
        QTRY_VERIFY_WITH_TIMEOUT(main->trayApp->isVisible(), kLimitMs);
    }

    void theSettingsInMemoryStayWhileAnOperationRuns() {
        TrayInstallation installation(false);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        // An engine reads the settings on its worker while its progress
        // window is open.
        QWidget progress;
        // While a TFrmProgress is registered, StoredSettingsChanged leaves the in-memory settings
        // as they are, so the timeout stays 5.
        RegisterWindow(WindowKind::TFrmProgress, &progress);
        ChangeSettingElsewhere("DropZoneTimeout", "30");
        main->StoredSettingsChanged();
        QCOMPARE(CurrentSettings().DropZoneTimeout, 5);
        // Once the progress window is unregistered, the held-back change is applied without
        // another call, within 5000 ms.
        UnregisterWindow(WindowKind::TFrmProgress);
        QTRY_COMPARE_WITH_TIMEOUT(CurrentSettings().DropZoneTimeout, 30, 5000);
    }

    void applyingTheStealthPageSwitchesTheIconAndTheHotKeys() {
        TrayInstallation installation(false);
        const std::unique_ptr<TFrmMain> main = installation.StartTray();
        QVERIFY(main->trayApp->isVisible());
        TAppSettings settings = CurrentSettings();
        settings.AppHotKeyName.Set("K");
        // The new name is set only in memory, not saved, so the key StealthApplied installs must
        // come from the in-memory settings.
        CurrentSettings() = settings;

        main->StealthApplied(true);
        QVERIFY(!main->trayApp->isVisible());
        QVERIFY(main->DefHotKey->Enabled() && main->DropKey->Enabled());
        QCOMPARE(main->DefHotKey->Key(), QStringLiteral("K"));
        // The application hotkey's action ran once: its next press hides
        // (and closes) rather than shows.
        QVERIFY(main->TrayShownByHotKey());

        main->StealthApplied(false);
        QVERIFY(main->trayApp->isVisible());
        QVERIFY(!main->DefHotKey->Enabled() && !main->DropKey->Enabled());
    }

private:
    GuiTestFixture fixture_;
};

// Registers the suite under this name with the GUI test main.
static RegisterSuite<TrayTest> registerTrayTest("TrayTest");

#include "TrayTest.moc"
