#pragma once

#include "storage/EngineJobs.h"
#include "ui/BaseForm.h"

#include <QRect>
#include <QString>
#include <memory>
#include <string>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace corvane {

// What the unprotect, export and import windows share: their rows, in one
// look, and the end of their run.

// A field's caption at left, top.
QLabel* AddFieldLabel(QWidget* window, const QString& name, const QString& caption, int left, int top);

// An edit at place; a password edit masks with a bullet and takes at most 25
// characters, as every password field does.
QLineEdit* AddEdit(QWidget* window, const QString& name, const QRect& place, bool password = false);

// The user-ID row at editTop and the password row spacing below it, as the
// unprotect, export and import windows have them; each edit is named by its
// label.
void AddCredentialRows(TTBaseForm* window, int editTop, int spacing, QLabel*& lblUserId, QLineEdit*& edtUser,
                       QLabel*& lblPassword, QLineEdit*& edtPassword);

// The green bold "... Folder - " caption and the folder's name after it.
QLabel* AddFolderCaption(QWidget* window, const QString& caption, int left, int top);
QLabel* AddFolderName(QWidget* window, const QLabel* caption, int width);
// Shows name in the folder-name label; a name too long for it ends in "...",
// and its tooltip and accessible name keep it whole.
void ShowFolderName(QLabel* label, const std::string& name);

// The flat "..." button that opens a chooser; its accessible name says what
// it chooses, which its caption cannot.
QPushButton* AddBrowseButton(QWidget* window, const QRect& place, const QString& accessibleName);

// The "Restore To" row of the unprotect wizards at top: its caption, a
// read-only field with the folder the restore goes into, and the browse
// button that changes it. Returns the field.
QLineEdit* AddDestinationRow(TTBaseForm* window, int top, QLabel*& caption, QPushButton*& browse);
// Shows the destination the next unprotect would use in field.
void ShowDestination(QLineEdit* field);

// Asks for a destination folder titled title: the folder chosen, or empty when
// the choice was cancelled or is a folder the user cannot write to (which is
// said in a message box).
[[nodiscard]] std::string BrowseForWritableFolder(QWidget* owner, const QString& title);

// Whether an unprotect may restore into destination (CheckRestoreDestination);
// a refusal is said in a message box.
[[nodiscard]] bool RestoreDestinationAllowed(QWidget* owner, const std::string& destination);

// The decorations: a light panel behind the fields and the small mark beside
// the buttons.
QLabel* AddLogoBase(QWidget* window, const QRect& place);
QLabel* AddLogoBottom(QWidget* window);

// Overwrites and empties the user ID, password and recovery key of a job, once
// the engine or the window holds its own copy.
void WipeCredentials(ProtectJob& job);
void WipeCredentials(UnprotectJob& job);
void WipeCredentials(OperationRequest& request);

// Runs request in the progress window, owned by wizard at its place, and then
// closes wizard, which passes on how the progress window was left. The
// credentials in request are wiped as soon as the window holds its copy.
// folderName: the name of the folder an unprotect restores.
void RunInProgressWindow(TTBaseForm* wizard, OperationRequest& request, const std::string& folderName = {});

class TDeviceNotifier;

// What the four smart-key windows share: the list of drives that can serve as
// the key, rebuilt on every device change while the window is shown, the
// warning under it, the folder caption, Back and Cancel, and the steps that
// pick a drive and check it against a container's header.
class TSmartKeyWizard : public TTBaseForm {
    Q_OBJECT

public:
    ~TSmartKeyWizard() override;

    QTreeWidget* lvDatabase = nullptr;
    QLabel* lblListCaption = nullptr;
    QLabel* lblError1 = nullptr;
    QLabel* imgWarning = nullptr;
    QLabel* lblFolder = nullptr;
    QLabel* lblFolderName = nullptr;
    QLabel* lblLoginConsole = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QLabel* imgLogoBase = nullptr;
    QLabel* imgLogoBottom = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;

    // Empties the list and fills it with the smart-key drives there are now.
    void RebuildDriveList();

protected:
    // The title, the green folder caption at folderTop and the list with its
    // caption from listTop on, listHeight high, the warning below it.
    TSmartKeyWizard(QWidget* owner, WindowKind kind, const QString& title, const QString& folderCaption, int folderTop,
                    int listTop, int listHeight);
    // Back, the action button (the default button) and Cancel along the
    // bottom, in this tab order after the list; gives the action button.
    QPushButton* AddBottomButtons(const QString& actionName, const QString& actionCaption);

    void FormShow() override;
    void FormClose() override;

    // The identity of the drive picked in the list, or empty when the action
    // stops (after its message, if any).
    [[nodiscard]] std::string PickTheKey();
    // Whether the container at path was made with identity; shows what the
    // user must learn when not. importFile: the file of an import, whose
    // unreadable header is reported.
    [[nodiscard]] bool CheckTheKey(const std::string& path, const std::string& identity, bool importFile);

private:
    void StopListening();

    std::unique_ptr<TDeviceNotifier> notifier_;
};

} // namespace corvane
