#include "shell/FrmDropZone.h"

#include "shell/Artwork.h"
#include "shell/MessageBox.h"
#include "shell/SharedValues.h"
#include "shell/WindowChain.h"
#include "storage/CoreEngine.h"
#include "storage/OperationChecks.h"
#include "store/AppSettings.h"
#include "system/FileOps.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmSmartLock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace corvane {

namespace {

const QString kCaption = QStringLiteral("Drop Zone");
const char kLocationRefusal[] = "Protected Data Location cannot be protected";

// The protect wizard of a dropped folder has no owner and no modal loop: it
// stands alone in the middle of the screen and frees itself when it closes.
void ShowProtectWizard(TTBaseForm* wizard) {
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        wizard->move(screen->availableGeometry().center() - QPoint(TTBaseForm::kWidth / 2, TTBaseForm::kHeight / 2));
    }
    wizard->show();
    // The user goes on typing there, not in the file manager the folder
    // came from.
    wizard->raise();
    wizard->activateWindow();
}

} // namespace

TFrmDropZone::TFrmDropZone(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmDropZone"));
    setWindowTitle(kCaption);
    setAccessibleName(kCaption);
    setToolTip(QStringLiteral("Drop a folder here to protect it; click to close"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    move(kLeft, kTop);
    resize(kSize, kSize);

    borderTop = new QLabel(this);
    borderTop->setObjectName(QStringLiteral("borderTop"));
    borderTop->setGeometry(0, 0, kSize, kSize);
    borderTop->setPixmap(Artwork(QStringLiteral("band"), QSize(kSize, kSize), qApp->devicePixelRatio()));
    borderTop->setScaledContents(true);
    imgCredentialLogo = new QLabel(this);
    imgCredentialLogo->setObjectName(QStringLiteral("imgCredentialLogo"));
    imgCredentialLogo->setGeometry(0, 0, 90, 90);
    imgCredentialLogo->setAlignment(Qt::AlignCenter);
    imgCredentialLogo->setPixmap(Artwork(QStringLiteral("logo"), QSize(56, 56), qApp->devicePixelRatio()));
    for (QLabel* picture : {borderTop, imgCredentialLogo}) {
        picture->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        picture->installEventFilter(this);
    }

    timerTimeOut = new QTimer(this);
    timerTimeOut->setObjectName(QStringLiteral("timerTimeOut"));
    timerTimeOut->setInterval(1000);
    connect(timerTimeOut, &QTimer::timeout, this, &TFrmDropZone::timerTimeOutTimer);
    timerFade = new QTimer(this);
    timerFade->setObjectName(QStringLiteral("timerFade"));
    timerFade->setInterval(100);
    connect(timerFade, &QTimer::timeout, this, &TFrmDropZone::timerFadeTimer);
    timerTimeOut->start();
}

TFrmDropZone::~TFrmDropZone() {
    FormClose();
}

QRegion TFrmDropZone::DropZoneRegion(int width, int height) {
    // Corners of 100 by 100 round the top into a semicircle; the two squares
    // put the bottom corners back.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width, height), 50, 50);
    QRegion region(rounded.toFillPolygon().toPolygon());
    region += QRegion(0, height - 50, 50, 50);
    region += QRegion(width - 50, height - 50, 50, 50);
    return region;
}

void TFrmDropZone::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFrmDropZone::FormShow() {
    setFixedSize(kSize, kSize);
    const QRegion shape = DropZoneRegion(kSize, kSize);
    if (!shape.isEmpty()) {
        setMask(shape);
    }
    RegisterWindow(WindowKind::TFrmDropZone, this);
}

void TFrmDropZone::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TFrmDropZone::FormClose() {
    if (closed_) {
        return;
    }
    closed_ = true;
    timerTimeOut->stop();
    timerFade->stop();
    // Only this window's entry: a newer drop zone may have taken it.
    if (WindowRegistry(WindowKind::TFrmDropZone).Handle == this) {
        UnregisterWindow(WindowKind::TFrmDropZone);
    }
}

void TFrmDropZone::timerTimeOutTimer() {
    // At or past it: a negative time-out from a damaged settings file still
    // ends.
    if (TimeoutTicks >= CurrentSettings().DropZoneTimeout) {
        timerTimeOut->stop();
        timerFade->start();
        TimeoutTicks = 0;
    } else {
        ++TimeoutTicks;
    }
}

void TFrmDropZone::timerFadeTimer() {
    SetWindowAlpha(FadeLevel);
    if (FadeLevel <= 0) {
        FadeLevel = 100;
        close();
    } else {
        FadeLevel -= 10;
    }
}

void TFrmDropZone::SetWindowAlpha(int alpha) {
    // Without a compositor nothing fades, but the window still closes on
    // time.
    setWindowOpacity(alpha / 255.0);
}

void TFrmDropZone::DragWindow(const QPoint& globalPos) {
    // The window system moves the window where it can; elsewhere it follows
    // the mouse by hand.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        dragOffset_.reset();
        return;
    }
    dragOffset_ = globalPos - frameGeometry().topLeft();
}

bool TFrmDropZone::eventFilter(QObject* watched, QEvent* event) {
    if (watched != borderTop && watched != imgCredentialLogo) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressedAt_ = mouse->globalPosition().toPoint();
            dragOffset_.reset();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (dragOffset_) {
            move(global - *dragOffset_);
            return true;
        }
        if (pressedAt_ && (global - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            pressedAt_.reset();
            DragWindow(global);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const bool click = pressedAt_.has_value();
            pressedAt_.reset();
            dragOffset_.reset();
            if (click) {
                close();
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TFrmDropZone::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TFrmDropZone::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    event->acceptProposedAction();
    // The file manager is told the drop is taken before any message box
    // waits for the user.
    QTimer::singleShot(0, this, [this, paths] { FormDropFiles(paths); });
}

void TFrmDropZone::FormDropFiles(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    // The timers go on while a message box waits, and may close and free this
    // window: the boxes have no owner, and nothing of it is touched after one.
    if (paths.size() > 1) {
        ShowMessageBox(nullptr, QStringLiteral("Please select single folder"), kCaption, MessageIcon::Information);
        return;
    }
    hide();
    const std::string dropped = paths.front().toStdString();
    std::string folder;
    if (!CanonicalPath(dropped, folder)) {
        folder = WithoutTrailingSeparators(dropped);
    }
    if (!IsExistingFolder(folder)) {
        return;
    }
    SelectedFolder() = folder;
    SelectedFolderName() = GetFolderName(folder);
    if (IsSystemFolder(folder)) {
        ShowMessageBox(nullptr, QStringLiteral("System directory cannot be protected"), kCaption,
                       MessageIcon::Information);
        return;
    }
    // Protecting a folder that holds the containers or the index would erase
    // them with it.
    if (const Refusal refusal = CheckFolderToProtect(folder, CurrentSettings());
        !refusal.Ok && refusal.Message == kLocationRefusal) {
        ShowMessageBox(nullptr, QString::fromStdString(refusal.Message), QString::fromStdString(refusal.Caption),
                       refusal.ErrorIcon ? MessageIcon::Error : MessageIcon::Information);
        return;
    }
    if (!HasAccess(folder, GENERIC_WRITE)) {
        ShowMessageBox(nullptr, QStringLiteral("Don't have write permission at this location"), kCaption,
                       MessageIcon::Error);
        return;
    }
    const QPointer<TFrmDropZone> self(this);
    // The administrator chose smart keys; a password is no way around that.
    if (CurrentSettings().SmartProtection) {
        ShowProtectWizard(new TFrmSmartLock(nullptr));
    } else {
        ShowProtectWizard(new TFrmLock(nullptr));
    }
    if (self) {
        close();
    }
}

} // namespace corvane
