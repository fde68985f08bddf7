/*
 * Shows the chosen record's folder name and lets a user who types its recovery key see the stored
 * user ID and password. Recover passes the key and the record's storage path to RecoverCredentials
 * and wipes its own copy of the key. It then branches on the returned problem text: one text gets
 * a critical box, any other non-empty text goes to the error line, and an empty one leads to a
 * confirmation. Only an Ok answer fills the two read-only fields. Back and Cancel leave through
 * the base form.
 */
#include "access/FrmForget.h"

#include "storage/OperationChecks.h"
#include "store/ConfigDatabase.h"
#include "ui/Artwork.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {
namespace {

// Shared by the confirmation box and the box that reports its cancellation.
const QString kConfirmCaption = QStringLiteral("Recovery Confidential Information");

} // namespace

TFrmForget::TFrmForget(QWidget* owner, const ChosenRecord& chosen)
    : TTBaseForm(owner, WindowKind::TFrmForget), chosen_(chosen) {
    setObjectName(QStringLiteral("FrmForget"));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Forget Password Module"));

    lblRecover = new QLabel(QStringLiteral("Recover Folder - "), this);
    lblRecover->setObjectName(QStringLiteral("lblRecover"));
    lblRecover->setGeometry(26, 152, 130, 20);
    lblFolderName = new QLabel(this);
    lblFolderName->setObjectName(QStringLiteral("lblFolderName"));
    lblFolderName->setFont(UiFont(12, QFont::DemiBold));
    lblFolderName->setGeometry(156, 152, 320, 20);

    // The label and edit pointers are taken by reference, so each call fills the members named in
    // it; the label sits 2 pixels lower than its 28-pixel field.
    auto addField = [this](const char* labelName, const QString& caption, const char* editName, int top, QLabel*& label,
                           QLineEdit*& edit) {
        label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setGeometry(40, top + 2, 110, 24);
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setGeometry(150, top, 300, 28);
        NameByLabel(edit, label);
    };
    addField("lblRecovery", QStringLiteral("Recovery Key"), "edtRecovery", 184, lblRecovery, edtRecovery);
    // Placed in the gap between the recovery field, which ends at 212, and the user field at 244.
    AddErrorLine(150, 216, 300);
    addField("lblUser", QStringLiteral("User ID"), "edtUser", 244, lblUser, edtUser);
    addField("lblPassword", QStringLiteral("Password"), "edtPassword", 282, lblPassword, edtPassword);
    // These two fields only ever show recovered values.
    edtUser->setReadOnly(true);
    edtPassword->setReadOnly(true);

    // The Recover button is returned, and Back and Cancel are filled through the two reference
    // arguments.
    btnRecover = AddStepButtons(QStringLiteral("btnRecover"), QStringLiteral("Recover"), btnBack, btnCancel);

    ChainTabOrder({edtRecovery, edtUser, edtPassword, btnBack, btnRecover, btnCancel});

    connect(edtRecovery, &QLineEdit::textChanged, this, &TFrmForget::edtRecoveryChange);
    connect(btnRecover, &QPushButton::clicked, this, &TFrmForget::btnRecoverClick);
    connect(btnBack, &QPushButton::clicked, this, &TFrmForget::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmForget::btnCancelClick);
}

void TFrmForget::FormShow() {
    TTBaseForm::FormShow();
    // A name too long for its place is shortened in the middle; the tooltip
    // and the accessible name keep it whole.
    const QString name = FromUtf8(chosen_.Record.FolderName.Get());
    // Elided to the label's 320-pixel width, keeping the start and end of the name.
    lblFolderName->setText(lblFolderName->fontMetrics().elidedText(name, Qt::ElideMiddle, lblFolderName->width()));
    lblFolderName->setToolTip(name);
    lblFolderName->setAccessibleName(name);
    edtRecovery->setFocus();
}

// Also runs when Recover clears the field after a success, so no stale error stays next to the
// shown credentials.
void TFrmForget::edtRecoveryChange() {
    HideErrorLine();
}

void TFrmForget::btnRecoverClick() {
    RecoveredCredentials credentials;
    std::string typed = edtRecovery->text().toStdString();
    const std::string problem = RecoverCredentials(chosen_.Record.StoragePath.Get(), typed, credentials);
    // The key bytes in this string are wiped right after the call, whatever the result.
    SecureZero(typed.data(), typed.size());
    // Only this exact text gets a modal critical box; the typed key stays in the field.
    if (problem == "Invalid Storage Found") {
        ShowMessageBox(this, FromUtf8(problem), QStringLiteral("Critical Error"), MessageIcon::Error);
        return;
    }
    // Any other problem goes to the inline error line, and focus returns to the key field for
    // another try.
    if (!problem.empty()) {
        ShowErrorLine(FromUtf8(problem));
        edtRecovery->setFocus();
        return;
    }
    const QMessageBox::StandardButton answer =
        ShowMessageBox(this, QStringLiteral("Are You Sure To Display Confidential Information in Clear Text"),
                       kConfirmCaption, MessageIcon::Information, QMessageBox::Ok | QMessageBox::Cancel);
    // Any answer other than Ok is reported as a cancellation and leaves the window as Back would.
    if (answer != QMessageBox::Ok) {
        ShowMessageBox(this, QStringLiteral("You have Cancelled the Operation! Thank You"), kConfirmCaption,
                       MessageIcon::Information);
        btnBackClick();
        return;
    }
    // Clearing the key first also fires edtRecoveryChange, which hides any error line still shown.
    edtRecovery->clear();
    edtUser->setText(FromUtf8(credentials.UserId));
    edtPassword->setText(FromUtf8(credentials.Password));
}

void TFrmForget::btnBackClick() {
    LeaveByBack();
}

void TFrmForget::btnCancelClick() {
    LeaveByCancel();
}

} // namespace corvane
