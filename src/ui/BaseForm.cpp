/*
 * Builds the shared frameless 600 by 400 window and the helpers its descendants place controls
 * with. The constructor stacks the band, borders, background, logo, caption and bottom rule, then
 * masks the window to rounded top corners, and the mask is applied again each time the window is
 * activated. A show by the program registers the window under its optional WindowKind, and done
 * unregisters it once, guarded by closing_. Dragging the top band moves the window, through the
 * window system when it can and by dragOffset_ otherwise, and Escape is routed to the chosen
 * escape button so that leaving sets chainCancelled_ the same as a click.
 */
#include "ui/BaseForm.h"

#include "ui/Artwork.h"
#include "ui/Text.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

// Layout in pixels: the band's height, the side borders' width, the bottom border's height, and
// the top, width and height of every button in a step row.
constexpr int kBandHeight = 100;
constexpr int kSideWidth = 5;
constexpr int kBottomHeight = 6;
constexpr int kButtonTop = 360;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 25;

} // namespace

TTBaseForm::TTBaseForm(QWidget* owner, std::optional<WindowKind> registryEntry)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), registryEntry_(registryEntry) {
    setWindowTitle(QStringLiteral("Corvane"));
    setWindowIcon(ProgramIcon());
    setFixedSize(kWidth, kHeight);
    setStyleSheet(WindowStyleSheet());
    setFont(UiFont(12));

    // Created from the back to the front: what a descendant adds lies on top.
    imgBackGround =
        AddPicture("imgBackGround", QStringLiteral("background"),
                   QRect(kSideWidth, kBandHeight, kWidth - 2 * kSideWidth, kHeight - kBandHeight - kBottomHeight));
    // Each side border is 5 wide and runs from y 100 down to 6 above the bottom, either side of
    // the background, which spans x 5 to 595.
    borderLeft = AddPicture("borderLeft", QStringLiteral("border"),
                            QRect(0, kBandHeight, kSideWidth, kHeight - kBandHeight - kBottomHeight));
    borderRight =
        AddPicture("borderRight", QStringLiteral("border"),
                   QRect(kWidth - kSideWidth, kBandHeight, kSideWidth, kHeight - kBandHeight - kBottomHeight));
    borderBottom =
        AddPicture("borderBottom", QStringLiteral("border"), QRect(0, kHeight - kBottomHeight, kWidth, kBottomHeight));
    borderTop = AddPicture("borderTop", QStringLiteral("band"), QRect(0, 0, kWidth, kBandHeight));
    // The filter lets this form take presses and moves on the band for dragging.
    borderTop->installEventFilter(this);

    imgLogo = AddPicture("imgLogo", QStringLiteral("logo"), QRect(10, 64, 32, 32));
    // Clicks pass through the logo to the band beneath it.
    imgLogo->setAttribute(Qt::WA_TransparentForMouseEvents);

    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setFont(UiFont(16, QFont::DemiBold));
    lblCaption->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    lblCaption->move(45, 75);
    // Presses on the caption belong to the band, so that it drags too.
    lblCaption->setAttribute(Qt::WA_TransparentForMouseEvents);

    shpBottomLine = new QFrame(this);
    shpBottomLine->setObjectName(QStringLiteral("shpBottomLine"));
    shpBottomLine->setFrameShape(QFrame::NoFrame);
    shpBottomLine->setStyleSheet(QStringLiteral("background: #c0c0c0; border: none;"));
    // A one-pixel grey rule at y 351, just above the button row at y 360.
    shpBottomLine->setGeometry(7, 351, 587, 1);

    // FormCreate
    CreateFlatRoundRgn();
    lblCaption->setText(QStringLiteral("Corvane 1.0"));
    lblCaption->adjustSize();
}

QLabel* TTBaseForm::AddPicture(const char* name, const QString& artwork, const QRect& place) {
    auto* picture = new QLabel(this);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setGeometry(place);
    // Rendered at the place's size times the application's pixel ratio, so the picture stays sharp
    // on high-density screens.
    picture->setPixmap(Artwork(artwork, place.size(), qApp->devicePixelRatio()));
    return picture;
}

QRegion TTBaseForm::FlatRoundRegion(int width, int height) {
    // The top corners are quarters of the 10 by 10 corner ellipse: a row
    // keeps the pixels whose centres lie inside it, the same on both sides.
    // Below them the window is a plain rectangle, square bottom corners too.
    constexpr int kRadius = 5;
    QRegion region;
    // Worked through for radius 5: row 0 has dy 4.5 and dx about 2.18, so its inset is ceil(2.32)
    // = 3; rows 1 to 4 give insets 1, 1, 0 and 0. A window shorter than 5 rows keeps only its
    // first rows.
    for (int row = 0; row < kRadius && row < height; ++row) {
        const double dy = kRadius - (row + 0.5);
        const double dx = std::sqrt(kRadius * kRadius - dy * dy);
        const int inset = std::max(0, static_cast<int>(std::ceil(kRadius - 0.5 - dx)));
        region += QRect(inset, row, width - 2 * inset, 1);
    }
    // The rest, from row 5 to the bottom, is the full width.
    if (height > kRadius) {
        region += QRect(0, kRadius, width, height - kRadius);
    }
    return region;
}

void TTBaseForm::CreateFlatRoundRgn() {
    const QRegion region = FlatRoundRegion(width(), height());
    // An empty region, as from a zero height, removes the mask instead, leaving the window
    // unshaped.
    if (region.isEmpty()) {
        clearMask();
        return;
    }
    setMask(region);
}

void TTBaseForm::FormShow() {
    if (registryEntry_) {
        // Registration happens on each show by the program; FormClose undoes it.
        RegisterWindow(*registryEntry_, this);
    }
}

void TTBaseForm::FormActivate() {
    // Applied again on each activation, so the shape is restored whenever the window becomes
    // active.
    CreateFlatRoundRgn();
}

void TTBaseForm::FormClose() {
    if (registryEntry_) {
        UnregisterWindow(*registryEntry_);
    }
}

void TTBaseForm::borderTopMouseDown(const QPoint& globalPos) {
    // The window system moves the window where it can; elsewhere (no window
    // manager, offscreen) the window follows the mouse by hand.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
    // Offset from the window's corner to the press: pressing at (700, 230) on a window at (500,
    // 200) gives (200, 30), and a move to (750, 260) then puts the window at (550, 230).
    dragOffset_ = globalPos - pos();
}

QLabel* TTBaseForm::AddCredentialLogo() {
    // Placed at the top right, across band and body, and transparent to clicks like the program
    // logo.
    QLabel* logo = AddPicture("imgCredentialLogo", QStringLiteral("credential"), QRect(488, 40, 90, 90));
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    return logo;
}

QLabel* TTBaseForm::AddTitle(const QString& text) {
    auto* title = new QLabel(text, this);
    title->setObjectName(QStringLiteral("lblLoginConsole"));
    title->setFont(UiFont(22, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #1b3a5c;"));
    title->move(24, 115);
    title->adjustSize();
    // The window title follows the added title text.
    SetHeading(text);
    return title;
}

QPushButton* TTBaseForm::AddButton(const QString& name, const QString& caption, int left, bool secondary) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(UiFont(12, QFont::DemiBold));
    button->setProperty("secondary", secondary);
    return button;
}

QPushButton* TTBaseForm::AddStepButtons(const QString& actionName, const QString& actionCaption, QPushButton*& back,
                                        QPushButton*& cancel) {
    // Left edges 300, 394 and 488 with 88-pixel buttons leave 6 pixels between them; the row ends
    // at x 576.
    back = AddButton(QStringLiteral("btnBack"), QStringLiteral("Back"), 300, true);
    QPushButton* action = AddButton(actionName, actionCaption, 394);
    cancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), 488, true);
    // Enter presses the action; Escape reaches Cancel through keyPressEvent.
    action->setDefault(true);
    SetEscapeButton(cancel);
    return action;
}

void TTBaseForm::ChainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        // Each widget is chained after the one before it; fewer than two widgets set nothing.
        if (previous != nullptr) {
            setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

void TTBaseForm::AddErrorLine(int left, int top, int width) {
    imgErrorLogo = AddPicture("imgErrorLogo", QStringLiteral("error"), QRect(left, top, 16, 16));
    imgErrorLogo->hide();
    lblErrorMsg = new QLabel(QStringLiteral("Access Denied"), this);
    lblErrorMsg->setObjectName(QStringLiteral("lblErrorMsg"));
    lblErrorMsg->setFont(UiFont(12, QFont::DemiBold));
    lblErrorMsg->setStyleSheet(QStringLiteral("color: #c62828;"));
    // The text starts 22 pixels right of the 16-pixel icon's left edge, a 6-pixel gap, and one
    // pixel higher so the two line up.
    lblErrorMsg->setGeometry(left + 22, top - 1, width, 18);
    lblErrorMsg->hide();
}

void TTBaseForm::ShowErrorLine(const QString& text) {
    // Before AddErrorLine has run this does nothing, and HideErrorLine likewise; the icon is
    // always shown and hidden together with the text.
    if (lblErrorMsg == nullptr) {
        return;
    }
    lblErrorMsg->setText(text);
    lblErrorMsg->show();
    imgErrorLogo->show();
}

void TTBaseForm::HideErrorLine() {
    if (lblErrorMsg == nullptr) {
        return;
    }
    lblErrorMsg->hide();
    imgErrorLogo->hide();
}

void TTBaseForm::SetHeading(const QString& heading) {
    setWindowTitle(WindowTitle(heading));
}

void TTBaseForm::LeaveByCancel() {
    // Set before close so the flag is final by the time done runs and the opener reads it.
    chainCancelled_ = true;
    close();
}

void TTBaseForm::LeaveByBack() {
    chainCancelled_ = false;
    close();
}

void TTBaseForm::NameByLabel(QWidget* control, QLabel* label) {
    // The buddy makes the label's mnemonic move focus to control; the label's text becomes the
    // control's accessible name.
    label->setBuddy(control);
    control->setAccessibleName(label->text());
}

void TTBaseForm::SetEscapeButton(QPushButton* button) {
    escapeButton_ = button;
}

void TTBaseForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window; only a
    // show by the program resets closing_ and registers the window again.
    if (!event->spontaneous()) {
        closing_ = false;
        FormShow();
    }
}

bool TTBaseForm::event(QEvent* event) {
    // The base handles the event first; reshaping on WindowActivate does not change what is
    // returned.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return handled;
}

void TTBaseForm::keyPressEvent(QKeyEvent* event) {
    // Only the window's own buttons leave it: they tell the opener how.
    if (event->key() == Qt::Key_Escape) {
        // Escape is always taken here, so QDialog's own reject never runs; without an enabled,
        // visible escape button the key does nothing.
        event->accept();
        if (escapeButton_ != nullptr && escapeButton_->isEnabled() && escapeButton_->isVisible()) {
            escapeButton_->click();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TTBaseForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == borderTop) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only the left button starts a drag, and its press is consumed so the band does
            // nothing else with it.
            if (mouse->button() == Qt::LeftButton) {
                borderTopMouseDown(mouse->globalPosition().toPoint());
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            // Moves follow the mouse only during a drag by hand; with a system move dragOffset_
            // stays empty.
            if (dragOffset_) {
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - *dragOffset_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Release ends a drag by hand but still passes on to the base.
            dragOffset_.reset();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTBaseForm::done(int result) {
    // Every way out of the window comes through here, the close request from
    // CloseAllWindows included.
    if (!closing_) {
        // closing_ makes FormClose run once even if done is called again; a later show by the
        // program clears it.
        closing_ = true;
        dragOffset_.reset();
        FormClose();
    }
    QDialog::done(result);
}

} // namespace corvane
