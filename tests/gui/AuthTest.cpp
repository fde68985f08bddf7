/*
 * Drives the login form TFrmAuth through Qt Test. Each test starts with both console passwords set
 * by init, and the tests check how a typed password is compared, which console class each role
 * opens, what the error line shows, and how the login behaves when the console it opened ends or
 * leaves the chain. Most tests register the answer for the next modal window with WhenModal before
 * the click that opens it. A console runs its own modal loop, and that click returns only after
 * the loop ends. The tests share the private ClickOpensAConsole helper and the fixture, which init
 * begins and cleanup ends.
 */
#include "ConsoleTestSupport.h"
#include "GuiTestMain.h"
#include "access/FrmAbout.h"
#include "access/FrmAuth.h"
#include "access/FrmDataManager.h"
#include "access/FrmSettingConsole.h"
#include "ui/WindowChain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

using namespace corvane;
using namespace corvane::test;

class AuthTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function. Every password typed in the rows and tests below is one of
    // these two, so changing them means changing those texts too.
    void init() {
        fixture_.Begin(true);
        SetConsolePasswords("admin-secret", "manager-secret");
    }

    // Runs after each test function, pairing the Begin in init.
    void cleanup() { fixture_.End(); }

    // Each row gives a role, the typed text and the error line expected, with empty meaning
    // success. The rows show that blanks and tabs around the password are dropped but letter case
    // counts, that an empty field fails, and that one role's password does not open the other
    // role's console.
    void loginComparesTrimmedButCaseSensitive_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: the console opens
        QTest::newRow("data manager") << false << "manager-secret"
                                      << "";
        QTest::newRow("blanks around") << false << "  manager-secret\t "
                                       << "";
        QTest::newRow("letter case") << false << "Manager-Secret"
                                     << "Invalid Data Manager Credentials Supplied";
        QTest::newRow("other role's") << false << "admin-secret"
                                      << "Invalid Data Manager Credentials Supplied";
        QTest::newRow("administrator") << true << " admin-secret "
                                       << "";
        QTest::newRow("admin case") << true << "ADMIN-SECRET"
                                    << "Invalid Administrator Credentials Supplied";
        QTest::newRow("admin empty") << true << ""
                                     << "Invalid Administrator Credentials Supplied";
    }

    // On success, a handler for the next modal TTBaseForm records the console's class name and
    // closes it so the Next click can return. The login must then be visible again with an emptied
    // field and a hidden error line. On failure no console opens, the error text and its logo
    // show, and the typed text stays in the field.
    void loginComparesTrimmedButCaseSensitive() {
        QFETCH(bool, admin);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        TFrmAuth auth(nullptr);
        auth.show();
        // Data manager is the checked role when the form opens, as
        // switchingRoleClearsThePasswordAndTheError verifies, so only the administrator role needs
        // a click.
        if (admin) {
            auth.rdAdmin->click();
        }
        TypeInto(auth.edtPassword, typed);
        QString opened;
        if (error.isEmpty()) {
            // Registered before the click, because the click does not return while the console's
            // modal loop runs.
            WhenModal([](QWidget* w) { return qobject_cast<TTBaseForm*>(w) != nullptr; },
                      [&](QWidget* console) {
                          opened = QString::fromLatin1(console->metaObject()->className());
                          // Closed otherwise than by Cancel: back to the login.
                          console->close();
                      });
        }
        // The checks below rely on this click returning only after any console it opened has been
        // closed by the handler.
        ClickButton(&auth, QStringLiteral("btnNext"));
        auto* errorLine = auth.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        auto* errorLogo = auth.findChild<QLabel*>(QStringLiteral("imgErrorLogo"));
        if (error.isEmpty()) {
            // metaObject reports the namespace-qualified class name, hence the corvane:: prefix.
            QCOMPARE(opened, admin ? QStringLiteral("corvane::TFrmSettingConsole")
                                   : QStringLiteral("corvane::TFrmDataManager"));
            QVERIFY(auth.isVisible());
            QVERIFY(auth.edtPassword->text().isEmpty());
            QVERIFY(errorLine->isHidden());
        } else {
            QCOMPARE(errorLine->text(), error);
            QVERIFY(errorLine->isVisible() && errorLogo->isVisible());
            QCOMPARE(auth.edtPassword->text(), typed); // stays in the field
        }
    }

    void theLoginChecksThePasswordAsStoredAtThatMoment_data() {
        QTest::addColumn<bool>("admin");
        QTest::newRow("data manager") << false;
        QTest::newRow("administrator") << true;
    }

    // The login checks the password as stored when Next is pressed, not as it was when the form
    // opened. After ChangePasswordElsewhere, the old password gets the role's error, and the new
    // password then opens the role's console.
    void theLoginChecksThePasswordAsStoredAtThatMoment() {
        QFETCH(bool, admin);
        const QString old = admin ? QStringLiteral("admin-secret") : QStringLiteral("manager-secret");
        TFrmAuth auth(nullptr);
        auth.show();
        if (admin) {
            auth.rdAdmin->click();
        }
        // Another program changes the password while the login is open.
        ChangePasswordElsewhere(admin ? ConsoleRole::Administrator : ConsoleRole::DataManager, old.toStdString(),
                                "changed-elsewhere");
        TypeInto(auth.edtPassword, old);
        // Uses ClickOpensAConsole so that a console opened by mistake is closed and reported
        // instead of hanging the test.
        const bool openedWithOld = ClickOpensAConsole(&auth);
        QVERIFY(!openedWithOld);
        auto* errorLine = auth.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        QCOMPARE(errorLine->text(), admin ? QStringLiteral("Invalid Administrator Credentials Supplied")
                                          : QStringLiteral("Invalid Data Manager Credentials Supplied"));
        QVERIFY(errorLine->isVisible());

        QString opened;
        // Registered only after the refused attempt, so this handler answers the console opened by
        // the new password.
        WhenModal([](QWidget* w) { return qobject_cast<TTBaseForm*>(w) != nullptr; },
                  [&](QWidget* console) {
                      opened = QString::fromLatin1(console->metaObject()->className());
                      console->close();
                  });
        TypeInto(auth.edtPassword, QStringLiteral("changed-elsewhere"));
        ClickButton(&auth, QStringLiteral("btnNext"));
        QCOMPARE(opened,
                 admin ? QStringLiteral("corvane::TFrmSettingConsole") : QStringLiteral("corvane::TFrmDataManager"));
    }

    // Settings loads are made to fail only around the single Next click and are reset right after
    // it, so later tests load normally. While loads fail, even the correct password opens no
    // console, and the reinstall message shows.
    void unreadableSettingsOpenNoConsole() {
        TFrmAuth auth(nullptr);
        auth.show();
        TypeInto(auth.edtPassword, QStringLiteral("manager-secret"));
        FailSettingsLoadsForTesting(1);
        const bool opened = ClickOpensAConsole(&auth);
        FailSettingsLoadsForTesting(0);
        QVERIFY(!opened);
        auto* errorLine = auth.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        QCOMPARE(errorLine->text(), QStringLiteral("Invalid Config File! Re-Install Application"));
        QVERIFY(errorLine->isVisible());
    }

    // Tab from the field reaches the checked data manager radio, and the Right arrow moves the
    // choice to administrator. The switch must empty the field, hide and blank the error line, set
    // a placeholder saying why the field is empty, and return focus to the field. The first key
    // typed there then removes the placeholder.
    void switchingRoleClearsThePasswordAndTheError() {
        TFrmAuth auth(nullptr);
        auth.show();
        QVERIFY(auth.rdData->isChecked());
        TypeInto(auth.edtPassword, QStringLiteral("wrong"));
        ClickButton(&auth, QStringLiteral("btnNext"));
        auto* errorLine = auth.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        QVERIFY(errorLine->isVisible());
        // Keyboard focus checks need the window to be the active one first.
        QVERIFY(QTest::qWaitForWindowActive(&auth));
        QTest::keyClick(auth.edtPassword, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), auth.rdData);
        QTest::keyClick(auth.rdData, Qt::Key_Right); // the arrow moves to the other role
        QVERIFY(auth.rdAdmin->isChecked());
        QVERIFY(auth.edtPassword->text().isEmpty());
        // The emptied field says why it is empty.
        QCOMPARE(auth.edtPassword->placeholderText(),
                 QStringLiteral("Password cleared: type the Administrator password"));
        QVERIFY(errorLine->isHidden() && errorLine->text().isEmpty());
        // Polled, because focus may come back to the field only after queued events have run.
        QTRY_COMPARE(QApplication::focusWidget(), auth.edtPassword);
        QTest::keyClick(auth.edtPassword, Qt::Key_A);
        QVERIFY(auth.edtPassword->placeholderText().isEmpty());
    }

    // Any edit of the password, here a single Backspace, hides the error text and its logo
    // together.
    void theErrorLineGoesWhenThePasswordChanges() {
        TFrmAuth auth(nullptr);
        auth.show();
        TypeInto(auth.edtPassword, QStringLiteral("wrong"));
        ClickButton(&auth, QStringLiteral("btnNext"));
        auto* errorLine = auth.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        QVERIFY(errorLine->isVisible());
        QTest::keyClick(auth.edtPassword, Qt::Key_Backspace);
        QVERIFY(errorLine->isHidden());
        QVERIFY(auth.findChild<QLabel*>(QStringLiteral("imgErrorLogo"))->isHidden());
    }

    void cancelInAConsoleClosesTheLoginToo_data() {
        QTest::addColumn<bool>("admin");
        QTest::newRow("data manager") << false;
        QTest::newRow("administrator") << true;
    }

    // After a successful login, Escape in the console ends the whole chain. The login's native
    // window is already hidden while the console shows, OpenChildWindow reports ChainCancelled to
    // the main window, and the login's registry entry ends closed.
    void cancelInAConsoleClosesTheLoginToo() {
        QFETCH(bool, admin);
        QWidget mainWindow;
        bool consoleSeen = false;
        bool loginShownBehind = true;
        WhenModal<TFrmAuth>([&](TFrmAuth* auth) {
            if (admin) {
                auth->rdAdmin->click();
            }
            TypeInto(auth->edtPassword, admin ? QStringLiteral("admin-secret") : QStringLiteral("manager-secret"));
            // Any modal widget other than the login counts as the console here, so the same
            // handler serves both roles.
            WhenModal([](QWidget* w) { return qobject_cast<TFrmAuth*>(w) == nullptr; },
                      [&](QWidget* console) {
                          consoleSeen = true;
                          // Read inside the console's loop. It must be false, because the login is
                          // hidden behind a console.
                          loginShownBehind = auth->windowHandle()->isVisible();
                          // Escape is the console's Cancel.
                          QTest::keyClick(console, Qt::Key_Escape);
                      });
            QTest::keyClick(auth->edtPassword, Qt::Key_Return); // Next is the default button
        });
        // Runs the login's own modal loop from the hidden main window. The handler above answers
        // the login, and the call returns how the login was left.
        const ChildWindowResult left = OpenChildWindow<TFrmAuth>(&mainWindow);
        QVERIFY(consoleSeen);
        QVERIFY(!loginShownBehind);
        QVERIFY(left.ChainCancelled);
        QVERIFY(!WindowRegistry(WindowKind::TFrmAuth).Open);
    }

    // A console left without ending the chain gives the screen back to the
    // login, whose modal run goes on for another login.
    void aConsoleLeftWithoutCancelReturnsToTheLogin() {
        QWidget mainWindow;
        bool hiddenDuring = false;
        bool shownAfter = false;
        WhenModal<TFrmAuth>([&](TFrmAuth* auth) {
            TypeInto(auth->edtPassword, QStringLiteral("manager-secret"));
            WhenModal<TFrmDataManager>([&](TFrmDataManager* console) {
                hiddenDuring = !auth->windowHandle()->isVisible();
                // Clearing the flag before close makes this an ordinary leave rather than a
                // Cancel, so the chain does not end.
                console->SetChainCancelled(false);
                console->close();
            });
            QTest::keyClick(auth->edtPassword, Qt::Key_Return);
            // The login must be shown again and be the active modal widget, showing that its loop
            // is still running.
            shownAfter = auth->windowHandle()->isVisible() && QApplication::activeModalWidget() == auth;
            // Cancel on the login ends its loop, so OpenChildWindow can return.
            ClickButton(auth, QStringLiteral("btnCancel"));
        });
        OpenChildWindow<TFrmAuth>(&mainWindow);
        QVERIFY(hiddenDuring);
        QVERIFY(shownAfter);
        QVERIFY(!WindowRegistry(WindowKind::TFrmAuth).Open);
    }

    // The application hears of a stealth change through the login that
    // opened the settings console.
    void theStealthPageIsPassedOnThroughTheLogin() {
        TAppSettings settings = CurrentSettings();
        settings.AppHotKeyCtrl = true;
        settings.AppHotKeyName.Set("C");
        settings.DropHotKeyCtrl = true;
        settings.DropHotKeyName.Set("D");
        settings.DropZoneTimeout = 10;
        QVERIFY(SaveCurrentSettings(settings));
        QWidget mainWindow;
        std::vector<bool> heard;
        WhenModal<TFrmAuth>([&](TFrmAuth* auth) {
            // Connected inside the handler because the login exists only once OpenChildWindow has
            // created it. Every StealthApplied emission is appended to heard.
            connect(auth, &TFrmAuth::StealthApplied, auth, [&](bool stealth) { heard.push_back(stealth); });
            auth->rdAdmin->click();
            TypeInto(auth->edtPassword, QStringLiteral("admin-secret"));
            WhenModal<TFrmSettingConsole>([](TFrmSettingConsole* console) {
                // Lives for the whole handler, covering any message box the Done click raises.
                MessageBoxRecorder boxes;
                console->pgSettings->setCurrentWidget(console->tbStealth);
                console->cbStealth->click();
                ClickButton(console, QStringLiteral("btnDone"));
                // Escape then leaves the console. Exactly one emission, carrying true, must have
                // reached the login by the time its loop ends.
                QTest::keyClick(console, Qt::Key_Escape);
            });
            ClickButton(auth, QStringLiteral("btnNext"));
        });
        OpenChildWindow<TFrmAuth>(&mainWindow);
        QCOMPARE(heard, std::vector<bool>{true});
    }

    // Escape on the login itself, tried with the flag preset to false and then to true, hides the
    // form and closes its registry entry. It leaves ChainCancelled at its preset value, so leaving
    // the login does not count as a chain Cancel.
    void cancelLeavesTheChainFlagAlone() {
        for (const bool before : {false, true}) {
            TFrmAuth auth(nullptr);
            auth.SetChainCancelled(before);
            auth.show();
            QVERIFY(WindowRegistry(WindowKind::TFrmAuth).Open);
            QTest::keyClick(auth.edtPassword, Qt::Key_Escape);
            QVERIFY(!auth.isVisible());
            QCOMPARE(auth.ChainCancelled(), before);
            QVERIFY(!WindowRegistry(WindowKind::TFrmAuth).Open);
        }
    }

    // Focus starts in the password field. The field masks what is typed and stops at 25
    // characters, so 30 typed x characters leave 25.
    void thePasswordFieldIsMaskedAndTakes25Characters() {
        TFrmAuth auth(nullptr);
        auth.show();
        QVERIFY(QTest::qWaitForWindowExposed(&auth));
        QCOMPARE(QApplication::focusWidget(), auth.edtPassword);
        QCOMPARE(auth.edtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(auth.edtPassword->styleSheet().contains(QStringLiteral("lineedit-password-character: 8226")));
        TypeInto(auth.edtPassword, QString(30, QLatin1Char('x')));
        QCOMPARE(auth.edtPassword->text().size(), 25);
        QCOMPARE(auth.edtPassword->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(auth.findChild<QLabel*>(QStringLiteral("lblLoginConsole"))->text(),
                 QStringLiteral("Login to Management Console"));
    }

    // The about box opens at the login's position, 40,30 after the move. Closing it with Done
    // leaves the login visible.
    void aboutOpensAboveTheLoginAndReturnsToIt() {
        TFrmAuth auth(nullptr);
        auth.show();
        auth.move(40, 30);
        QPoint aboutAt;
        WhenModal<TFrmAbout>([&](TFrmAbout* about) {
            aboutAt = about->pos();
            ClickButton(about, QStringLiteral("btnDone"));
        });
        ClickButton(&auth, QStringLiteral("btnAbout"));
        QCOMPARE(aboutAt, QPoint(40, 30));
        QVERIFY(auth.isVisible());
    }

private:
    // Presses Next where no console should open; one that does is closed at
    // once, so that the test goes on to report it.
    static bool ClickOpensAConsole(TFrmAuth* auth) {
        // Set only from the timer below, and only while this call is still on the stack.
        bool opened = false;
        // Gone with this call: a timer that found nothing to do never fires
        // later.
        QObject guard;
        // A zero timeout runs at the next turn of an event loop. If a console opened, that turn
        // happens inside the console's modal loop, where the console is the active modal widget.
        QTimer::singleShot(0, &guard, [&opened] {
            if (QWidget* console = QApplication::activeModalWidget()) {
                opened = true;
                console->close();
            }
        });
        // If no console opens, this returns at once and the guard ends the pending timer with the
        // call.
        ClickButton(auth, QStringLiteral("btnNext"));
        return opened;
    }

    // Begun in init and ended in cleanup around every test function.
    GuiTestFixture fixture_;
};

// Static object, so the suite is registered under this name before main runs.
static RegisterSuite<AuthTest> registerAuthTest("AuthTest");

#include "AuthTest.moc"
