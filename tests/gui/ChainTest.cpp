#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "access/FrmAbout.h"
#include "ui/GuiDispatcher.h"
#include "ui/WindowChain.h"
#include "wizards/FrmProgress.h"

#include <QApplication>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The login, the console and a wizard, as in the chain a person walks.
struct Chain {
    std::vector<QString> closed;
    // QPointer turns null when its widget is deleted, which lets tests see that a window was
    // freed.
    QPointer<StandInWindow> login;
    QPointer<StandInWindow> console;
    QPointer<StandInWindow> wizard;
};

StandInWindow* MakeStandIn(QWidget* owner, WindowKind kind, const QString& name, Chain& chain) {
    auto* window = new StandInWindow(owner, kind, name);
    window->CloseLog = &chain.closed;
    return window;
}

// Opens login -> console -> wizard from the hidden main window, runs
// atWizard inside the wizard's modal loop, and returns when the outermost
// window has closed; how the login was left.
ChildWindowResult RunChain(Chain& chain, const std::function<void(Chain&)>& atWizard) {
    QWidget mainWindow;
    // Handlers are registered from the outside in. Each level's handler must exist before the
    // click or OpenChildWindow call that starts that level's loop, because those calls return only
    // after the loop ends.
    WhenModalNamed(QStringLiteral("login"), [&](QWidget* login) {
        chain.login = qobject_cast<StandInWindow*>(login);
        // Runs on the btnOpen click below and opens the console as the login's child.
        chain.login->OnOpen = [&](StandInWindow* self) {
            WhenModalNamed(QStringLiteral("console"), [&](QWidget* console) {
                chain.console = qobject_cast<StandInWindow*>(console);
                chain.console->OnOpen = [&](StandInWindow* self2) {
                    WhenModalNamed(QStringLiteral("wizard"), [&](QWidget* wizard) {
                        chain.wizard = qobject_cast<StandInWindow*>(wizard);
                        // Runs while all three loops are active. Whatever it does must let the
                        // wizard's loop end, or the test hangs.
                        atWizard(chain);
                    });
                    // The wizard takes the TFrmUnlock registry kind and the console the
                    // TFrmDataManager kind, so each level has its own entry.
                    OpenChildWindow(self2, [&](QWidget* owner) {
                        return MakeStandIn(owner, WindowKind::TFrmUnlock, QStringLiteral("wizard"), chain);
                    });
                };
                ClickButton(chain.console.data(), QStringLiteral("btnOpen"));
            });
            OpenChildWindow(self, [&](QWidget* owner) {
                return MakeStandIn(owner, WindowKind::TFrmDataManager, QStringLiteral("console"), chain);
            });
        };
        ClickButton(chain.login.data(), QStringLiteral("btnOpen"));
    });
    // The outermost call. Its result is how the login was left.
    return OpenChildWindow(&mainWindow, [&](QWidget* owner) {
        return MakeStandIn(owner, WindowKind::TFrmAuth, QStringLiteral("login"), chain);
    });
}

} // namespace

class ChainTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }

    void cleanup() { fixture_.End(); }

    // Cancel in the wizard closes wizard, console and login in that order, reports ChainCancelled
    // to the main window, frees all three and leaves every registry entry closed.
    void cancelClosesTheWholeChain() {
        Chain chain;
        const ChildWindowResult left =
            RunChain(chain, [](Chain& c) { ClickButton(c.wizard.data(), QStringLiteral("btnCancel")); });
        QCOMPARE(chain.closed, (std::vector<QString>{"wizard", "console", "login"}));
        QVERIFY(left.ChainCancelled);
        // Each window was freed by the window that opened it.
        QVERIFY(chain.login.isNull() && chain.console.isNull() && chain.wizard.isNull());
        for (const WindowRegistryEntry& entry : WindowRegistry()) {
            QVERIFY(!entry.Open);
        }
    }

    // Back in the wizard closes only the wizard and hands control back to the console's loop,
    // where this nested handler finds the console and the login still open and the chain flag
    // clear. The console's Cancel then ends the rest.
    void backReturnsOneWindow() {
        Chain chain;
        bool consoleStayed = false;
        RunChain(chain, [&](Chain& c) {
            // Back lands in the console, still open and modal again.
            WhenModalNamed(QStringLiteral("console"), [&](QWidget* console) {
                consoleStayed = console->isVisible() && c.login && c.login->isVisible() &&
                                c.closed == std::vector<QString>{"wizard"} && !c.console->ChainCancelled();
                ClickButton(c.console.data(), QStringLiteral("btnCancel"));
            });
            ClickButton(c.wizard.data(), QStringLiteral("btnBack"));
        });
        QVERIFY(consoleStayed);
        QCOMPARE(chain.closed, (std::vector<QString>{"wizard", "console", "login"}));
    }

    // With the login opened straight from the main window, Back closes it alone and is no Cancel.
    void backInTheFirstWindowLeavesOnlyIt() {
        Chain chain;
        QWidget mainWindow;
        WhenModalNamed(QStringLiteral("login"), [](QWidget* login) { ClickButton(login, QStringLiteral("btnBack")); });
        const ChildWindowResult left = OpenChildWindow(&mainWindow, [&](QWidget* owner) {
            return MakeStandIn(owner, WindowKind::TFrmAuth, QStringLiteral("login"), chain);
        });
        QCOMPARE(chain.closed, (std::vector<QString>{"login"}));
        QVERIFY(!left.ChainCancelled);
    }

    void progressButtonClosesTheWholeChain() {
        Chain chain;
        // An export of a container that is not there: it ends at once and
        // touches nothing.
        Sandbox sandbox;
        ExportJob job;
        job.ExportPath = sandbox.Path("Exported");
        job.StoragePath = sandbox.DataLocation() + "/{NO-SUCH}.cv";
        bool sawProgress = false;
        const ChildWindowResult left = RunChain(chain, [&](Chain& c) {
            WhenModal<TFrmProgress>([&](TFrmProgress* progress) {
                sawProgress = WindowRegistry(WindowKind::TFrmProgress).Open &&
                              WindowRegistry(WindowKind::TFrmProgress).Handle == progress;
                ClickButton(progress, QStringLiteral("btnCancel"));
            });
            OpenChildWindow<TFrmProgress>(c.wizard.data(), OperationRequest{job});
        });
        // Waits for any engine work the job started before the checks run and before the test
        // returns.
        WaitForEngines();
        QVERIFY(sawProgress);
        QVERIFY(left.ChainCancelled);
        QCOMPARE(chain.closed, (std::vector<QString>{"wizard", "console", "login"}));
        QVERIFY(!WindowRegistry(WindowKind::TFrmProgress).Open);
    }

    // The login's flag is set before the about box opens, and the box's own flag is set before
    // Done. Still nothing closes: OpenChildWindow reports no Cancel for the box, the login's flag
    // reads false afterwards, and nothing is logged until the login's own Back.
    void aboutDoneLeavesTheChainAlone() {
        Chain chain;
        QWidget mainWindow;
        bool loginStayed = false;
        WhenModalNamed(QStringLiteral("login"), [&](QWidget* login) {
            chain.login = qobject_cast<StandInWindow*>(login);
            // A Cancel seen earlier must not close the login behind the box.
            chain.login->SetChainCancelled(true);
            WhenModal<TFrmAbout>([](TFrmAbout* about) {
                about->SetChainCancelled(true);
                ClickButton(about, QStringLiteral("btnDone"));
            });
            const ChildWindowResult aboutLeft = OpenChildWindow<TFrmAbout>(login);
            loginStayed = login->isVisible() && !aboutLeft.ChainCancelled && !chain.login->ChainCancelled() &&
                          chain.closed.empty() && !WindowRegistry(WindowKind::TFrmAbout).Open;
            ClickButton(login, QStringLiteral("btnBack"));
        });
        OpenChildWindow(&mainWindow, [&](QWidget* owner) {
            return MakeStandIn(owner, WindowKind::TFrmAuth, QStringLiteral("login"), chain);
        });
        QVERIFY(loginStayed);
        QCOMPARE(chain.closed, (std::vector<QString>{"login"}));
    }

    // A child opens at its opener's position, 123,77 here, with the opener as its parent widget.
    // It has been deleted by the time OpenChildWindow returns.
    void childOpensAtTheOpenersPlaceOwnedByIt() {
        Chain chain;
        QWidget mainWindow;
        QPoint childPlace;
        QString childOwner;
        QPointer<QWidget> child;
        bool childFreed = false;
        WhenModalNamed(QStringLiteral("login"), [&](QWidget* login) {
            login->move(123, 77);
            WhenModalNamed(QStringLiteral("console"), [&](QWidget* console) {
                childPlace = console->pos();
                childOwner = console->parentWidget() != nullptr ? console->parentWidget()->objectName() : QString();
                child = console;
                ClickButton(console, QStringLiteral("btnBack"));
            });
            OpenChildWindow(login, [&](QWidget* owner) {
                return MakeStandIn(owner, WindowKind::TFrmDataManager, QStringLiteral("console"), chain);
            });
            childFreed = child.isNull(); // freed when its loop returned
            ClickButton(login, QStringLiteral("btnBack"));
        });
        OpenChildWindow(&mainWindow, [&](QWidget* owner) {
            return MakeStandIn(owner, WindowKind::TFrmAuth, QStringLiteral("login"), chain);
        });
        QVERIFY(childFreed);
        QCOMPARE(childPlace, QPoint(123, 77));
        QCOMPARE(childOwner, QStringLiteral("login"));
    }

    // Clearing the entry by hand leaves a visible window that the registry does not know.
    // CloseAllWindows, with all events delivered, must leave that window visible and every entry
    // closed.
    void closeAllWindowsWithNothingOpenDoesNothing() {
        StandInWindow outsider(nullptr, WindowKind::TFrmAuth, QStringLiteral("outsider"));
        outsider.show();
        WindowRegistry(WindowKind::TFrmAuth) = {}; // shown, but not in the registry
        CloseAllWindows();
        // Delivered explicitly, because the closes that CloseAllWindows makes are posted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(outsider.isVisible());
        for (const WindowRegistryEntry& entry : WindowRegistry()) {
            QVERIFY(!entry.Open);
        }
    }

    // CloseAllWindows is called from inside the wizard's handler. Nothing has closed when the
    // handler returns. Afterwards all three windows have closed and been freed, with no
    // ChainCancelled.
    void closeAllWindowsClosesThreeStackedWindows() {
        Chain chain;
        bool closedAfterHandler = false;
        const ChildWindowResult left = RunChain(chain, [&](Chain& c) {
            CloseAllWindows();
            // Posted, not sent: nothing closes before the handler returns.
            closedAfterHandler = c.closed.empty() && c.wizard->isVisible();
        });
        QVERIFY(closedAfterHandler);
        QCOMPARE(chain.closed.size(), std::size_t(3));
        QVERIFY(chain.login.isNull() && chain.console.isNull() && chain.wizard.isNull());
        // Closing from outside is no Cancel.
        QVERIFY(!left.ChainCancelled);
        for (const WindowRegistryEntry& entry : WindowRegistry()) {
            QVERIFY(!entry.Open);
        }
    }

    // One window per WindowKind, shown from the highest kind down. Their closes must still arrive
    // in ascending kind order, which is the registry's order.
    void closeAllWindowsVisitsTheRegistryInItsOrder() {
        std::vector<QString> closed;
        std::vector<std::unique_ptr<StandInWindow>> windows;
        // Shown in reverse order, so that showing order cannot explain the
        // closing order.
        for (int kind = static_cast<int>(kWindowKindCount) - 1; kind >= 0; --kind) {
            auto window =
                std::make_unique<StandInWindow>(nullptr, static_cast<WindowKind>(kind), QString::number(kind));
            window->CloseLog = &closed;
            window->show();
            windows.push_back(std::move(window));
        }
        CloseAllWindows();
        // Polled, because the posted closes arrive only as events are processed.
        QTRY_COMPARE(closed.size(), kWindowKindCount);
        std::vector<QString> expected;
        for (std::size_t kind = 0; kind < kWindowKindCount; ++kind) {
            expected.push_back(QString::number(kind));
        }
        QCOMPARE(closed, expected);
        // That order, by name.
        QCOMPARE(static_cast<int>(WindowKind::TFrmUnlock), 0);
        QCOMPARE(static_cast<int>(WindowKind::TFrmProgress), 3);
        QCOMPARE(static_cast<int>(WindowKind::TFrmDropZone), 8);
        QCOMPARE(static_cast<int>(WindowKind::TFrmAuth), 11);
        QCOMPARE(static_cast<int>(WindowKind::TFrmAbout), 12);
        QCOMPARE(static_cast<int>(WindowKind::TFrmSmartUnlock), 15);
    }

    void escapeDoesNotLeaveAWindow() {
        Chain chain;
        QWidget mainWindow;
        bool stillOpen = false;
        WhenModalNamed(QStringLiteral("login"), [&](QWidget* login) {
            QTest::keyClick(login, Qt::Key_Escape);
            stillOpen = login->isVisible() && chain.closed.empty();
            ClickButton(login, QStringLiteral("btnBack"));
        });
        OpenChildWindow(&mainWindow, [&](QWidget* owner) {
            return MakeStandIn(owner, WindowKind::TFrmAuth, QStringLiteral("login"), chain);
        });
        QVERIFY(stillOpen);
    }

private:
    // Begun in init and ended in cleanup around every test function.
    GuiTestFixture fixture_;
};

// Static object, so the suite is registered under this name before main runs.
static RegisterSuite<ChainTest> registerChainTest("ChainTest");

#include "ChainTest.moc"
