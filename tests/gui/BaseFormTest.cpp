/*
 * Checks the frameless base form TTBaseForm: the window mask with rounded top and square bottom
 * corners, the pixel layout of its borders and artwork, dragging by the top band, and the
 * protected error line helpers. It also checks the about box opened as a child window and a hot
 * key that registers nothing offscreen. Each test builds its own widgets between the fixture's
 * Begin in init and End in cleanup. Tests that send mouse or key input first wait until the window
 * is exposed or active.
 */
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "access/FrmAbout.h"
#include "shell/HotKey.h"
#include "ui/WindowChain.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QWindow>

using namespace corvane;
using namespace corvane::test;

class BaseFormTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }
    void cleanup() { fixture_.End(); }

    // At the default 600 by 400, the top row loses columns 0 to 2 at the left and 597 to 599 at
    // the right, keeping 3 and 596. Row 1 loses only its end column, and by row 3 the full width
    // is kept, so the rounding spans three rows. The bottom row keeps both end pixels. Points 600
    // and 400 fall just outside the form.
    void maskHasRoundedTopAndSquareBottomCorners_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("inside");
        // The corners themselves.
        QTest::newRow("top left") << QPoint(0, 0) << false;
        QTest::newRow("top right") << QPoint(599, 0) << false;
        QTest::newRow("bottom left") << QPoint(0, 399) << true;
        QTest::newRow("bottom right") << QPoint(599, 399) << true;
        // Along the curve of the top corners, the same on both sides.
        QTest::newRow("top row, left, cut") << QPoint(2, 0) << false;
        QTest::newRow("top row, left, kept") << QPoint(3, 0) << true;
        QTest::newRow("top row, right, cut") << QPoint(597, 0) << false;
        QTest::newRow("top row, right, kept") << QPoint(596, 0) << true;
        QTest::newRow("second row, left, cut") << QPoint(0, 1) << false;
        QTest::newRow("second row, right, cut") << QPoint(599, 1) << false;
        QTest::newRow("second row, left, kept") << QPoint(1, 1) << true;
        QTest::newRow("fourth row, left") << QPoint(0, 3) << true;
        QTest::newRow("fourth row, right") << QPoint(599, 3) << true;
        // The bottom corners are square to the last pixel.
        QTest::newRow("above bottom left") << QPoint(0, 395) << true;
        QTest::newRow("above bottom right") << QPoint(599, 395) << true;
        QTest::newRow("top edge") << QPoint(300, 0) << true;
        QTest::newRow("middle") << QPoint(300, 200) << true;
        QTest::newRow("outside right") << QPoint(600, 200) << false;
        QTest::newRow("outside below") << QPoint(300, 400) << false;
    }

    void maskHasRoundedTopAndSquareBottomCorners() {
        QFETCH(QPoint, point);
        QFETCH(bool, inside);
        TTBaseForm form(nullptr);
        // The live mask and FlatRoundRegion for the same size must agree at every point.
        QCOMPARE(form.mask().contains(point), inside);
        QCOMPARE(TTBaseForm::FlatRoundRegion(600, 400).contains(point), inside);
    }

    // setFixedSize alone leaves the 600 by 400 mask, so 699,499 is still outside. Once the form is
    // shown and active, the mask takes the new size: the new bottom right corner is inside, the
    // new top right corner is cut, and the bottom left stays square.
    void maskFollowsTheSizeAtActivation() {
        TTBaseForm form(nullptr);
        form.setFixedSize(700, 500);
        QVERIFY(!form.mask().contains(QPoint(699, 499))); // still the old shape
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Polled, because the new mask may only arrive through events after activation.
        QTRY_VERIFY(form.mask().contains(QPoint(699, 499)));
        QVERIFY(!form.mask().contains(QPoint(699, 0)));
        QVERIFY(form.mask().contains(QPoint(0, 499)));
    }

    // Pins the default size, title, frameless flag, caption text and each part's rectangle. The
    // parts tile 600 by 400 exactly: a top band 100 high, a bottom border 6 high from y 394, side
    // borders 5 wide from y 100 to 394, and a 590 by 294 background between them.
    void windowHasTheCommonLook() {
        TTBaseForm form(nullptr);
        QCOMPARE(form.size(), QSize(600, 400));
        QCOMPARE(form.windowTitle(), QStringLiteral("Corvane"));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form.lblCaption->text(), QStringLiteral("Corvane 1.0"));
        QCOMPARE(form.lblCaption->pos(), QPoint(45, 75));
        QCOMPARE(form.borderTop->geometry(), QRect(0, 0, 600, 100));
        QCOMPARE(form.imgLogo->geometry(), QRect(10, 64, 32, 32));
        QCOMPARE(form.borderBottom->geometry(), QRect(0, 394, 600, 6));
        QCOMPARE(form.borderLeft->geometry(), QRect(0, 100, 5, 294));
        QCOMPARE(form.borderRight->geometry(), QRect(595, 100, 5, 294));
        QCOMPARE(form.imgBackGround->geometry(), QRect(5, 100, 590, 294));
        QCOMPARE(form.shpBottomLine->geometry(), QRect(7, 351, 587, 1));
        // The artwork is compiled in and drawn at each picture's size.
        for (QLabel* picture :
             {form.borderTop, form.imgLogo, form.borderBottom, form.borderLeft, form.borderRight, form.imgBackGround}) {
            QVERIFY2(!picture->pixmap().isNull(), qPrintable(picture->objectName()));
            // deviceIndependentSize divides out the pixmap's device pixel ratio, so high density
            // artwork must still match the label's logical size.
            QCOMPARE(picture->pixmap().deviceIndependentSize().toSize(), picture->size());
        }
    }

    // Only a press on the top band, or on the caption lying on it, drags the window. The
    // background and the bottom border leave it in place.
    void draggingTheTopBandMovesTheWindow_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("moves");
        QTest::newRow("band") << "borderTop" << true;
        QTest::newRow("caption on the band") << "lblCaption" << true;
        QTest::newRow("background") << "imgBackGround" << false;
        QTest::newRow("bottom border") << "borderBottom" << false;
    }

    void draggingTheTopBandMovesTheWindow() {
        QFETCH(QString, control);
        QFETCH(bool, moves);
        TTBaseForm form(nullptr);
        form.move(100, 100);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QPoint start = form.pos();
        auto* widget = form.findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        // Pressed and moved through the window as a person's mouse is: each
        // position is a place on the screen, wherever the window is by then.
        const QPoint from = form.mapToGlobal(widget->mapTo(&form, QPoint(widget->width() / 2, 2)));
        QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, form.mapFromGlobal(from));
        // Two moves from the same press point. A window that follows must end offset by the last
        // one, 50,30, not by their sum.
        for (const QPoint step : {QPoint(30, 20), QPoint(50, 30)}) {
            QTest::mouseMove(form.windowHandle(), form.mapFromGlobal(from + step));
        }
        QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, form.mapFromGlobal(from + QPoint(50, 30)));
        QCOMPARE(form.pos(), moves ? start + QPoint(50, 30) : start);
    }

    void errorLineShowsAndHidesLabelAndPictureTogether() {
        struct WithErrorLine : TTBaseForm {
            // A local subclass calls the protected AddErrorLine and makes ShowErrorLine and
            // HideErrorLine callable from the test.
            WithErrorLine() : TTBaseForm(nullptr) { AddErrorLine(24, 300); }
            using TTBaseForm::HideErrorLine;
            using TTBaseForm::ShowErrorLine;
        } window;
        auto* label = window.findChild<QLabel*>(QStringLiteral("lblErrorMsg"));
        auto* picture = window.findChild<QLabel*>(QStringLiteral("imgErrorLogo"));
        QVERIFY(label != nullptr && picture != nullptr);
        QCOMPARE(label->text(), QStringLiteral("Access Denied"));
        QCOMPARE(picture->size(), QSize(16, 16));
        QVERIFY(!picture->pixmap().isNull());
        // The line starts hidden with its default text and a 16 by 16 picture. Show and hide then
        // act on the label and the picture together.
        QVERIFY(label->isHidden() && picture->isHidden());
        window.ShowErrorLine(QStringLiteral("Invalid Password"));
        QVERIFY(!label->isHidden() && !picture->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Invalid Password"));
        window.HideErrorLine();
        QVERIFY(label->isHidden() && picture->isHidden());
    }

    void aboutBoxShowsProductAndBuild() {
        QWidget mainWindow;
        bool registered = false;
        QString build, name, version, notice, done;
        bool bold = false;
        QRect doneGeometry, logoGeometry;
        QPoint titlePlace;
        // Values are captured inside the handler while the box exists and compared only after
        // OpenChildWindow returns, because a QCOMPARE inside the lambda would leave just the
        // lambda, not the test.
        WhenModal<TFrmAbout>([&](TFrmAbout* about) {
            // Read while the box is open: the registry entry must be open and hold this very box.
            registered =
                WindowRegistry(WindowKind::TFrmAbout).Open && WindowRegistry(WindowKind::TFrmAbout).Handle == about;
            build = about->lblBuild->text();
            name = about->lblLoginConsole->text();
            version = about->lblLoginConsole1->text();
            bold = about->lblLoginConsole1->font().bold();
            notice = about->Label1->text();
            done = about->btnDone->text();
            doneGeometry = about->btnDone->geometry();
            logoGeometry = about->imgCredentialLogo->geometry();
            titlePlace = about->lblLoginConsole->pos();
            QTest::mouseClick(about->btnDone, Qt::LeftButton);
        });
        OpenChildWindow<TFrmAbout>(&mainWindow);
        QVERIFY(ModalFailures().empty());
        QVERIFY(registered);
        QVERIFY(!WindowRegistry(WindowKind::TFrmAbout).Open);
        QCOMPARE(done, QStringLiteral("Done"));
        QCOMPARE(doneGeometry, QRect(488, 360, 88, 25));
        QCOMPARE(logoGeometry, QRect(488, 40, 90, 90));
        QCOMPARE(titlePlace, QPoint(24, 115));
        // The trailing blank is part of the expected text.
        QCOMPARE(name, QStringLiteral("Corvane "));
        QCOMPARE(version, QStringLiteral("1.0"));
        QVERIFY(bold);
        // The test program is the running executable: its version is this
        // build's.
        QCOMPARE(build, QStringLiteral("Build 1.0.0.0"));
        QVERIFY(!notice.isEmpty());
    }

    // Escape leaves the about box as Done does, and ends no chain.
    void escapeLeavesTheAboutBox() {
        QWidget mainWindow;
        WhenModal<TFrmAbout>([](TFrmAbout* about) { QTest::keyClick(about, Qt::Key_Escape); });
        const ChildWindowResult left = OpenChildWindow<TFrmAbout>(&mainWindow);
        QVERIFY(ModalFailures().empty());
        QVERIFY(!left.ChainCancelled);
        QVERIFY(!WindowRegistry(WindowKind::TFrmAbout).Open);
    }

    void hotKeyWithoutX11RegistersNothing() {
        // Offscreen there is no X11 display to grab keys on.
        THotKey key;
        key.SetKey(QStringLiteral("K"));
        key.SetIsControlKey(true);
        key.SetIsAltKey(true);
        QVERIFY(key.Enabled());
        // Neither Loaded nor switching Enabled off and on again registers the key here.
        key.Loaded();
        QVERIFY(!key.Registered());
        key.SetEnabled(false);
        key.SetEnabled(true);
        QVERIFY(!key.Registered());
    }

private:
    // Begun in init and ended in cleanup around every test function.
    GuiTestFixture fixture_;
};

// Static object, so the suite is registered under this name before main runs.
static RegisterSuite<BaseFormTest> registerBaseFormTest("BaseFormTest");

#include "BaseFormTest.moc"
