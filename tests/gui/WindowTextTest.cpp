/*
 * Checks with Qt Test that the program's windows show their texts whole and say what they are.
 * Every progress message, paired with the error-list link, must fit its label and keep the
 * progress window's controls stacked without overlap. Escape must leave a running progress window
 * alone and close it once it is done. The progress bar must report its value and status to
 * accessibility, titles must follow the heading-then-program form, and real message boxes must be
 * wide enough for their title and centred over their owner or the screen. Each slot runs between
 * the fixture's Begin and End, called from init and cleanup.
 */
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "access/FrmAuth.h"
#include "access/FrmSettingConsole.h"
#include "shell/FrmDropZone.h"
#include "storage/StatusCodes.h"
#include "storage/Worker.h"
#include "ui/Artwork.h"
#include "ui/GuiDispatcher.h"
#include "ui/LinkLabel.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui/UbuntuProgress.h"
#include "ui/WindowChain.h"
#include "wizards/FrmProgress.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

using namespace corvane;
using namespace corvane::test;

// Runs at the default scale and again at QT_SCALE_FACTOR=1.25: every text
// the windows show fits where it stands, every window and box says what it is.
namespace {

// The kind names RequestFor understands; the data function crosses each of them with the status
// codes.
const char* const kKinds[] = {"protect", "unprotect", "export", "import"};

// Maps a kind name to a default job; any name other than the first three, an unknown one included,
// yields an ImportJob.
OperationRequest RequestFor(const char* kind) {
    const std::string name(kind);
    if (name == "protect") {
        return ProtectJob{};
    }
    if (name == "unprotect") {
        return UnprotectJob{};
    }
    if (name == "export") {
        return ExportJob{};
    }
    return ImportJob{};
}

// Takes the operation from the request the name maps to, so the data rows and the window agree on
// the kind.
Operation OperationFor(const char* kind) {
    return KindOf(RequestFor(kind));
}

// The label shows its whole text: on one line it is as wide as the text,
// wrapped every word fits its width and the lines fit its height.
QString WhyNotWhole(const QLabel* label) {
    // Measures with the label's own font rather than the application's, since a label may carry a
    // font of its own.
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    // Unwrapped, the whole text's advance must not exceed the width; for example, 210 px of text
    // in a 200 px label fails as "one line of 210 px in 200 px".
    if (!label->wordWrap()) {
        return metrics.horizontalAdvance(text) <= label->width() ? QString()
                                                                 : QStringLiteral("one line of %1 px in %2 px")
                                                                       .arg(metrics.horizontalAdvance(text))
                                                                       .arg(label->width());
    }
    // A word wider than the label cannot be wrapped, so each word is checked; only spaces split
    // words, so text joined by other characters counts as one word.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) > label->width()) {
            return QStringLiteral("the word %1 is wider than %2 px").arg(word).arg(label->width());
        }
    }
    // heightForWidth gives the height the wrapped lines need at the current width; an empty result
    // means the text fits.
    const int needed = label->heightForWidth(label->width());
    return needed <= label->height() ? QString()
                                     : QStringLiteral("%1 px of lines in %2 px").arg(needed).arg(label->height());
}

// A window at a known place, for the boxes that belong to it.
class OwnerWindow : public TTBaseForm {
public:
    // With no parent it is a top-level window, which the test moves and shows itself.
    OwnerWindow() : TTBaseForm(nullptr) {}
};

} // namespace

class WindowTextTest : public QObject {
    Q_OBJECT

private slots:
    // Every slot starts on a fresh fixture, so a test that restarts it with Begin(true) still
    // leaves cleanup a fixture to end.
    void init() { fixture_.Begin(); }
    void cleanup() { fixture_.End(); }

    // Builds one row for each kind and each code from 0 to 60 that draws a reaction and has a
    // non-empty message; other codes put nothing to measure in the label.
    void everyProgressMessageFitsBesideTheBadge_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        for (const char* kind : kKinds) {
            for (int code = 0; code <= 60; ++code) {
                if (StatusReactionFor(code, OperationFor(kind)) != StatusReaction::None &&
                    !StatusMessage(code, OperationFor(kind)).empty()) {
                    // Row names such as "export 12" identify the failing kind and code.
                    QTest::addRow("%s %d", kind, code) << QString::fromLatin1(kind) << code;
                }
            }
        }
    }

    void everyProgressMessageFitsBesideTheBadge() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        TFrmProgress window(nullptr, RequestFor(kind.toLatin1().constData()));
        // Feeds the code as an engine report would, so lblStatus holds that code's message for the
        // kind.
        window.EngineStatus(code);
        // The error list comes with some endings; its link must fit too.
        window.EngineErrorList({"one file"});
        const QLabel* status = window.lblStatus;
        // On failure, the message names the text and the reason WhyNotWhole gave.
        QVERIFY2(WhyNotWhole(status).isEmpty(),
                 qPrintable(status->text() + QStringLiteral(": ") + WhyNotWhole(status)));
        // The status must not run under the credential badge beside it.
        QVERIFY2(!status->geometry().intersects(window.imgCredentialLogo->geometry()), qPrintable(status->text()));
        // The controls must stand top to bottom as status, bar, error link, file list and bottom
        // line; the strict comparisons also forbid touching edges.
        QVERIFY(status->geometry().bottom() < window.pBar->geometry().top());
        QVERIFY(window.pBar->geometry().bottom() < window.lblShowError->geometry().top());
        QVERIFY(window.lblShowError->geometry().bottom() < window.lstFiles->geometry().top());
        QVERIFY(window.lstFiles->geometry().bottom() < window.shpBottomLine->geometry().top());
        // The file list must keep at least 40 px for its rows.
        QVERIFY(window.lstFiles->height() >= 40);
    }

    void escapeClosesTheProgressWindowOnceItHasFinished() {
        // Restarts the fixture with Begin(true), which this test needs for Installation to give a
        // sandbox that can run a real protect job.
        fixture_.End();
        fixture_.Begin(true);
        Sandbox& sandbox = fixture_.Installation();
        TFrmProgress window(nullptr, sandbox.PrepareProtect(sandbox.MakeFolder("Letters", 3)));
        window.show();
        // Before any report of the engine has been handled: Escape leaves a
        // running operation's window alone.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QVERIFY(!window.ChainCancelled());
        // Cancel reading Done marks the end of the run; the wait allows up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(window.btnCancel->text() == QStringLiteral("Done"), 20000);
        // Waits for the engines before the second Escape, so the window closes with no engine
        // still at work.
        WaitForEngines();
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        // As Done does: the windows behind it close too.
        QVERIFY(window.ChainCancelled());
        // Closing also clears the window's entry in the registry.
        QVERIFY(!WindowRegistry(WindowKind::TFrmProgress).Open);
    }

    void theProgressBarTellsItsValueAndTheStatus() {
        // The bar is checked straight after construction, before any engine report.
        TFrmProgress window(nullptr, UnprotectJob{});
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window.pBar);
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QAccessibleValueInterface* value = bar->valueInterface();
        QVERIFY(value != nullptr);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(value->currentValue().toInt(), 50);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Please wait..."));
        // A status report changes the name the bar reports, and a progress report changes both its
        // value and the value text.
        window.EngineStatus(38);
        window.EngineProgress(70);
        QCOMPARE(value->currentValue().toInt(), 70);
        QCOMPARE(bar->text(QAccessible::Value), QStringLiteral("70%"));
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Unlocking...."));
        // The marquee knows no share.
        window.pBar->SetMode(TProgressMode::pmMarquee);
        QCOMPARE(value->maximumValue().toInt(), 0);
        QCOMPARE(bar->text(QAccessible::Value), QString());
    }

    // The rows show that WindowTitle trims the heading, joins it to the program name with an em
    // dash, and gives the program name alone when the heading is empty or is that name.
    void windowTitlesNameTheWindowThenTheProgram_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("title");
        QTest::newRow("heading") << "Drop Zone" << QStringLiteral("Drop Zone \u2014 Corvane");
        QTest::newRow("spaces around") << "  Data Management Console "
                                       << QStringLiteral("Data Management Console \u2014 Corvane");
        QTest::newRow("the program alone") << "Corvane "
                                           << "Corvane";
        QTest::newRow("none") << ""
                              << "Corvane";
    }

    void windowTitlesNameTheWindowThenTheProgram() {
        QFETCH(QString, heading);
        QFETCH(QString, title);
        QCOMPARE(WindowTitle(heading), title);
    }

    void eachWindowCarriesItsTitleAndTheShield() {
        fixture_.End();
        fixture_.Begin(true);
        // Factories, so that each window is built only inside the loop, one at a time.
        const std::vector<std::pair<QString, std::function<QWidget*()>>> windows = {
            {QStringLiteral("Login to Management Console \u2014 Corvane"), [] { return new TFrmAuth(nullptr); }},
            {QStringLiteral("Administrative Management Console \u2014 Corvane"),
             [] { return new TFrmSettingConsole(nullptr); }},
            {QStringLiteral("Progress \u2014 Corvane"), [] { return new TFrmProgress(nullptr, ExportJob{}); }},
            {QStringLiteral("Drop Zone \u2014 Corvane"), [] { return new TFrmDropZone(nullptr); }},
        };
        for (const auto& [title, make] : windows) {
            // The unique_ptr deletes each window before the next one is made.
            const std::unique_ptr<QWidget> window(make());
            QCOMPARE(window->windowTitle(), title);
            // Equal cache keys mean the window's icon shares the program icon's data, not merely a
            // similar image.
            QCOMPARE(window->windowIcon().cacheKey(), ProgramIcon().cacheKey());
        }
        // The drop zone floats like the desktop's helpers, out of the taskbar.
        const TFrmDropZone zone(nullptr);
        // The mask keeps only the window type, so other hint flags do not affect the comparison.
        QCOMPARE(zone.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    }

    // Real boxes, not answered by the seam: their title, their width and
    // their place.
    void messageBoxesShowTheirTitleWholeOverTheirWindow_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("ownerShown");
        QTest::newRow("critical over its window") << "Critical Error"
                                                  << "Copy/Write Routine Failed!" << int(MessageIcon::Error) << true;
        QTest::newRow("locked over its window")
            << "Database Locked"
            << "The index is in use by another program; try again." << int(MessageIcon::Warning) << true;
        // Here the owner is passed but not shown, so the box is expected on the middle of the
        // primary screen.
        QTest::newRow("hidden owner: on the screen's middle")
            << "Drop Zone"
            << "System directory cannot be protected" << int(MessageIcon::Information) << false;
        // The caption Corvane is what makes the test pass no owner at all.
        QTest::newRow("no owner: on the screen's middle")
            << "Corvane"
            << "Invalid Config File! Re-Install Application" << int(MessageIcon::Question) << false;
    }

    void messageBoxesShowTheirTitleWholeOverTheirWindow() {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QFETCH(bool, ownerShown);
        OwnerWindow owner;
        // A fixed place, so that the owner's centre differs from the screen's.
        owner.move(40, 30);
        if (ownerShown) {
            owner.show();
            QVERIFY(QTest::qWaitForWindowExposed(&owner));
        }
        // Uses the owner's frame centre when it is shown, otherwise the centre of the primary
        // screen's available area.
        const QPoint expected = ownerShown ? owner.frameGeometry().center()
                                           : QGuiApplication::primaryScreen()->availableGeometry().center();
        QString title;
        int width = 0;
        QPoint centre;
        // The handler is set before ShowMessageBox, which blocks while the box is modal; it
        // records the title, width and centre, then rejects the box so the call returns.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            width = box->width();
            centre = box->frameGeometry().center();
            box->reject();
        });
        // Only the Corvane caption goes without an owner; the hidden-owner row still passes the
        // unshown owner.
        ShowMessageBox(caption == QStringLiteral("Corvane") ? nullptr : &owner, text, caption,
                       static_cast<MessageIcon>(icon), QMessageBox::Ok);
        // Box titles follow the same rule as window titles.
        QCOMPARE(title, WindowTitle(caption));
        // Wide enough for the title in a bold title-bar font, with room for
        // the window manager's buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        // For example, a title 180 px wide in bold needs a box at least 280 px wide.
        QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(title) + 100, qPrintable(QString::number(width)));
        // Allows 4 px of rounding; a centre at 641,361 against 640,360 is 2 px off and passes.
        QVERIFY2((centre - expected).manhattanLength() <= 4, qPrintable(QStringLiteral("centre %1,%2, expected %3,%4")
                                                                            .arg(centre.x())
                                                                            .arg(centre.y())
                                                                            .arg(expected.x())
                                                                            .arg(expected.y())));
    }

private:
    GuiTestFixture fixture_;
};

// The static object registers the suite under its name when the program starts.
static RegisterSuite<WindowTextTest> registerWindowTextTest("WindowTextTest");

#include "WindowTextTest.moc"
