/*
 * Drives the five-page settings console. ConnectHandlers ties the controls to MarkPageChanged,
 * which puts a "*" on the shown tab's caption, enables Done and counts the page in
 * ChangedPageCount. ClearPageChanged undoes the mark and disables Done once the count reaches
 * zero. FormShow and FormActivate refill every control from freshly read settings through
 * LoadControls; skipNextActivation_ makes the activation right after a show, a message box or a
 * folder dialog keep what is on screen. Done runs only the Apply step of the shown page, which
 * writes through UpdateSettings and clears the mark only after a successful write.
 */
#include "access/FrmSettingConsole.h"

#include "store/AppSettings.h"
#include "store/ConsoleAccess.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"
#include "system/Path.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/PasswordField.h"
#include "ui/Text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <array>

namespace corvane {
namespace {

const QString kCaption = QStringLiteral("Corvane");
const QString kMark = QStringLiteral("*");

// TrimText's result is copied into an owned string, so the caller does not depend on the temporary
// QString text.
std::string Trimmed(const QLineEdit* edit) {
    return std::string(TrimText(edit->text().toStdString()));
}

} // namespace

// A function-local static that starts at 0 and is shared by every console window in the process.
std::int32_t& ChangedPageCount() {
    static std::int32_t count = 0;
    return count;
}

void TFrmSettingConsole::ConnectHandlers() {
    // Used by controls whose only effect before Done is marking the page.
    const auto mark = [this] { MarkPageChanged(); };
    for (QCheckBox* box : {cbAppCtrl, cbAppAlt, cbDropControl, cbDropAlt}) {
        connect(box, &QCheckBox::toggled, this, mark);
    }
    // Recovery and smart protection exclude each other: checking one unchecks the other, and that
    // toggle only marks again a page already marked.
    connect(cbPasswordRecovery, &QCheckBox::toggled, this, [this] {
        MarkPageChanged();
        cbPasswordRecoveryClick();
    });
    connect(cbSmart, &QCheckBox::toggled, this, [this] {
        MarkPageChanged();
        cbSmartClick();
    });
    connect(cbStealth, &QCheckBox::toggled, this, &TFrmSettingConsole::cbStealthChange);
    connect(cbAppKey, &QComboBox::currentIndexChanged, this, mark);
    connect(cbDropKey, &QComboBox::currentIndexChanged, this, mark);
    connect(edtLocation, &QLineEdit::textChanged, this, mark);
    connect(edtTime, &QLineEdit::textChanged, this, mark);
    connect(edtTime, &QLineEdit::editingFinished, this, &TFrmSettingConsole::edtTimeEditingDone);
    // Unchecking the previous radio button also emits toggled, so only the checked edge marks the
    // page and sets PendingAfterProtect to that button's index 0, 1 or 2.
    const std::array<QRadioButton*, 3> choices = {rdRemoveOne, rdRemoveTwo, rdRemoveThree};
    for (std::size_t i = 0; i < choices.size(); ++i) {
        connect(choices[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked) {
                MarkPageChanged();
                PendingAfterProtect = static_cast<std::int32_t>(i);
            }
        });
    }
    // The path checkbox changes only what is displayed, so it does not mark the page.
    connect(cbPath, &QCheckBox::toggled, this, &TFrmSettingConsole::cbPathClick);
    connect(rdAdmin, &QRadioButton::clicked, this, &TFrmSettingConsole::rdAdminClick);
    connect(rdDataManager, &QRadioButton::clicked, this, &TFrmSettingConsole::rdDataManagerClick);
    // The page's state follows all three fields, so that typing the new
    // password again after a refusal makes it ready once more.
    for (QLineEdit* edit : {edtCurrentPassword, edtNewPassword, edtConfirmPassword}) {
        connect(edit, &QLineEdit::textChanged, this, &TFrmSettingConsole::edtCurrentPasswordChange);
    }
    connect(btnSelect, &QPushButton::clicked, this, &TFrmSettingConsole::btnSelectClick);
    connect(btnDone, &QPushButton::clicked, this, &TFrmSettingConsole::btnDoneClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmSettingConsole::btnCancelClick);
}

// The mark goes on the tab shown, not on the page of the control that changed. A caption that
// already starts with "*" returns early, so each page is counted once; with two pages marked the
// count is 2.
void TFrmSettingConsole::MarkPageChanged() {
    const int page = pgSettings->currentIndex();
    const QString caption = pgSettings->tabText(page);
    if (caption.startsWith(kMark)) {
        return;
    }
    pgSettings->setTabText(page, kMark + caption);
    btnDone->setEnabled(true);
    ++ChangedPageCount();
}

void TFrmSettingConsole::ClearPageChanged() {
    const int page = pgSettings->currentIndex();
    const QString caption = pgSettings->tabText(page);
    // An unmarked page returns before the decrement, so each decrement matches one earlier
    // increment.
    if (!caption.startsWith(kMark)) {
        return;
    }
    pgSettings->setTabText(page, caption.mid(1));
    // Done is disabled only when no marked page is left; clearing one of two marks leaves Done
    // enabled.
    if (--ChangedPageCount() == 0) {
        btnDone->setEnabled(false);
    }
}

void TFrmSettingConsole::FormShow() {
    TTBaseForm::FormShow();
    pgSettings->setCurrentWidget(tbGeneral);
    // Loaded here too: without a window manager the window may never be
    // activated.
    LoadControls();
    // The activation that follows the show would reload the controls that were just loaded.
    skipNextActivation_ = true;
    cbPasswordRecovery->setFocus();
}

void TFrmSettingConsole::FormActivate() {
    TTBaseForm::FormActivate();
    if (skipNextActivation_) {
        skipNextActivation_ = false;
        return;
    }
    // Any other activation reloads the controls and discards edits that were not applied.
    LoadControls();
}

void TFrmSettingConsole::LoadControls() {
    SetBulletMask(edtCurrentPassword);
    SetBulletMask(edtNewPassword);
    SetBulletMask(edtConfirmPassword);
    // The settings as stored now: another process may have changed them since
    // this one read them. Unreadable, the record in memory is shown.
    (void)RefreshCurrentSettings();
    const TAppSettings& settings = CurrentSettings();
    // Setting a checkbox fires its toggled handler. With both stored true, checking smart unchecks
    // recovery, so only smart is shown checked.
    cbPasswordRecovery->setChecked(settings.PasswordRecovery);
    cbSmart->setChecked(settings.SmartProtection);
    cbStealth->setChecked(settings.StealthMode);
    gpStealth->setEnabled(!settings.StealthMode);

    cbAppCtrl->setChecked(settings.AppHotKeyCtrl);
    cbAppAlt->setChecked(settings.AppHotKeyAlt);
    // A stored name missing from the list gives findText -1, which leaves the combo with no
    // selection.
    cbAppKey->setCurrentIndex(cbAppKey->findText(FromUtf8(settings.AppHotKeyName.Get())));
    cbDropControl->setChecked(settings.DropHotKeyCtrl);
    cbDropAlt->setChecked(settings.DropHotKeyAlt);
    cbDropKey->setCurrentIndex(cbDropKey->findText(FromUtf8(settings.DropHotKeyName.Get())));

    edtTime->setText(QString::number(settings.DropZoneTimeout));
    ShowLocationName();

    PendingAfterProtect = settings.AfterProtectAction;
    QRadioButton* choice = PendingAfterProtect == 0   ? rdRemoveOne
                           : PendingAfterProtect == 1 ? rdRemoveTwo
                           : PendingAfterProtect == 2 ? rdRemoveThree
                                                      : nullptr;
    if (choice != nullptr) {
        choice->setChecked(true);
    } else {
        // None of the three: a button group only lets go of its choice when
        // it is not exclusive for a moment.
        QButtonGroup* group = rdRemoveOne->group();
        // Unchecking does not emit a checked edge, so the radio handlers do not change
        // PendingAfterProtect here.
        group->setExclusive(false);
        for (QRadioButton* button : {rdRemoveOne, rdRemoveTwo, rdRemoveThree}) {
            button->setChecked(false);
        }
        group->setExclusive(true);
        // The stored value outside 0 to 2 stays the pending choice, so ApplyManage writes it back
        // unchanged.
        PendingAfterProtect = settings.AfterProtectAction;
    }
    // Every mark made while filling landed on the shown tab, so one clear undoes it.
    ClearPageChanged();
}

void TFrmSettingConsole::ShowLocationName() {
    const std::string stored = CurrentSettings().DataLocation.Get();
    // Checked, the box shows the whole stored path; unchecked, it shows only the folder name of
    // the trimmed path.
    edtFolderName->setText(cbPath->isChecked() ? FromUtf8(stored)
                                               : FromUtf8(GetFolderName(std::string(TrimText(stored)))));
}

QMessageBox::StandardButton TFrmSettingConsole::Tell(const QString& text, const QString& caption, MessageIcon icon) {
    // Set before the modal box opens, so the activation when it closes does not reload the
    // controls.
    skipNextActivation_ = true;
    return ShowMessageBox(this, text, caption, icon);
}

void TFrmSettingConsole::TellSaveFailed() {
    Tell(QStringLiteral("The settings could not be saved; nothing was changed"), kCaption, MessageIcon::Error);
}

void TFrmSettingConsole::cbPasswordRecoveryClick() {
    if (cbPasswordRecovery->isChecked() && cbSmart->isChecked()) {
        cbSmart->setChecked(false);
    }
}

void TFrmSettingConsole::cbSmartClick() {
    if (cbSmart->isChecked() && cbPasswordRecovery->isChecked()) {
        cbPasswordRecovery->setChecked(false);
    }
}

void TFrmSettingConsole::cbStealthChange() {
    MarkPageChanged();
    // The hotkeys can be edited only while stealth is off in the window.
    gpStealth->setEnabled(!cbStealth->isChecked());
}

void TFrmSettingConsole::edtTimeEditingDone() {
    // Leaving the field, pressing Enter in it and the message box taking the
    // focus each end the editing: one refusal answers them all.
    if (timeRefusedNow_) {
        // Example: Enter gives one editingFinished, and the box taking focus gives a second one
        // that returns here without a second message.
        return;
    }
    const std::string text = Trimmed(edtTime);
    // An empty field draws no complaint here; the check in ApplyStealth covers it when Done is
    // pressed.
    if (text.empty()) {
        return;
    }
    int seconds = 0;
    // Only the fault matters here; the parsed seconds are not used.
    if (CheckDropZoneTimeout(text, seconds).Fault != TimeoutFault::None) {
        // The value stays for the user to correct; nothing is saved until
        // Done is pressed with a valid one.
        timeRefusedNow_ = true;
        Tell(QStringLiteral("Duration of Seconds ranges from 5 to 60"), kCaption, MessageIcon::Information);
        // The Enter that ended the editing goes on to the default button
        // once this returns; the refusal covers it too, and no later press.
        QTimer::singleShot(0, this, [this] { timeRefusedNow_ = false; });
    }
}

void TFrmSettingConsole::cbPathClick() {
    ShowLocationName();
}

// Only the group title changes; the role is read from rdDataManager when the password is changed.
void TFrmSettingConsole::rdAdminClick() {
    gpCredentials->setTitle(QStringLiteral("Administrator"));
    edtCurrentPassword->setFocus();
}

void TFrmSettingConsole::rdDataManagerClick() {
    gpCredentials->setTitle(QStringLiteral("Data Manager"));
    edtCurrentPassword->setFocus();
}

// An empty current password disables Done and removes the mark; any text enables Done and marks
// the page.
void TFrmSettingConsole::edtCurrentPasswordChange() {
    // Nothing can change without the current password.
    if (edtCurrentPassword->text().isEmpty()) {
        btnDone->setEnabled(false);
        ClearPageChanged();
    } else {
        btnDone->setEnabled(true);
        MarkPageChanged();
    }
}

void TFrmSettingConsole::btnSelectClick() {
    // The browser reopens after each folder that cannot be written to; an empty or cancelled
    // choice ends the loop with a message.
    for (;;) {
        // Set on every pass because the folder dialog also hands activation back to the console.
        skipNextActivation_ = true;
        const std::string path = BrowseForFolder(this, QStringLiteral("Select Location"), true);
        if (TrimText(path).empty()) {
            Tell(QStringLiteral("Oops! Please select a folder"), kCaption, MessageIcon::Error);
            return;
        }
        if (HasAccess(path, Access::Write)) {
            edtLocation->setText(FromUtf8(path));
            MarkPageChanged();
            return;
        }
        Tell(QStringLiteral("Sorry! You cannot write to this location\rCurrent User don't have permission for "
                            "specified location/folder"),
             QStringLiteral("Database Location"), MessageIcon::Information);
    }
}

void TFrmSettingConsole::btnDoneClick() {
    // A shown widget that matches none of the five pages does nothing.
    QWidget* page = pgSettings->currentWidget();
    if (page == tbGeneral) {
        ApplyGeneral();
    } else if (page == tbStealth) {
        ApplyStealth();
    } else if (page == tbCredentials) {
        ChangeConsolePassword();
        // A refusal keeps what it did not empty, the page stays ready for
        // another try while the current password is there.
        edtCurrentPasswordChange();
    } else if (page == tbLocation) {
        ApplyLocation();
    } else if (page == tbManage) {
        ApplyManage();
    }
}

void TFrmSettingConsole::ApplyGeneral() {
    const bool recovery = cbPasswordRecovery->isChecked();
    const bool smart = cbSmart->isChecked();
    // The lambda returns true to ask for the write; anything other than Written is reported as a
    // failed save.
    const SettingsUpdate update = UpdateSettings([&](TAppSettings& record) {
        record.PasswordRecovery = recovery;
        record.SmartProtection = smart;
        return true;
    });
    if (update != SettingsUpdate::Written) {
        TellSaveFailed();
        return;
    }
    ClearPageChanged();
}

void TFrmSettingConsole::ApplyStealth() {
    // Everything is checked before anything changes: a refused page leaves
    // the settings exactly as they were.
    const QString appKey = cbAppKey->currentText();
    const QString dropKey = cbDropKey->currentText();
    // Compared before anything is written, so a refused page leaves the stored settings unchanged.
    if (dropKey == appKey) {
        Tell(QStringLiteral("Application and Drop Box Key cannot be same"), kCaption, MessageIcon::Error);
        return;
    }
    int seconds = 0;
    if (const TimeoutCheck problem = CheckDropZoneTimeout(edtTime->text().toStdString(), seconds);
        problem.Fault != TimeoutFault::None) {
        // Enter in the time field triggers both the field's refusal and this Done press; the flag
        // keeps it to one box.
        if (timeRefusedNow_) {
            return; // already said for this very press
        }
        // An out-of-range value gets the Information icon; any other fault gets the Error icon.
        const bool outOfRange = problem.Fault == TimeoutFault::OutOfRange;
        Tell(FromUtf8(problem.Message), kCaption, outOfRange ? MessageIcon::Information : MessageIcon::Error);
        return;
    }
    const bool stealth = cbStealth->isChecked();
    // A hotkey with neither Control nor Alt is not taken, and its stored combination is left as it
    // was.
    const bool takeApp = cbAppCtrl->isChecked() || cbAppAlt->isChecked();
    if (!takeApp) {
        Tell(QStringLiteral("Atleast Control or Alt Must be Selected"), kCaption, MessageIcon::Information);
    }
    const bool takeDrop = cbDropControl->isChecked() || cbDropAlt->isChecked();
    if (!takeDrop) {
        Tell(QStringLiteral("Atleast Control or Alt Must be Selected"), kCaption, MessageIcon::Information);
    }
    const std::string appName = appKey.toStdString();
    const std::string dropName = dropKey.toStdString();
    // Key names are checked only for hotkeys that are taken.
    if ((takeApp && !IsHotKeyName(appName)) || (takeDrop && !IsHotKeyName(dropName))) {
        Tell(QStringLiteral("Please select a key for the hotkey"), kCaption, MessageIcon::Error);
        return;
    }
    bool sameKey = false;
    const SettingsUpdate update = UpdateSettings([&](TAppSettings& record) {
        record.StealthMode = stealth;
        if (takeApp) {
            record.AppHotKeyCtrl = cbAppCtrl->isChecked();
            record.AppHotKeyAlt = cbAppAlt->isChecked();
            record.AppHotKeyName.Set(appName);
        }
        if (takeDrop) {
            record.DropHotKeyCtrl = cbDropControl->isChecked();
            record.DropHotKeyAlt = cbDropAlt->isChecked();
            record.DropHotKeyName.Set(dropName);
        }
        // A hotkey left as stored may now share its key with the other.
        sameKey = record.AppHotKeyName.Get() == record.DropHotKeyName.Get();
        record.DropZoneTimeout = seconds;
        return !sameKey;
    });
    if (update == SettingsUpdate::Refused) {
        Tell(QStringLiteral("Application and Drop Box Key cannot be same"), kCaption, MessageIcon::Error);
        return;
    }
    if (update == SettingsUpdate::Failed) {
        TellSaveFailed();
        return;
    }
    // The entry starts the same program that corvane-cli registers.
    const std::string entryProblem = SwitchShellEntryForStealth(stealth, DesktopProgramPath());
    ApplyHotKeys(stealth);
    ClearPageChanged();
    if (!entryProblem.empty()) {
        Tell(FromUtf8(entryProblem), kCaption, MessageIcon::Error);
    }
}

void TFrmSettingConsole::ApplyHotKeys(bool enabled) {
    emit StealthApplied(enabled);
}

void TFrmSettingConsole::ChangeConsolePassword() {
    const ConsoleRole role = rdDataManager->isChecked() ? ConsoleRole::DataManager : ConsoleRole::Administrator;
    std::string current = edtCurrentPassword->text().toStdString();
    std::string fresh = edtNewPassword->text().toStdString();
    std::string confirm = edtConfirmPassword->text().toStdString();
    // All three copies are wiped after the call, whatever its result.
    const AccessResult result = corvane::ChangeConsolePassword(role, current, fresh, confirm);
    SecureZero(current.data(), current.size());
    SecureZero(fresh.data(), fresh.size());
    SecureZero(confirm.data(), confirm.size());
    const QString message = FromUtf8(result.Message);
    if (result.Ok) {
        // Clearing the fields fires edtCurrentPasswordChange, which disables Done and removes the
        // page's mark.
        edtCurrentPassword->clear();
        edtNewPassword->clear();
        edtConfirmPassword->clear();
        btnDone->setEnabled(false);
        Tell(message, kCaption, MessageIcon::Information);
        return;
    }
    if (result.Reason == AccessRefusal::WrongPassword) {
        // Only the current password is emptied; the new and confirmed passwords stay.
        edtCurrentPassword->clear();
        Tell(message, kCaption, MessageIcon::Error);
        edtCurrentPassword->setFocus();
        return;
    }
    if (result.Reason == AccessRefusal::Unacceptable) {
        // The current password is kept; only the two new-password fields are emptied for retyping.
        Tell(message, kCaption, MessageIcon::Error);
        edtConfirmPassword->clear();
        edtNewPassword->clear();
        edtNewPassword->setFocus();
        return;
    }
    // The file could not be written: what was typed stays for another try.
    Tell(message, kCaption, MessageIcon::Error);
}

void TFrmSettingConsole::ApplyLocation() {
    const std::string location = Trimmed(edtLocation);
    // Checked on the trimmed text; an empty location is reported under the general caption.
    if (const std::string problem = CheckDataLocation(location); !problem.empty()) {
        Tell(FromUtf8(problem), location.empty() ? kCaption : QStringLiteral("Database Location"), MessageIcon::Error);
        return;
    }
    const SettingsUpdate update = UpdateSettings([&](TAppSettings& record) {
        record.DataLocation.Set(location);
        return true;
    });
    if (update != SettingsUpdate::Written) {
        TellSaveFailed();
        return;
    }
    // The saved location is shown in the name box in the form the path checkbox selects.
    ShowLocationName();
    ClearPageChanged();
}

void TFrmSettingConsole::ApplyManage() {
    // May hold a value outside 0 to 2 when one was loaded so, and it is written back as it is.
    const std::int32_t choice = PendingAfterProtect;
    const SettingsUpdate update = UpdateSettings([&](TAppSettings& record) {
        record.AfterProtectAction = choice;
        return true;
    });
    if (update != SettingsUpdate::Written) {
        TellSaveFailed();
        return;
    }
    ClearPageChanged();
}

void TFrmSettingConsole::btnCancelClick() {
    LeaveByCancel();
}

} // namespace corvane
