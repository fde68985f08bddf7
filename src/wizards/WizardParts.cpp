/*
 * Builds the parts the wizard windows share, and the smart-key base class on top of them. Free
 * helpers place captions, edits, destination rows, browse buttons and logos at fixed pixel
 * positions, vet folders chosen by browsing, and hand a request to a progress window before wiping
 * the caller's credentials. TSmartKeyWizard adds a folder caption, a drive list and a warning. On
 * show it starts a device notifier whose events queue a list rebuild on the GUI thread, and it
 * stops the notifier on close or destruction. Subclasses add buttons through AddBottomButtons and
 * call PickTheKey, then CheckTheKey, before building a request.
 */
#include "wizards/WizardParts.h"

#include "crypto/Cipher.h"
#include "storage/OperationChecks.h"
#include "store/AppSettings.h"
#include "store/Trim.h"
#include "system/DeviceNotifier.h"
#include "system/Drives.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/PasswordField.h"
#include "ui/WindowChain.h"
#include "wizards/FrmProgress.h"
#include "wizards/ReadOnlyField.h"
#include "wizards/RememberedFolders.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace corvane {

// adjustSize fits the label to its caption, so callers can place other widgets from its width and
// height, as the drive list does.
QLabel* AddFieldLabel(QWidget* window, const QString& name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, window);
    label->setObjectName(name);
    // The weight of every field caption, in every window.
    label->setFont(UiFont(13));
    label->setStyleSheet(QStringLiteral("color: #22313f;"));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// With password set, the edit shows bullets and takes at most kMaximumPasswordCharacters;
// otherwise no length cap is set here.
QLineEdit* AddEdit(QWidget* window, const QString& name, const QRect& place, bool password) {
    auto* edit = new QLineEdit(window);
    edit->setObjectName(name);
    edit->setFont(UiFont(13));
    edit->setGeometry(place);
    if (password) {
        SetBulletMask(edit);
        edit->setMaxLength(static_cast<int>(kMaximumPasswordCharacters));
    }
    return edit;
}

// Edits sit at editTop and editTop + spacing, with labels 6 pixels lower to line up with the
// 28-pixel edits: FrmUnlock's 230 and 38 put the user ID at 230 (label 236) and the password at
// 268 (label 274).
void AddCredentialRows(TTBaseForm* window, int editTop, int spacing, QLabel*& lblUserId, QLineEdit*& edtUser,
                       QLabel*& lblPassword, QLineEdit*& edtPassword) {
    lblUserId = AddFieldLabel(window, QStringLiteral("lblUserId"), QStringLiteral("User ID"), 26, editTop + 6);
    edtUser = AddEdit(window, QStringLiteral("edtUser"), QRect(130, editTop, 300, 28));
    lblPassword =
        AddFieldLabel(window, QStringLiteral("lblPassword"), QStringLiteral("Password"), 26, editTop + spacing + 6);
    edtPassword = AddEdit(window, QStringLiteral("edtPassword"), QRect(130, editTop + spacing, 300, 28), true);
    TTBaseForm::NameByLabel(edtUser, lblUserId);
    TTBaseForm::NameByLabel(edtPassword, lblPassword);
}

QLabel* AddFolderCaption(QWidget* window, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, window);
    label->setObjectName(QStringLiteral("lblFolder"));
    label->setFont(UiFont(13, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: #2e7d32;"));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// Placed 4 pixels right of the caption on its row, so the caption must already be sized; plain
// text keeps a name containing markup from being rendered as rich text.
QLabel* AddFolderName(QWidget* window, const QLabel* caption, int width) {
    auto* label = new QLabel(window);
    label->setObjectName(QStringLiteral("lblFolderName"));
    label->setFont(UiFont(13));
    label->setStyleSheet(QStringLiteral("color: #22313f;"));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(caption->x() + caption->width() + 4, caption->y(), width, caption->height());
    return label;
}

// Elides to the label's current width, so that width must be set first; the tooltip and accessible
// name keep the whole name.
void ShowFolderName(QLabel* label, const std::string& name) {
    const QString whole = QString::fromStdString(name);
    label->setText(label->fontMetrics().elidedText(whole, Qt::ElideMiddle, label->width()));
    label->setToolTip(whole);
    label->setAccessibleName(whole);
}

QPushButton* AddBrowseButton(QWidget* window, const QRect& place, const QString& accessibleName) {
    auto* button = new QPushButton(QStringLiteral("..."), window);
    button->setObjectName(QStringLiteral("btnBrowse"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(UiFont(13, QFont::Bold));
    button->setProperty("secondary", true);
    // The common padding would leave no room for the three dots.
    button->setStyleSheet(QStringLiteral("padding: 0px;"));
    button->setGeometry(place);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    return button;
}

// Label at top + 6, edit from x 130 to 440, and the 30-pixel browse button at 446; the label and
// button come back through the reference parameters.
QLineEdit* AddDestinationRow(TTBaseForm* window, int top, QLabel*& caption, QPushButton*& browse) {
    caption = AddFieldLabel(window, QStringLiteral("lblDestination"), QStringLiteral("Restore To"), 26, top + 6);
    QLineEdit* field = AddEdit(window, QStringLiteral("edtDestination"), QRect(130, top, 310, 28));
    // It only shows the destination: the destination is chosen by browsing.
    MakeReadOnlyField(field);
    TTBaseForm::NameByLabel(field, caption);
    browse = AddBrowseButton(window, QRect(446, top, 30, 28), QStringLiteral("Location to decrypt"));
    return field;
}

void ShowDestination(QLineEdit* field) {
    const QString destination = QString::fromStdString(DocumentsFolder());
    field->setText(destination);
    field->setToolTip(destination);
    // Cursor at 0 shows a long path from its start.
    field->setCursorPosition(0);
}

// Returns empty for a cancelled or blank choice, silently, and for a folder without write access,
// after a message; callers test only for empty.
std::string BrowseForWritableFolder(QWidget* owner, const QString& title) {
    const std::string chosen = BrowseForFolder(owner, title, true);
    if (TrimText(chosen).empty()) {
        return {};
    }
    if (!HasAccess(chosen, Access::Write)) {
        ShowMessageBox(owner, QStringLiteral("Write to this location denied"), QStringLiteral("Critical Error"),
                       MessageIcon::Error);
        return {};
    }
    return chosen;
}

// The refusal carries its own message, caption and icon choice; the caller acts only on the
// returned flag.
bool RestoreDestinationAllowed(QWidget* owner, const std::string& destination) {
    const Refusal refusal = CheckRestoreDestination(destination, CurrentSettings());
    if (!refusal.Ok) {
        ShowMessageBox(owner, QString::fromStdString(refusal.Message), QString::fromStdString(refusal.Caption),
                       refusal.ErrorIcon ? MessageIcon::Error : MessageIcon::Information);
    }
    return refusal.Ok;
}

QLabel* AddLogoBase(QWidget* window, const QRect& place) {
    auto* panel = new QLabel(window);
    panel->setObjectName(QStringLiteral("imgLogoBase"));
    panel->setGeometry(place);
    panel->setStyleSheet(QStringLiteral("background: rgba(36, 112, 179, 18); border-radius: 6px;"));
    // Decorative: mouse events pass through it to what lies beneath.
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    return panel;
}

QLabel* AddLogoBottom(QWidget* window) {
    auto* mark = new QLabel(window);
    mark->setObjectName(QStringLiteral("imgLogoBottom"));
    mark->setGeometry(24, 364, 16, 16);
    mark->setPixmap(Artwork(QStringLiteral("logo"), mark->size(), qApp->devicePixelRatio()));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    return mark;
}

namespace {

// The bytes are zeroed before clear(), which alone would leave the old characters in the buffer it
// keeps.
void Wipe(std::string& text) {
    SecureZero(text.data(), text.size());
    text.clear();
}

// Shared by both job types, each of which has UserId, Password and RecoveryKey.
template <typename Job> void WipeJob(Job& job) {
    Wipe(job.UserId);
    Wipe(job.Password);
    Wipe(job.RecoveryKey);
}

} // namespace

void WipeCredentials(ProtectJob& job) {
    WipeJob(job);
}

void WipeCredentials(UnprotectJob& job) {
    WipeJob(job);
}

// Any other kind of request is left untouched.
void WipeCredentials(OperationRequest& request) {
    if (auto* protect = std::get_if<ProtectJob>(&request)) {
        WipeCredentials(*protect);
    } else if (auto* unprotect = std::get_if<UnprotectJob>(&request)) {
        WipeCredentials(*unprotect);
    }
}

// TFrmProgress takes the request by value, so the factory wipes the caller's copy just after the
// progress window has taken its own; the wizard then closes itself.
void RunInProgressWindow(TTBaseForm* wizard, OperationRequest& request, const std::string& folderName) {
    OpenChildWindow(wizard, [&](QWidget* owner) {
        auto* progress = new TFrmProgress(owner, request, folderName);
        WipeCredentials(request);
        return progress;
    });
    wizard->close();
}

TSmartKeyWizard::TSmartKeyWizard(QWidget* owner, WindowKind kind, const QString& title, const QString& folderCaption,
                                 int folderTop, int listTop, int listHeight)
    : TTBaseForm(owner, kind) {
    // The panel starts 10 above the folder caption and ends 40 below the list: TFrmSmartUnlock's
    // 156, 222 and 78 give y 146 and height 222 + 78 + 40 - 156 = 184.
    imgLogoBase = AddLogoBase(this, QRect(16, folderTop - 10, 568, listTop + listHeight + 40 - folderTop));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(title);

    lblFolder = AddFolderCaption(this, folderCaption, 26, folderTop);
    // The name takes the room from 4 pixels past the caption to x 440.
    lblFolderName = AddFolderName(this, lblFolder, 440 - (lblFolder->x() + lblFolder->width() + 4));

    lblListCaption = AddFieldLabel(this, QStringLiteral("lblListCaption"),
                                   QStringLiteral("List of Smart Keys Available"), 26, listTop);
    lvDatabase = new QTreeWidget(this);
    lvDatabase->setObjectName(QStringLiteral("lvDatabase"));
    // The list starts 4 pixels below its caption, whose height adjustSize has set.
    lvDatabase->setGeometry(26, listTop + lblListCaption->height() + 4, 548, listHeight);
    lvDatabase->setColumnCount(1);
    lvDatabase->setHeaderLabels({QStringLiteral("Drive")});
    lvDatabase->setColumnWidth(0, 548);
    lvDatabase->setRootIsDecorated(false);
    lvDatabase->setItemsExpandable(false);
    lvDatabase->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDatabase->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDatabase->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDatabase->header()->setSectionsClickable(false);
    lvDatabase->header()->setStretchLastSection(true);
    // The one column fills the list: a long mount point is shortened in the
    // middle, where it differs least from its neighbours, and its tooltip
    // keeps it whole.
    lvDatabase->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvDatabase->setTextElideMode(Qt::ElideMiddle);
    lvDatabase->viewport()->setCursor(Qt::PointingHandCursor);
    lvDatabase->setFont(UiFont(13));
    NameByLabel(lvDatabase, lblListCaption);

    // The warning row sits 8 pixels below the list.
    const int warningTop = lvDatabase->y() + lvDatabase->height() + 8;
    imgWarning = new QLabel(this);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setGeometry(26, warningTop, 16, 16);
    imgWarning->setPixmap(Artwork(QStringLiteral("error"), imgWarning->size(), qApp->devicePixelRatio()));
    imgWarning->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblError1 = new QLabel(
        QStringLiteral("Warning : Re-Formatting a Drive will make the Protected Storage inaccessible"), this);
    lblError1->setObjectName(QStringLiteral("lblError1"));
    lblError1->setFont(UiFont(12, QFont::Bold));
    lblError1->setStyleSheet(QStringLiteral("color: rgb(224, 60, 31);"));
    // Up to the border: the warning is read whole.
    lblError1->setGeometry(48, warningTop - 1, 540, 18);

    imgLogoBottom = AddLogoBottom(this);
}

// Covers a window destroyed without FormClose; after a close there is nothing left to stop.
TSmartKeyWizard::~TSmartKeyWizard() {
    StopListening();
}

// Back and Cancel are built into the base's btnBack and btnCancel and wired to leave; tab order
// runs list, Back, action, Cancel, and a subclass may extend it.
QPushButton* TSmartKeyWizard::AddBottomButtons(const QString& actionName, const QString& actionCaption) {
    QPushButton* action = AddStepButtons(actionName, actionCaption, btnBack, btnCancel);
    ChainTabOrder({lvDatabase, btnBack, action, btnCancel});
    connect(btnBack, &QPushButton::clicked, this, &TSmartKeyWizard::LeaveByBack);
    connect(btnCancel, &QPushButton::clicked, this, &TSmartKeyWizard::LeaveByCancel);
    return action;
}

void TSmartKeyWizard::FormShow() {
    TTBaseForm::FormShow();
    // Device events come on the notifier's thread; the list is rebuilt on
    // this one, and never after the window is gone.
    notifier_ = std::make_unique<TDeviceNotifier>([this](const DeviceChange&) {
        QMetaObject::invokeMethod(
            this, [this] { RebuildDriveList(); }, Qt::QueuedConnection);
    });
    (void)notifier_->Start();
    // A key already plugged in is offered at once, not only after the next
    // device event.
    RebuildDriveList();
    lvDatabase->setFocus();
}

void TSmartKeyWizard::FormClose() {
    StopListening();
    TTBaseForm::FormClose();
}

// A second call finds notifier_ empty and does nothing.
void TSmartKeyWizard::StopListening() {
    if (notifier_) {
        notifier_->Stop();
        notifier_.reset();
    }
}

// Each rebuild starts empty and ends with no row current or selected, so any earlier pick is
// dropped and must be made again after a device event.
void TSmartKeyWizard::RebuildDriveList() {
    lvDatabase->clear();
    std::vector<std::string> drives;
    GetSmartKeyDrives(drives);
    for (const std::string& root : drives) {
        auto* row = new QTreeWidgetItem(lvDatabase, {QString::fromStdString(root)});
        // The root is also kept in UserRole; PickTheKey reads it from there, not from the text.
        row->setData(0, Qt::UserRole, QString::fromStdString(root));
        row->setToolTip(0, QString::fromStdString(root));
    }
    lvDatabase->setCurrentItem(nullptr);
    lvDatabase->clearSelection();
}

// Empty list gives a message and an empty result. No selected row, or a row with empty text, gives
// an empty result with no message. A selected drive with no identity gives a message and an empty
// result. Otherwise the result is the drive's identity.
std::string TSmartKeyWizard::PickTheKey() {
    if (lvDatabase->topLevelItemCount() == 0) {
        ShowMessageBox(this, QStringLiteral("No Valid SmartKey Found in System"), QStringLiteral("Smart Keys"),
                       MessageIcon::Information);
        return {};
    }
    const QList<QTreeWidgetItem*> selected = lvDatabase->selectedItems();
    if (selected.isEmpty() || selected.front()->text(0).isEmpty()) {
        return {};
    }
    // A drive removed since the list was built has no identity: it is no key.
    std::string identity = GetSmartKeyId(selected.front()->data(0, Qt::UserRole).toString().toStdString());
    if (identity.empty()) {
        ShowMessageBox(this, QStringLiteral("No Valid SmartKey Found in System"), QStringLiteral("Smart Keys"),
                       MessageIcon::Information);
    }
    return identity;
}

// True only for Ok. An unreadable header is reported only when importFile is set, a header that is
// not a container's is refused silently, and a wrong key shows an error.
bool TSmartKeyWizard::CheckTheKey(const std::string& path, const std::string& identity, bool importFile) {
    switch (CheckContainerSmartKey(path, identity)) {
    case HeaderCheck::Ok:
        return true;
    case HeaderCheck::Unreadable:
        if (importFile) {
            ShowMessageBox(this, QStringLiteral("Invalid Import File"), QStringLiteral("Smart Keys"),
                           MessageIcon::Information);
        }
        return false;
    case HeaderCheck::NotOurs:
        return false;
    case HeaderCheck::WrongCredentials:
        ShowMessageBox(this, QStringLiteral("Invalid Smart Key Found"), QStringLiteral("Corvane"), MessageIcon::Error);
        return false;
    }
    // Reached only for a value outside the cases above.
    return false;
}

} // namespace corvane
