/*
 * Qt Test suite for the folder lock wizard TFrmLock, driven as a person would with focus, typed
 * keys and clicks. Each test shows the window in a fresh temporary folder, or opens it modally
 * through OpenChildWindow with WhenModal scheduled first. It then checks the validation messages,
 * the focus, the tab order and the recovery step. init gives every test recovery on and a data
 * location that never exists; the full protect runs make their own Sandbox and check the
 * containers they leave. The suite is registered under its class name for the runner.
 */
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "storage/OperationChecks.h"
#include "storage/Worker.h"
#include "ui/GuiDispatcher.h"
#include "ui/WindowChain.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

// An upper limit on how long a protect may run before the progress window shows Done; it never
// adds waiting.
constexpr int kEngineLimitMs = 20000;

// The window as the shell shows it, active, so that keys and focus behave as
// for a person.
std::string MakeFolder(const TempDir& dir, const std::string& name) {
    // Makes one level only; dir already exists. The returned path is where the wizard is opened.
    std::filesystem::create_directory(dir / name);
    return dir / name;
}

// folderName: the name of the folder the wizard is opened for, made in a
// temporary folder.
struct ShownLock {
    // dir is declared before window, so the folder exists when the window is built from it and
    // outlives the window on destruction.
    TempDir dir;
    TFrmLock window;
    explicit ShownLock(const std::string& folderName = "Taxes") : window(nullptr, MakeFolder(dir, folderName)) {
        // Shown and activated, so that checks of focusWidget and key handling see the window as a
        // person would.
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
};

void Type(QLineEdit* edit, const QString& text) {
    // Focus first, so key clicks and the insert below go into this field.
    edit->setFocus();
    // Key events carry ASCII only; other text goes in as an input method
    // would put it.
    for (const QChar c : text) {
        // A single non-ASCII character sends the whole text through insert at once; QString(128,
        // QChar(0xE9)) is put in this way.
        if (c.unicode() >= 128) {
            edit->insert(text);
            return;
        }
    }
    QTest::keyClicks(edit, text);
}

// Fields are filled in visual order; each one takes the focus in turn.
void TypeCredentials(TFrmLock& window, const QString& user, const QString& password, const QString& confirm) {
    Type(window.edtUser, user);
    Type(window.edtPassword, password);
    Type(window.edtConfirm, confirm);
}

// An error counts as shown only when both the label and the sign are visible; a missing sign reads
// as no error.
bool ErrorShown(const TFrmLock& window) {
    const auto* sign = window.findChild<QLabel*>(QStringLiteral("imgErrorLogo"));
    return window.lblError->isVisible() && sign != nullptr && sign->isVisible();
}

// Presses Next with the progress window answered: it runs to its end and
// Done is pressed. The final status text.
// Counts the progress windows shown while alive.
class ProgressShowCounter : public QObject {
public:
    // A filter on the application sees events for every object, so it counts progress windows made
    // anywhere, including inside the wizard.
    ProgressShowCounter() { qApp->installEventFilter(this); }
    ~ProgressShowCounter() override { qApp->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<TFrmProgress*>(watched) != nullptr) {
            ++Shown;
        }
        // The event is passed on unchanged, so counting never blocks a window from showing.
        return QObject::eventFilter(watched, event);
    }
};

// credentialsGone: set to whether the progress window's copy of the
// credentials was gone once the engine had its own.
QString NextThroughProgress(TFrmLock& window, bool* credentialsGone = nullptr) {
    QString status;
    // Scheduled before the click because the click enters the progress window's modal loop; the
    // body waits for Done, lets the engines end, reads the status and clicks Done to close it.
    WhenModal<TFrmProgress>([&](TFrmProgress* progress) {
        if (!QTest::qWaitFor([&] { return progress->btnCancel->text() == QStringLiteral("Done"); }, kEngineLimitMs)) {
            ModalFailures().push_back(QStringLiteral("the protect never ended"));
        }
        // The engines have ended before the request is read, so the job seen is the one left after
        // the engine took its copy.
        WaitForEngines();
        if (credentialsGone != nullptr) {
            // The progress window's request must hold a ProtectJob, or std::get throws.
            const ProtectJob& job = std::get<ProtectJob>(progress->Request());
            *credentialsGone = job.UserId.empty() && job.Password.empty() && job.RecoveryKey.empty();
        }
        status = progress->lblStatus->text();
        QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
    });
    // status is read after this click returns, by which time the body has run inside the progress
    // window's loop.
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    return status;
}

} // namespace

class LockTest : public QObject {
    Q_OBJECT

private slots:
    // The data location is never created, so NewStoragePath can be checked as text. Recovery on
    // means that accepted credentials lead to the recovery step rather than to a protect.
    void init() {
        fixture_.Begin();
        CurrentSettings() = TAppSettings{};
        CurrentSettings().DataLocation.Set("/nowhere/data");
        CurrentSettings().PasswordRecovery = true;
    }

    void cleanup() {
        // End runs before the settings are reset, so engines still running see the settings they
        // started with.
        fixture_.End();
        CurrentSettings() = TAppSettings{};
    }

    // Checks the first step as opened: labels, focus on the user ID, no Back and no recovery
    // field, Next as default button, masked secrets limited to 25 characters, accessible names,
    // and the window registered under its kind.
    void showsTheFolderWithTheFocusInTheUserId() {
        ShownLock shown("Taxes 2026");
        TFrmLock& window = shown.window;
        QCOMPARE(window.lblFolderName->text(), QStringLiteral("Taxes 2026"));
        QCOMPARE(window.lblFolderName->accessibleName(), QStringLiteral("Taxes 2026"));
        QCOMPARE(window.lblFolder->text(), QStringLiteral("Encrypt Folder - "));
        QCOMPARE(window.lblLoginConsole->text(), QStringLiteral("Data Encryption Module"));
        QCOMPARE(QApplication::focusWidget(), window.edtUser);
        QVERIFY(!window.btnBack->isVisible());
        QVERIFY(!window.edtRecover->isVisible() && !window.lblRecover->isVisible());
        QVERIFY(!ErrorShown(window));
        QVERIFY(window.btnNext->isDefault());
        for (QLineEdit* secret : {window.edtPassword, window.edtConfirm}) {
            QCOMPARE(secret->echoMode(), QLineEdit::Password);
            QCOMPARE(secret->maxLength(), 25);
        }
        QCOMPARE(window.edtUser->accessibleName(), QStringLiteral("User ID"));
        QCOMPARE(window.edtPassword->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(window.edtConfirm->accessibleName(), QStringLiteral("Confirm"));
        QCOMPARE(window.edtRecover->accessibleName(), QStringLiteral("Recovery Key"));
        QCOMPARE(WindowRegistry(WindowKind::TFrmLock).Handle.data(), &window);
    }

    void aLongFolderNameIsShortenedInItsMiddle() {
        // 43 + 60 + 5 = 108 characters, too wide for the label: its beginning and end must stay,
        // its width must fit inside the window, and the full name goes to the tooltip.
        const QString name = QStringLiteral("Scans of every receipt of the whole family ") +
                             QString(60, QLatin1Char('x')) + QStringLiteral(" 2026");
        ShownLock shown(name.toStdString());
        const QLabel* label = shown.window.lblFolderName;
        QVERIFY(label->text().startsWith(QStringLiteral("Scans of")));
        QVERIFY(label->text().endsWith(QStringLiteral(" 2026")));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QVERIFY(label->x() + label->width() <= TTBaseForm::kWidth);
        QCOMPARE(label->toolTip(), name);
    }

    void tabFollowsTheVisualOrder() {
        ShownLock shown;
        TFrmLock& window = shown.window;
        // Starting from the user ID, Tab reaches each widget in turn and wraps back; the hidden
        // Back and recovery widgets are skipped.
        const std::vector<QWidget*> order{window.edtPassword, window.edtConfirm, window.btnNext, window.btnCancel,
                                          window.edtUser};
        for (QWidget* expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), expected->objectName());
        }
    }

    // Each check of Next, with recovery on so that accepted credentials only
    // lead to the recovery step.
    void nextChecksTheCredentials_data() {
        // An empty error marks an accepted row, which must show the recovery step; focus is the
        // object name of the widget focused after Next.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("focus");
        // Three characters fail and four pass, so four is the shortest accepted ID.
        QTest::newRow("3-character ID") << "abc"
                                        << "pass"
                                        << "pass"
                                        << "ID Length too small"
                                        << "edtUser";
        QTest::newRow("4-character ID") << "abcd"
                                        << "pass"
                                        << "pass"
                                        << ""
                                        << "edtRecover";
        // Only two letters, yet accepted; the blanks-only row below fails with the same message as
        // a three-character ID.
        QTest::newRow("ID counted as typed") << " ab "
                                             << "pass"
                                             << "pass"
                                             << ""
                                             << "edtRecover";
        // 256 characters fail as too long.
        QTest::newRow("ID too long to keep") << QString(256, QLatin1Char('u')) << "pass"
                                             << "pass"
                                             << "ID Length too long"
                                             << "edtUser";
        QTest::newRow("3-character password") << "abcd"
                                              << "abc"
                                              << "abc"
                                              << "Password Length too small"
                                              << "edtPassword";
        // 25 characters, the field's own maxLength, is accepted.
        QTest::newRow("25-character password")
            << "abcd" << QString(25, QLatin1Char('p')) << QString(25, QLatin1Char('p')) << ""
            << "edtRecover";
        // Blanks on opposite sides still count as a match.
        QTest::newRow("surrounding spaces match") << "abcd"
                                                  << "  pass"
                                                  << "pass  "
                                                  << ""
                                                  << "edtRecover";
        // Stored trimmed, blanks alone would leave nothing to type again.
        QTest::newRow("ID of blanks only") << "      "
                                           << "pass"
                                           << "pass"
                                           << "ID Length too small"
                                           << "edtUser";
        QTest::newRow("password of blanks only") << "abcd"
                                                 << "     "
                                                 << "     "
                                                 << "Password Length too small"
                                                 << "edtPassword";
        // Differing only in case fails, with the focus put on the confirm field.
        QTest::newRow("case differs") << "abcd"
                                      << "pass"
                                      << "Pass"
                                      << "Password not matched"
                                      << "edtConfirm";
    }

    // Each row gets its own freshly shown window; error shown, recovery step shown and focus are
    // checked together after one press of Next.
    void nextChecksTheCredentials() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        QFETCH(QString, focus);
        ShownLock shown;
        TFrmLock& window = shown.window;
        TypeCredentials(window, user, password, confirm);
        QTest::mouseClick(window.btnNext, Qt::LeftButton);

        QCOMPARE(ErrorShown(window), !error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(window.lblError->text(), error);
        }
        QCOMPARE(window.RecoveryStepShown(), error.isEmpty());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }

    // Next with all fields empty shows an error; only typing in a password or confirm field hides
    // it again.
    void typingInAPasswordFieldHidesTheError() {
        ShownLock shown;
        TFrmLock& window = shown.window;
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        QVERIFY(ErrorShown(window));
        // Typing in the user ID leaves it: only the password fields hide it.
        Type(window.edtUser, QStringLiteral("a"));
        QVERIFY(ErrorShown(window));
        Type(window.edtPassword, QStringLiteral("p"));
        QVERIFY(!ErrorShown(window));
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        QVERIFY(ErrorShown(window));
        Type(window.edtConfirm, QStringLiteral("p"));
        QVERIFY(!ErrorShown(window));
    }

    void enterPressesNext() {
        ShownLock shown;
        TFrmLock& window = shown.window;
        Type(window.edtUser, QStringLiteral("abc"));
        // Return in the user field presses the default Next, and "abc" gives the too-short
        // message.
        QTest::keyClick(window.edtUser, Qt::Key_Return);
        QCOMPARE(window.lblError->text(), QStringLiteral("ID Length too small"));
    }

    void theRecoveryStepComesFirstWithoutAnError() {
        ShownLock shown;
        TFrmLock& window = shown.window;
        TypeCredentials(window, QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("secret"));
        QTest::mouseClick(window.btnNext, Qt::LeftButton);

        QVERIFY(window.RecoveryStepShown());
        QVERIFY(!ErrorShown(window));
        QVERIFY(window.btnBack->isVisible());
        for (QWidget* hidden :
             std::initializer_list<QWidget*>{window.lblUserId, window.edtUser, window.lblPassword, window.edtPassword,
                                             window.lblConfirm, window.edtConfirm}) {
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        }
        QVERIFY(window.edtRecover->isVisible() && window.lblRecover->isVisible());
        // The recovery label takes the user-ID label's place; its field sits at the user field's y
        // but 20 px to the right.
        QCOMPARE(window.lblRecover->pos(), window.lblUserId->pos());
        QCOMPARE(window.edtRecover->x(), window.edtUser->x() + 20);
        QCOMPARE(window.edtRecover->y(), window.edtUser->y());
        QCOMPARE(QApplication::focusWidget(), window.edtRecover);
        // Every accepted Next names a container.
        QVERIFY(window.NewStorageName().size() == 41 && window.NewStorageName().ends_with(".cv"));
        QCOMPARE(window.NewStoragePath(), "/nowhere/data/" + window.NewStorageName());

        // The key is checked from the second press on: as typed, and as kept.
        const std::pair<QString, QString> keys[] = {
            {QStringLiteral("abc"), QStringLiteral("Recovery Key too small")},
            {QString(256, QLatin1Char('k')), QStringLiteral("Recovery Key too long")},
            {QString(128, QChar(0xE9)), QStringLiteral("Recovery Key too long")},
            {QStringLiteral("     "), QStringLiteral("Recovery Key too small")},
        };
        // The field is cleared first so each key is checked on its own.
        for (const auto& [key, error] : keys) {
            window.edtRecover->clear();
            Type(window.edtRecover, key);
            QTest::mouseClick(window.btnNext, Qt::LeftButton);
            QCOMPARE(window.lblError->text(), error);
            QVERIFY(ErrorShown(window));
            // Typing the key leaves the error shown.
            Type(window.edtRecover, QStringLiteral("x"));
            QVERIFY(ErrorShown(window));
        }
    }

    // Back empties all four fields, the recovery key included, and returns to the first step with
    // no Back and the focus on the user ID.
    void backThenNextShowsTheRecoveryStepAgain() {
        ShownLock shown;
        TFrmLock& window = shown.window;
        TypeCredentials(window, QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("secret"));
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        Type(window.edtRecover, QStringLiteral("ab"));
        QTest::mouseClick(window.btnBack, Qt::LeftButton);

        QVERIFY(!window.RecoveryStepShown());
        for (QLineEdit* edit : {window.edtUser, window.edtPassword, window.edtConfirm, window.edtRecover}) {
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        }
        QVERIFY(window.edtUser->isVisible() && window.edtPassword->isVisible() && window.edtConfirm->isVisible());
        QVERIFY(!window.edtRecover->isVisible() && !window.lblRecover->isVisible());
        // The first step has no Back, as when the window opened.
        QVERIFY(!window.btnBack->isVisible());
        QCOMPARE(QApplication::focusWidget(), window.edtUser);

        // The now empty key is not checked by the Next that shows its step.
        TypeCredentials(window, QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("secret"));
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        QVERIFY(window.RecoveryStepShown());
        QVERIFY(window.btnBack->isVisible());
        QVERIFY(!ErrorShown(window));
        QCOMPARE(QApplication::focusWidget(), window.edtRecover);
    }

    void cancelAndEscapeLeaveTheChain_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    // OpenChildWindow runs the wizard modally and returns once it has closed, so closed is set
    // inside the body and checked after. The folder need not exist because no protect starts, as
    // the progress count of zero confirms.
    void cancelAndEscapeLeaveTheChain() {
        QFETCH(bool, escape);
        QWidget opener;
        bool closed = false;
        ProgressShowCounter progressShown;
        WhenModal<TFrmLock>([&](TFrmLock* window) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            Type(window->edtUser, QStringLiteral("alice"));
            if (escape) {
                QTest::keyClick(window->edtUser, Qt::Key_Escape);
            } else {
                ClickButton(window, QStringLiteral("btnCancel"));
            }
            closed = !window->isVisible();
        });
        const ChildWindowResult left = OpenChildWindow<TFrmLock>(&opener, std::string("/nowhere/Taxes"));
        QVERIFY(closed);
        QVERIFY(left.ChainCancelled);
        QVERIFY(!WindowRegistry(WindowKind::TFrmLock).Open);
        QCOMPARE(progressShown.Shown, 0);
    }

    // Two protects in one run of the program, one without and one with a
    // recovery key: each its own container, each opening with what was typed.
    void twoRunsMakeTwoContainers() {
        // This test makes its own installation; the fixture began without one, and the Sandbox is
        // torn down before cleanup runs.
        Sandbox sandbox;
        std::vector<std::string> names;
        // The first run goes straight from Next to the progress window; the second first shows the
        // recovery step, then types the key and presses Next again.
        for (const bool recovery : {false, true}) {
            CurrentSettings().PasswordRecovery = recovery;
            const std::string folder = sandbox.MakeFolder(recovery ? "Second" : "First");
            QWidget opener;
            std::string name;
            bool credentialsGone = false;
            WhenModal<TFrmLock>([&](TFrmLock* window) {
                // Blanks around the ID and password are not stored.
                TypeCredentials(*window, QStringLiteral(" alice "), QStringLiteral(" secret-1"),
                                QStringLiteral("secret-1 "));
                if (recovery) {
                    QTest::mouseClick(window->btnNext, Qt::LeftButton);
                    Type(window->edtRecover, QStringLiteral("  my key "));
                }
                const QString status = NextThroughProgress(*window, &credentialsGone);
                name = window->NewStorageName();
                if (status != QStringLiteral("Protected Successfully")) {
                    ModalFailures().push_back(QStringLiteral("ended with ") + status);
                }
                if (window->isVisible()) {
                    ModalFailures().push_back(QStringLiteral("the wizard stayed open"));
                }
            });
            // The wizard is opened for the canonical path; after a successful protect the source
            // folder no longer exists.
            OpenChildWindow<TFrmLock>(&opener, std::filesystem::canonical(folder).string());
            QVERIFY(!std::filesystem::exists(folder));
            names.push_back(name);
            // One record more per run, the newest last, pointing at the container the wizard
            // named.
            const std::vector<IndexRecord> records = sandbox.IndexRecords();
            QCOMPARE(records.size(), names.size());
            const IndexRecord& record = records.back();
            QCOMPARE(record.StoragePath.Get(), sandbox.DataLocation() + "/" + name);
            QCOMPARE(record.ProtectionKind, recovery ? PROTECTION_PASSWORD_RECOVERY : PROTECTION_PASSWORD);
            // The trimmed credentials open the container, while a different password gives
            // WrongCredentials.
            QCOMPARE(CheckContainerCredentials(record.StoragePath.Get(), "alice", "secret-1"), HeaderCheck::Ok);
            QCOMPARE(CheckContainerCredentials(record.StoragePath.Get(), "alice", "secret-2"),
                     HeaderCheck::WrongCredentials);
            RecoveredCredentials recovered;
            // The trimmed key recovers both credentials on the second run; on the first run the
            // container has no key and the message comes back instead.
            const std::string answer = RecoverCredentials(record.StoragePath.Get(), "my key", recovered);
            QCOMPARE(answer, recovery ? std::string() : std::string("Invalid Recovery Key Found"));
            if (recovery) {
                QCOMPARE(recovered.UserId, std::string("alice"));
                QCOMPARE(recovered.Password, std::string("secret-1"));
            }
            // The job's copy of the credentials is gone once the engine has its own.
            QVERIFY(credentialsGone);
        }
        // Two different names mean the two runs made two separate containers.
        QCOMPARE(names.size(), std::size_t{2});
        QVERIFY(names[0] != names[1]);
    }

private:
    GuiTestFixture fixture_;
};

// A static object whose constructor runs before main and adds LockTest to Suites() under
// "LockTest", the name main matches against its first argument.
static RegisterSuite<LockTest> registerLockTest("LockTest");

#include "LockTest.moc"
