#include "shell/FrmDropZone.h"

#include "storage/CoreEngine.h"
#include "storage/OperationChecks.h"
#include "store/AppSettings.h"
#include "system/FileOps.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui/WindowChain.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmSmartLock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cctype>
#include <unistd.h>

namespace corvane {

namespace {

const QString kCaption = QStringLiteral("Drop Zone");
const char kUriListType[] = "text/uri-list";

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsThisMachine(std::string_view host) {
    if (host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
        return true;
    }
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && host == std::string_view(name);
}

// The path of one file URI, or nothing when it cannot be told exactly.
std::optional<std::string> FileUriPath(std::string_view uri) {
    std::string_view rest = uri.substr(5); // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !IsThisMachine(rest.substr(0, slash))) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/') || rest.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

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

std::vector<DroppedItem> DroppedItems(std::string_view uriList) {
    std::vector<DroppedItem> items;
    while (!uriList.empty()) {
        const std::size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        DroppedItem item;
        if (StartsWithNoCase(line, "file:")) {
            const std::optional<std::string> path = FileUriPath(line);
            item.Exact = path.has_value();
            item.Path = path.value_or(std::string());
        }
        items.push_back(std::move(item));
    }
    return items;
}

// A tool window: the taskbar leaves it out, as it does the desktop's other
// floating helpers.
TFrmDropZone::TFrmDropZone(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmDropZone"));
    setWindowTitle(WindowTitle(kCaption));
    setWindowIcon(ProgramIcon());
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

void TFrmDropZone::keyPressEvent(QKeyEvent* event) {
    // Escape puts it away, as a click on it does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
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
    // The list's own bytes: QMimeData::urls() and QUrl::toLocalFile() decode
    // the escapes as UTF-8 and put U+FFFD for every byte that is not.
    const QByteArray list = event->mimeData()->data(QString::fromLatin1(kUriListType));
    std::vector<DroppedItem> items =
        DroppedItems(std::string_view(list.constData(), static_cast<std::size_t>(list.size())));
    event->acceptProposedAction();
    // The file manager is told the drop is taken before any message box
    // waits for the user.
    QTimer::singleShot(0, this, [this, items = std::move(items)] { FormDropFiles(items); });
}

void TFrmDropZone::FormDropFiles(const std::vector<DroppedItem>& items) {
    if (items.empty()) {
        return;
    }
    // The timers go on while a message box waits, and may close and free this
    // window: the boxes have no owner, and nothing of it is touched after one.
    if (items.size() > 1) {
        ShowMessageBox(nullptr, QStringLiteral("Please select single folder"), kCaption, MessageIcon::Information);
        return;
    }
    hide();
    // Never a folder of a name like it: one that cannot be told exactly is
    // refused.
    if (!items.front().Exact) {
        ShowMessageBox(nullptr,
                       QStringLiteral("The dropped folder's name cannot be read exactly, so it is not protected"),
                       kCaption, MessageIcon::Error);
        return;
    }
    const std::string& dropped = items.front().Path;
    if (dropped.empty()) {
        return;
    }
    ProtectTarget target;
    const Refusal refusal = PrepareProtect(dropped, CurrentSettings(), FinalLink::ResolveAndShow, target);
    if (refusal.Reason == RefusalReason::Missing || refusal.Reason == RefusalReason::Link ||
        refusal.Reason == RefusalReason::NotAFolder) {
        return;
    }
    const std::string& folder = target.Folder;
    switch (refusal.Reason) {
    case RefusalReason::SystemFolder:
        ShowMessageBox(nullptr, QStringLiteral("System directory cannot be protected"), kCaption,
                       MessageIcon::Information);
        return;
    // Protecting a folder that holds the containers or the index would erase
    // them with it.
    case RefusalReason::DataLocation:
        ShowMessageBox(nullptr, QString::fromStdString(refusal.Message), QString::fromStdString(refusal.Caption),
                       refusal.ErrorIcon ? MessageIcon::Error : MessageIcon::Information);
        return;
    case RefusalReason::NoWriteAccess:
        ShowMessageBox(nullptr, QStringLiteral("Don't have write permission at this location"), kCaption,
                       MessageIcon::Error);
        return;
    default:
        // The data location is the wizard's to test.
        break;
    }
    const QPointer<TFrmDropZone> self(this);
    // The administrator chose smart keys; a password is no way around that.
    if (CurrentSettings().SmartProtection) {
        ShowProtectWizard(new TFrmSmartLock(nullptr, folder));
    } else {
        ShowProtectWizard(new TFrmLock(nullptr, folder));
    }
    if (self) {
        close();
    }
}

} // namespace corvane
