/*
 * Password-protect wizard for one folder, with two steps that share one window. The first step
 * takes a user ID and a password typed twice. When CurrentSettings().PasswordRecovery is on, the
 * first accepted Next swaps those rows for a recovery key row, and recoveryStepShown_ makes the
 * following Next check the key instead. MakePasswordProtectJob then fills a ProtectJob for
 * folder_, its storage name and path are kept in newStorageName_ and newStoragePath_, and the job
 * runs in the progress window. Back returns to the first step with every field emptied.
 */
#include "wizards/FrmLock.h"

#include "crypto/Cipher.h"
#include "storage/OperationChecks.h"
#include "storage/StatusCodes.h"
#include "store/AppSettings.h"
#include "store/Trim.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/PasswordField.h"
#include "ui/WindowChain.h"
#include "wizards/FrmProgress.h"
#include "wizards/WizardParts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <tuple>

namespace corvane {
namespace {

// Shared geometry: labels start at x 26 and edits at x 140, and the three rows are 40 pixels
// apart.
constexpr int kLabelLeft = 26;
constexpr int kEditLeft = 140;
constexpr int kEditWidth = 300;
constexpr int kEditHeight = 26;
constexpr int kUserRow = 190;
constexpr int kPasswordRow = 230;
constexpr int kConfirmRow = 270;
constexpr int kErrorRow = 312;
// This length limit applies to the password and confirm edits only.
constexpr int kPasswordCharacters = 25;
// The recovery edit sits this far right of the user-ID edit, room for its
// longer label.
constexpr int kRecoverShift = 20;

// QString::toStdString gives the text as UTF-8 bytes.
std::string Utf8(const QLineEdit* edit) {
    return edit->text().toStdString();
}

} // namespace

// The folder is moved into a const member, so the window keeps protecting the folder it was opened
// for.
TFrmLock::TFrmLock(QWidget* owner, std::string folder)
    : TTBaseForm(owner, WindowKind::TFrmLock), folder_(std::move(folder)) {
    setObjectName(QStringLiteral("FrmLock"));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Data Encryption Module"));
    // Decoration: a light panel behind the fields, made first so that it lies
    // under them, and the small mark beside the buttons.
    imgLogoBase = new QLabel(this);
    imgLogoBase->setObjectName(QStringLiteral("imgLogoBase"));
    imgLogoBase->setGeometry(16, 146, 468, 196);
    imgLogoBase->setStyleSheet(QStringLiteral("background: rgba(36, 112, 179, 18); border-radius: 6px;"));
    // Clicks on the panel go through to the widgets under it instead of being taken by the
    // decoration.
    imgLogoBase->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgLogoBottom = new QLabel(this);
    imgLogoBottom->setObjectName(QStringLiteral("imgLogoBottom"));
    imgLogoBottom->setGeometry(24, 364, 16, 16);
    imgLogoBottom->setPixmap(Artwork(QStringLiteral("logo"), imgLogoBottom->size(), qApp->devicePixelRatio()));
    imgLogoBottom->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The caption and the folder's name share one line and its middle.
    lblFolder = new QLabel(QStringLiteral("Encrypt Folder - "), this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->setFont(UiFont(13, QFont::Bold));
    lblFolder->setStyleSheet(QStringLiteral("color: #2e7d32;"));
    lblFolder->adjustSize();
    // The caption is sized to its text; only its height is then fixed at 22.
    lblFolder->setGeometry(kLabelLeft, 152, lblFolder->width(), 22);
    lblFolderName = new QLabel(QStringLiteral("Selected Folder"), this);
    lblFolderName->setObjectName(QStringLiteral("lblFolderName"));
    lblFolderName->setFont(UiFont(13));
    lblFolderName->setStyleSheet(QStringLiteral("color: #22313f;"));
    // Plain text, so a folder name is never read as rich text.
    lblFolderName->setTextFormat(Qt::PlainText);
    // The name starts where the caption ends and ends at x 466; a caption 120 wide puts it at x
    // 146 with a width of 320.
    lblFolderName->setGeometry(lblFolder->x() + lblFolder->width(), 152, 440 - lblFolder->width(), 22);
    for (QLabel* label : {lblFolder, lblFolderName}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Each row has its label 3 pixels below the edit's top and 108 pixels wide (140 - 26 - 6), and
    // the edit 300 by 26 at x 140.
    auto addRow = [this](const char* labelName, const QString& caption, const char* editName, int top) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setFont(UiFont(13));
        label->setStyleSheet(QStringLiteral("color: #22313f;"));
        label->setGeometry(kLabelLeft, top + 3, kEditLeft - kLabelLeft - 6, 20);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setFont(UiFont(13));
        edit->setGeometry(kEditLeft, top, kEditWidth, kEditHeight);
        NameByLabel(edit, label);
        return std::pair{label, edit};
    };
    // std::tie unpacks each returned pair into the label member and the edit member.
    std::tie(lblUserId, edtUser) = addRow("lblUserId", QStringLiteral("User ID"), "edtUser", kUserRow);
    std::tie(lblPassword, edtPassword) = addRow("lblPassword", QStringLiteral("Password"), "edtPassword", kPasswordRow);
    std::tie(lblConfirm, edtConfirm) = addRow("lblConfirm", QStringLiteral("Confirm"), "edtConfirm", kConfirmRow);
    // The recovery row shares the user ID row's place and starts hidden; the two steps show one
    // set of rows or the other.
    std::tie(lblRecover, edtRecover) = addRow("lblRecover", QStringLiteral("Recovery Key"), "edtRecover", kUserRow);
    lblRecover->hide();
    edtRecover->hide();
    // Only the password and confirm edits are masked with bullets and limited in length; the
    // recovery key is typed in the clear.
    for (QLineEdit* secret : {edtPassword, edtConfirm}) {
        SetBulletMask(secret);
        secret->setMaxLength(kPasswordCharacters);
    }

    // The error line sits at x 140 and y 316 and is 278 pixels wide.
    AddErrorLine(kEditLeft, kErrorRow + 4, kEditWidth - 22);
    // lblError is another name for the base form's error label, set up here for right-aligned
    // plain text.
    lblError = lblErrorMsg;
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblError->setTextFormat(Qt::PlainText);

    btnNext = AddStepButtons(QStringLiteral("btnNext"), QStringLiteral("Next"), btnBack, btnCancel);
    // The first step has nothing to go back to.
    btnBack->hide();

    // The keyboard walks the window as it reads: top to bottom, then the
    // buttons from left to right.
    ChainTabOrder({edtUser, edtRecover, edtPassword, edtConfirm, btnBack, btnNext, btnCancel});

    connect(btnNext, &QPushButton::clicked, this, &TFrmLock::btnNextClick);
    connect(btnBack, &QPushButton::clicked, this, &TFrmLock::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmLock::btnCancelClick);
    // Only the password and confirm edits hide the error while typing; a change in the user ID
    // edit leaves it shown.
    connect(edtPassword, &QLineEdit::textChanged, this, &TFrmLock::edtPasswordChange);
    connect(edtConfirm, &QLineEdit::textChanged, this, &TFrmLock::edtConfirmChange);
}

void TFrmLock::FormShow() {
    TTBaseForm::FormShow();
    // A long name is shortened in its middle, where it says the least; the
    // whole name stays in the tooltip and for screen readers.
    const QString name = QString::fromStdString(GetFolderName(folder_));
    // Elided to the label's fixed width, set in the constructor.
    lblFolderName->setText(lblFolderName->fontMetrics().elidedText(name, Qt::ElideMiddle, lblFolderName->width()));
    lblFolderName->setToolTip(name);
    lblFolderName->setAccessibleName(name);
    edtUser->setFocus();
}

// Shows the error and moves the error sign just left of the right-aligned text, then puts focus on
// the field the error is about.
void TFrmLock::ShowError(const QString& text, QLineEdit* focus) {
    ShowErrorLine(text);
    // The line is right-aligned: the sign goes just before the text.
    const int textWidth = lblError->fontMetrics().horizontalAdvance(text);
    const int right = lblError->x() + lblError->width();
    // For a line at x 140 that is 278 wide, 100 pixels of text put the sign at 418 - 100 - 22 =
    // 296; text wider than 256 pixels pins it at 140.
    imgErrorLogo->move(std::max(kEditLeft, right - textWidth - 22), imgErrorLogo->y());
    focus->setFocus();
}

void TFrmLock::ShowCredentialStep() {
    lblRecover->hide();
    edtRecover->hide();
    for (QWidget* control :
         std::initializer_list<QWidget*>{lblUserId, edtUser, lblPassword, edtPassword, lblConfirm, edtConfirm}) {
        control->show();
    }
    edtUser->setFocus();
}

void TFrmLock::ShowRecoveryStep() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{lblUserId, edtUser, lblPassword, edtPassword, lblConfirm, edtConfirm}) {
        control->hide();
    }
    // The recovery label takes the user ID label's place; its edit starts 20 pixels further right
    // and is 20 narrower, from x 160 to the same right edge at 440.
    lblRecover->move(lblUserId->pos());
    edtRecover->setGeometry(edtUser->x() + kRecoverShift, edtUser->y(), edtUser->width() - kRecoverShift,
                            edtUser->height());
    lblRecover->show();
    edtRecover->show();
    edtRecover->setFocus();
}

// The name is a fresh GUID text with ".cv" added, placed in the settings' data location after a
// trailing separator has been ensured.
void TFrmLock::NameNewStorage() {
    newStorageName_ = NewGuidText() + ".cv";
    std::string location = Settings(CurrentSettings()).DataLocation;
    AddTrailingSeparator(location);
    newStoragePath_ = location + newStorageName_;
}

// Each Next checks the credentials first. With recovery on, the first accepted press only shows
// the key step and names a storage, and a later press also checks the key. The job is built only
// after both checks pass, or with the credential check alone when recovery is off.
void TFrmLock::btnNextClick() {
    std::string userId = Utf8(edtUser);
    std::string password = Utf8(edtPassword);
    std::string confirm = Utf8(edtConfirm);
    std::string recoveryKey;
    // Copies of the credentials do not outlive the click.
    const ScopedWipe wipe{&userId, &password, &confirm, &recoveryKey};

    const CredentialProblem problem = CheckProtectCredentials(userId, password, confirm);
    if (!problem.Ok()) {
        // Any problem that names neither the password nor the confirm field sends focus to the
        // user ID edit.
        QLineEdit* field = problem.Field == CredentialField::Password  ? edtPassword
                           : problem.Field == CredentialField::Confirm ? edtConfirm
                                                                       : edtUser;
        ShowError(QString::fromStdString(problem.Message), field);
        return;
    }
    if (CurrentSettings().PasswordRecovery) {
        btnBack->show();
        // This is called on every such press; on a later press the credential rows are already
        // hidden and the key edit takes focus again.
        ShowRecoveryStep();
        if (!recoveryStepShown_) {
            recoveryStepShown_ = true;
            NameNewStorage();
            return;
        }
        // recoveryKey is read only here, so with recovery off it stays empty when the job is
        // built.
        recoveryKey = Utf8(edtRecover);
        const CredentialProblem keyProblem = CheckRecoveryKey(recoveryKey);
        if (!keyProblem.Ok()) {
            ShowError(QString::fromStdString(keyProblem.Message), edtRecover);
            return;
        }
    }

    OperationRequest request{std::in_place_type<ProtectJob>};
    ProtectJob& job = std::get<ProtectJob>(request);
    if (!MakePasswordProtectJob(folder_, CurrentSettings(), userId, password, recoveryKey, job)) {
        // On failure the credentials already copied into the request are wiped, and focus goes to
        // the edit of the step that is showing.
        WipeCredentials(request);
        ShowError(QStringLiteral("Storage Creation failed!"), recoveryStepShown_ ? edtRecover : edtUser);
        return;
    }
    // The name and path the job holds replace the ones NameNewStorage made.
    newStorageName_ = job.StorageFileName;
    newStoragePath_ = job.StoragePath;
    // Opened for a folder named on the command line, the program ends with
    // this window: the start-up has nothing left to do once it is closed.
    RunInProgressWindow(this, request);
}

void TFrmLock::btnBackClick() {
    // All four edits are emptied, so no typed credential or key stays behind the hidden rows.
    for (QLineEdit* edit : {edtUser, edtPassword, edtConfirm, edtRecover}) {
        edit->clear();
    }
    ShowCredentialStep();
    // Reset so that the next accepted Next shows the key step afresh and names a new storage.
    recoveryStepShown_ = false;
    // The first step has nothing to go back to.
    btnBack->hide();
}

void TFrmLock::btnCancelClick() {
    LeaveByCancel();
}

void TFrmLock::edtPasswordChange() {
    HideErrorLine();
}

void TFrmLock::edtConfirmChange() {
    HideErrorLine();
}

} // namespace corvane
