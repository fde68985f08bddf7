/*
 * GUI tests for the recovery window TFrmForget. They cover how it checks the typed recovery key,
 * how it confirms before showing a container's user ID and password in clear text, and how it
 * handles a missing container, a long folder name and keyboard use. Choose adds a fixture
 * container to the installation and takes the newest index record, numbered by its position, into
 * chosen_, which each test then passes to the window. Tests that need the console's chaining run
 * the window through OpenChildWindow with a WhenModal callback; the others show it directly.
 */
#include "ConsoleTestSupport.h"
#include "GuiTestMain.h"
#include "access/FrmForget.h"
#include "ui/WindowChain.h"

#include <QLabel>
#include <QLineEdit>
#include <filesystem>

using namespace corvane;
using namespace corvane::test;

class ForgetTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(true); }

    void cleanup() { fixture_.End(); }

    // The window for the container of fixture, as the console opens it.
    void Choose(const FixtureContainer& fixture) {
        const std::string path = AddContainer(fixture_.Installation(), fixture);
        const std::vector<IndexRecord> records = fixture_.Installation().IndexRecords();
        // The newest record is the one just added; its number is the count of records, so the
        // first record is 1.
        chosen_.Record = records.back();
        chosen_.Number = static_cast<std::int32_t>(records.size());
        // Confirms that the record taken is the container AddContainer just wrote.
        QCOMPARE(chosen_.Record.StoragePath.Get(), path);
    }

    void theRecoveryKeyIsCheckedBeforeAnythingShows_data() {
        QTest::addColumn<QString>("storedKey"); // empty: protected without one
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: the credentials show
        QTest::newRow("exact") << "Blue-Moon-42"
                               << "Blue-Moon-42"
                               << "";
        // Blanks and tabs around the key are ignored.
        QTest::newRow("blanks around") << "Blue-Moon-42"
                                       << "  Blue-Moon-42 \t"
                                       << "";
        // The key is compared with letter case, so a lower-case copy is refused.
        QTest::newRow("letter case") << "Blue-Moon-42"
                                     << "blue-moon-42"
                                     << "Invalid Recovery Key Found";
        // A key made only of blanks counts as empty.
        QTest::newRow("empty") << "Blue-Moon-42"
                               << "   "
                               << "Recovery Key Too Small/Empty";
        // A container protected without a recovery key refuses even the marker typed as a key.
        QTest::newRow("no key, marker typed")
            << "" << QString::fromLatin1(NoRecoveryMarker.data(), NoRecoveryMarker.size())
            << "Invalid Recovery Key Found";
        QTest::newRow("no key, any key") << ""
                                         << "Blue-Moon-42"
                                         << "Invalid Recovery Key Found";
    }

    void theRecoveryKeyIsCheckedBeforeAnythingShows() {
        QFETCH(QString, storedKey);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        // The protection kind depends on whether the row stores a key. The fixture protects
        // "Letters" for alice with the password "wonder land".
        Choose({"Letters", storedKey.isEmpty() ? PROTECTION_PASSWORD : PROTECTION_PASSWORD_RECOVERY,
                storedKey.toStdString(), "2048", "alice", "wonder land"});
        TFrmForget forget(nullptr, chosen_);
        forget.show();
        QCOMPARE(forget.lblFolderName->text(), QStringLiteral("Letters"));
        MessageBoxRecorder boxes;
        TypeInto(forget.edtRecovery, typed);
        ClickButton(&forget, QStringLiteral("btnRecover"));
        auto* errorLine = forget.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        if (error.isEmpty()) {
            // With no answer queued, the confirmation goes ahead, as the credentials shown below
            // prove.
            QCOMPARE(boxes.Requests.size(), std::size_t(1));
            QCOMPARE(boxes.Requests[0].Text,
                     QStringLiteral("Are You Sure To Display Confidential Information in Clear Text"));
            QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Recovery Confidential Information"));
            QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
            QCOMPARE(boxes.Requests[0].Buttons, QMessageBox::Ok | QMessageBox::Cancel);
            QCOMPARE(forget.edtUser->text(), QStringLiteral("alice"));
            QCOMPARE(forget.edtPassword->text(), QStringLiteral("wonder land"));
            // The password is shown in clear text, and both fields are read-only.
            QCOMPARE(forget.edtPassword->echoMode(), QLineEdit::Normal);
            QVERIFY(forget.edtUser->isReadOnly() && forget.edtPassword->isReadOnly());
            // The key field is emptied once the credentials are shown.
            QVERIFY(forget.edtRecovery->text().isEmpty());
            QVERIFY(forget.isVisible());
        } else {
            QVERIFY(boxes.Requests.empty());
            QCOMPARE(errorLine->text(), error);
            QVERIFY(errorLine->isVisible());
            QVERIFY(forget.edtUser->text().isEmpty() && forget.edtPassword->text().isEmpty());
            // After a refusal, focus goes back to the key field for another attempt.
            QCOMPARE(forget.focusWidget(), forget.edtRecovery);
            // Editing the key takes the error line away.
            QTest::keyClick(forget.edtRecovery, Qt::Key_A);
            QVERIFY(errorLine->isHidden());
        }
    }

    void anEmptyKeyDoesNotReadTheContainer() {
        Choose({"Letters", PROTECTION_PASSWORD_RECOVERY, "Blue-Moon-42"});
        // The container is deleted first, so any read of it would fail and show a box.
        std::filesystem::remove(chosen_.Record.StoragePath.Get());
        TFrmForget forget(nullptr, chosen_);
        forget.show();
        MessageBoxRecorder boxes;
        ClickButton(&forget, QStringLiteral("btnRecover"));
        // A read would have said "Invalid Storage Found".
        QVERIFY(boxes.Requests.empty());
        QCOMPARE(forget.findChild<QLabel*>(QStringLiteral("lblErrorMsg"))->text(),
                 QStringLiteral("Recovery Key Too Small/Empty"));
    }

    void aContainerRemovedSinceTheListingIsInvalid() {
        Choose({"Letters", PROTECTION_PASSWORD_RECOVERY, "Blue-Moon-42"});
        // The container is deleted after listing, but this time a valid key is typed, so the
        // window does read it.
        std::filesystem::remove(chosen_.Record.StoragePath.Get());
        TFrmForget forget(nullptr, chosen_);
        forget.show();
        MessageBoxRecorder boxes;
        TypeInto(forget.edtRecovery, QStringLiteral("Blue-Moon-42"));
        ClickButton(&forget, QStringLiteral("btnRecover"));
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Invalid Storage Found"));
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Critical Error"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        // The error box leaves the recovery window open.
        QVERIFY(forget.isVisible());
    }

    void refusingTheConfirmationShowsNothingAndGoesBack() {
        Choose({"Letters", PROTECTION_PASSWORD_RECOVERY, "Blue-Moon-42"});
        QWidget console;
        QString userShown = QStringLiteral("unset");
        std::vector<MessageBoxRequest> requests;
        WhenModal<TFrmForget>([&](TFrmForget* forget) {
            // Set to true first, so the false result below shows that the cancel path reset it.
            forget->SetChainCancelled(true);
            MessageBoxRecorder boxes;
            // Answers the confirmation with Cancel; the second box then reports the cancellation.
            boxes.Answers.push_back(QMessageBox::Cancel);
            // Records the user field at the moment the dialog finishes, to show the credentials
            // were never filled in.
            connect(forget, &QDialog::finished, forget, [&, forget] { userShown = forget->edtUser->text(); });
            TypeInto(forget->edtRecovery, QStringLiteral("Blue-Moon-42"));
            ClickButton(forget, QStringLiteral("btnRecover"));
            // Copied out while the recorder is still in scope, because it is destroyed when this
            // callback returns.
            requests = boxes.Requests;
        });
        const ChildWindowResult left = OpenChildWindow<TFrmForget>(&console, chosen_);
        // Two boxes: the confirmation first, then the cancellation notice.
        QCOMPARE(requests.size(), std::size_t(2));
        QCOMPARE(requests[1].Text, QStringLiteral("You have Cancelled the Operation! Thank You"));
        QCOMPARE(requests[1].Caption, QStringLiteral("Recovery Confidential Information"));
        QCOMPARE(requests[1].Icon, MessageIcon::Information);
        QVERIFY(userShown.isEmpty());
        // Not cancelled, so the console stays, as with Back.
        QVERIFY(!left.ChainCancelled); // as by Back: the console stays
        QVERIFY(!WindowRegistry(WindowKind::TFrmForget).Open);
    }

    void aLongFolderNameIsShortenedButKeptWhole() {
        const std::string name = "Holiday pictures of the whole family from the summer by the sea in the year 2026";
        Choose({name, PROTECTION_PASSWORD_RECOVERY, "Blue-Moon-42"});
        TFrmForget forget(nullptr, chosen_);
        forget.show();
        const QString whole = QString::fromStdString(name);
        // The shown name is elided: it fits the label's width and keeps both the start and the end
        // of the name.
        QVERIFY(forget.lblFolderName->text() != whole);
        QVERIFY(forget.lblFolderName->fontMetrics().horizontalAdvance(forget.lblFolderName->text()) <=
                forget.lblFolderName->width());
        QVERIFY(forget.lblFolderName->text().startsWith(QStringLiteral("Holiday")));
        QVERIFY(forget.lblFolderName->text().endsWith(QStringLiteral("2026")));
        // The tooltip and the accessible name still carry the whole name.
        QCOMPARE(forget.lblFolderName->toolTip(), whole);
        QCOMPARE(forget.lblFolderName->accessibleName(), whole);
    }

    void keyboardAndNames() {
        Choose({"Letters", PROTECTION_PASSWORD_RECOVERY, "Blue-Moon-42"});
        TFrmForget forget(nullptr, chosen_);
        forget.show();
        // Waits until the window is exposed, so the check below is on the application's real
        // focus.
        QVERIFY(QTest::qWaitForWindowExposed(&forget));
        QCOMPARE(QApplication::focusWidget(), forget.edtRecovery);
        QCOMPARE(forget.edtRecovery->accessibleName(), QStringLiteral("Recovery Key"));
        QCOMPARE(forget.edtUser->accessibleName(), QStringLiteral("User ID"));
        MessageBoxRecorder boxes;
        QTest::keyClicks(forget.edtRecovery, QStringLiteral("Blue-Moon-42"));
        QTest::keyClick(forget.edtRecovery, Qt::Key_Return); // Recover is the default button
        // Return recovered the credentials without any click.
        QCOMPARE(forget.edtUser->text(), QStringLiteral("alice"));
    }

private:
    // Begun in init and ended in cleanup for every test function and data row.
    GuiTestFixture fixture_;
    // Overwritten by Choose in each test that uses it.
    ChosenRecord chosen_;
};

// A static object, so the suite is registered under this name before the test main runs.
static RegisterSuite<ForgetTest> registerForgetTest("ForgetTest");

#include "ForgetTest.moc"
