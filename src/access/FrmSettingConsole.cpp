#include "access/FrmSettingConsole.h"

#include "access/PasswordField.h"
#include "shell/Artwork.h"
#include "shell/Dialogs.h"
#include "shell/FrmMain.h"
#include "shell/HotKey.h"
#include "shell/SharedValues.h"
#include "store/AppSettings.h"
#include "store/ConsoleAccess.h"
#include "store/ProgramPaths.h"
#include "store/Trim.h"
#include "system/SystemFolders.h"
#include "system/Utilities.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <array>

namespace corvane {
namespace {

const QString kCaption = QStringLiteral("Corvane");
const QString kMark = QStringLiteral("*");

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Trimmed(const QLineEdit* edit) {
    return std::string(TrimText(edit->text().toStdString()));
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    return label;
}

QLabel* AddNote(QWidget* parent, const char* name, const QString& text, const QRect& place, const char* colour) {
    QLabel* note = AddLabel(parent, name, text, place);
    note->setFont(UiFont(11, QFont::DemiBold));
    note->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return note;
}

template <typename Control> Control* Add(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* control = new Control(text, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    return control;
}

QComboBox* AddKeyList(QWidget* parent, const char* name, const QRect& place) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(place);
    list->setEditable(false);
    for (std::string_view key : HotKeyNames()) {
        list->addItem(FromUtf8(key));
    }
    return list;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, const QRect& place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    return edit;
}

// The hotkey components of the program's main window; none without one.
TFrmMain* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<TFrmMain*>(widget)) {
            return main;
        }
    }
    return nullptr;
}

} // namespace

std::int32_t& ChangedPageCount() {
    static std::int32_t count = 0;
    return count;
}

TFrmSettingConsole::TFrmSettingConsole(QWidget* owner) : TTBaseForm(owner, WindowKind::TFrmSettingConsole) {
    setObjectName(QStringLiteral("FrmSettingConsole"));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Administrative Management Console"));
    lblLoginConsole->setFont(UiFont(20, QFont::DemiBold));
    lblLoginConsole->adjustSize();

    pgSettings = new QTabWidget(this);
    pgSettings->setObjectName(QStringLiteral("pgSettings"));
    pgSettings->setGeometry(16, 146, 568, 200);
    pgSettings->setFont(UiFont(12));
    BuildGeneralPage();
    BuildStealthPage();
    BuildCredentialsPage();
    BuildLocationPage();
    BuildManagePage();

    btnCancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), 392, true);
    btnDone = AddButton(QStringLiteral("btnDone"), QStringLiteral("Done"), 488);
    btnDone->setDefault(true);
    btnDone->setEnabled(false);
    SetEscapeButton(btnCancel);

    ConnectHandlers();
}

void TFrmSettingConsole::BuildGeneralPage() {
    tbGeneral = new QWidget;
    tbGeneral->setObjectName(QStringLiteral("tbGeneral"));
    cbPasswordRecovery =
        Add<QCheckBox>(tbGeneral, "cbPasswordRecovery", QStringLiteral("Enable Password Recovery (Recomended)"),
                       QRect(20, 24, 400, 24));
    cbSmart = Add<QCheckBox>(tbGeneral, "cbSmart", QStringLiteral("Enable Smart Protection"), QRect(20, 64, 220, 24));
    lblSmartNote = AddNote(tbGeneral, "lblSmartNote", QStringLiteral("Note : Cannot be recovered if smart key is lost"),
                           QRect(240, 66, 310, 20), "#c62828");
    pgSettings->addTab(tbGeneral, QStringLiteral("General"));
}

void TFrmSettingConsole::BuildStealthPage() {
    tbStealth = new QWidget;
    tbStealth->setObjectName(QStringLiteral("tbStealth"));
    cbStealth = Add<QCheckBox>(tbStealth, "cbStealth", QStringLiteral("Enable Stealth"), QRect(16, 6, 200, 22));
    gpStealth = new QGroupBox(tbStealth);
    gpStealth->setObjectName(QStringLiteral("gpStealth"));
    gpStealth->setGeometry(10, 30, 540, 128);

    lblApplication = AddLabel(gpStealth, "lblApplication", QStringLiteral("Application"), QRect(12, 10, 110, 24));
    cbAppCtrl = Add<QCheckBox>(gpStealth, "cbAppCtrl", QStringLiteral("Control"), QRect(130, 10, 90, 24));
    cbAppAlt = Add<QCheckBox>(gpStealth, "cbAppAlt", QStringLiteral("Alt"), QRect(224, 10, 60, 24));
    cbAppKey = AddKeyList(gpStealth, "cbAppKey", QRect(290, 8, 80, 26));
    lblDropTarget = AddLabel(gpStealth, "lblDropTarget", QStringLiteral("Drop Target"), QRect(12, 46, 110, 24));
    cbDropControl = Add<QCheckBox>(gpStealth, "cbDropControl", QStringLiteral("Control"), QRect(130, 46, 90, 24));
    cbDropAlt = Add<QCheckBox>(gpStealth, "cbDropAlt", QStringLiteral("Alt"), QRect(224, 46, 60, 24));
    cbDropKey = AddKeyList(gpStealth, "cbDropKey", QRect(290, 44, 80, 26));
    lblTime =
        AddLabel(gpStealth, "lblTime", QStringLiteral("Drop Target Timeout in Second(s)"), QRect(12, 86, 270, 24));
    edtTime = AddEdit(gpStealth, "edtTime", QRect(290, 84, 80, 26));
    edtTime->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtTime));
    edtTime->setText(QStringLiteral("5"));

    // A screen reader says which hotkey a Control, Alt or key belongs to.
    cbAppCtrl->setAccessibleName(QStringLiteral("Application Control"));
    cbAppAlt->setAccessibleName(QStringLiteral("Application Alt"));
    cbAppKey->setAccessibleName(QStringLiteral("Application key"));
    cbDropControl->setAccessibleName(QStringLiteral("Drop Target Control"));
    cbDropAlt->setAccessibleName(QStringLiteral("Drop Target Alt"));
    cbDropKey->setAccessibleName(QStringLiteral("Drop Target key"));
    NameByLabel(edtTime, lblTime);
    pgSettings->addTab(tbStealth, QStringLiteral("Stealth"));
}

void TFrmSettingConsole::BuildCredentialsPage() {
    tbCredentials = new QWidget;
    tbCredentials->setObjectName(QStringLiteral("tbCredentials"));
    lblConfigureFor =
        AddLabel(tbCredentials, "lblConfigureFor", QStringLiteral("Configure Password For"), QRect(16, 6, 190, 24));
    rdDataManager =
        Add<QRadioButton>(tbCredentials, "rdDataManager", QStringLiteral("Data Manager"), QRect(210, 6, 140, 24));
    rdAdmin = Add<QRadioButton>(tbCredentials, "rdAdmin", QStringLiteral("Administrator"), QRect(360, 6, 150, 24));
    rdDataManager->setChecked(true);
    auto* roles = new QButtonGroup(tbCredentials);
    roles->addButton(rdDataManager);
    roles->addButton(rdAdmin);

    gpCredentials = new QGroupBox(QStringLiteral("Data Manager"), tbCredentials);
    gpCredentials->setObjectName(QStringLiteral("gpCredentials"));
    gpCredentials->setGeometry(10, 34, 540, 124);
    auto addPassword = [this](const char* labelName, const QString& caption, const char* editName, int top,
                              QLabel*& label, QLineEdit*& edit) {
        label = AddLabel(gpCredentials, labelName, caption, QRect(12, top + 2, 160, 24));
        edit = AddEdit(gpCredentials, editName, QRect(180, top, 300, 26));
        edit->setEchoMode(QLineEdit::Password);
        NameByLabel(edit, label);
    };
    addPassword("lblCurrentPassword", QStringLiteral("Current Password"), "edtCurrentPassword", 26, lblCurrentPassword,
                edtCurrentPassword);
    addPassword("lblNewPassword", QStringLiteral("New Password"), "edtNewPassword", 58, lblNewPassword, edtNewPassword);
    addPassword("lblConfirmPassword", QStringLiteral("Confirm"), "edtConfirmPassword", 90, lblConfirmPassword,
                edtConfirmPassword);
    // Every stored password must be one the login field can take.
    edtNewPassword->setMaxLength(static_cast<int>(kMaximumConsolePasswordCharacters));
    edtConfirmPassword->setMaxLength(static_cast<int>(kMaximumConsolePasswordCharacters));
    pgSettings->addTab(tbCredentials, QStringLiteral("Credentials"));
}

void TFrmSettingConsole::BuildLocationPage() {
    tbLocation = new QWidget;
    tbLocation->setObjectName(QStringLiteral("tbLocation"));
    lblManageLocation = AddLabel(tbLocation, "lblManageLocation",
                                 QStringLiteral("Manage Location For Protected Database"), QRect(16, 10, 500, 24));
    lblManageLocation->setFont(UiFont(13, QFont::DemiBold));
    lblSpecify = AddLabel(tbLocation, "lblSpecify", QStringLiteral("Specify a Location"), QRect(16, 52, 150, 24));
    edtLocation = AddEdit(tbLocation, "edtLocation", QRect(170, 50, 276, 26));
    btnSelect = new QPushButton(QStringLiteral("Browse"), tbLocation);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setGeometry(456, 50, 88, 26);
    btnSelect->setProperty("secondary", true);
    btnSelect->setCursor(Qt::PointingHandCursor);
    lblLocation = AddLabel(tbLocation, "lblLocation", QStringLiteral("Location "), QRect(16, 94, 150, 24));
    edtFolderName = AddEdit(tbLocation, "edtFolderName", QRect(170, 92, 276, 26));
    edtFolderName->setReadOnly(true);
    cbPath = Add<QCheckBox>(tbLocation, "cbPath", QStringLiteral("Show Full Path"), QRect(170, 126, 200, 24));
    NameByLabel(edtLocation, lblSpecify);
    NameByLabel(edtFolderName, lblLocation);
    pgSettings->addTab(tbLocation, QStringLiteral("Location"));
}

void TFrmSettingConsole::BuildManagePage() {
    tbManage = new QWidget;
    tbManage->setObjectName(QStringLiteral("tbManage"));
    lblQuestion =
        AddLabel(tbManage, "lblQuestion", QStringLiteral("After protecting what should i do with the selected folder"),
                 QRect(16, 10, 520, 24));
    lblQuestion->setFont(UiFont(13, QFont::DemiBold));
    rdRemoveOne =
        Add<QRadioButton>(tbManage, "rdRemoveOne", QStringLiteral("Just Leave it Intact."), QRect(24, 44, 200, 24));
    AddNote(tbManage, "lblNotRecommended", QStringLiteral("Not recommended"), QRect(230, 46, 200, 20), "#c62828");
    rdRemoveTwo = Add<QRadioButton>(tbManage, "rdRemoveTwo", QStringLiteral("Just delete it. It is not my concern."),
                                    QRect(24, 76, 400, 24));
    rdRemoveThree = Add<QRadioButton>(tbManage, "rdRemoveThree",
                                      QStringLiteral("Securely delete the information contained in the files"),
                                      QRect(24, 108, 400, 24));
    AddNote(tbManage, "lblRecommended", QStringLiteral("Recommmended"), QRect(430, 110, 124, 20), "#2e7d32");
    auto* choices = new QButtonGroup(tbManage);
    for (QRadioButton* choice : {rdRemoveOne, rdRemoveTwo, rdRemoveThree}) {
        choices->addButton(choice);
    }
    pgSettings->addTab(tbManage, QStringLiteral("Manage"));
}

void TFrmSettingConsole::ConnectHandlers() {
    const auto mark = [this] { MarkPageChanged(); };
    for (QCheckBox* box : {cbAppCtrl, cbAppAlt, cbDropControl, cbDropAlt}) {
        connect(box, &QCheckBox::toggled, this, mark);
    }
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
    const std::array<QRadioButton*, 3> choices = {rdRemoveOne, rdRemoveTwo, rdRemoveThree};
    for (std::size_t i = 0; i < choices.size(); ++i) {
        connect(choices[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked) {
                MarkPageChanged();
                PendingAfterProtect = static_cast<std::int32_t>(i);
            }
        });
    }
    connect(cbPath, &QCheckBox::toggled, this, &TFrmSettingConsole::cbPathClick);
    connect(rdAdmin, &QRadioButton::clicked, this, &TFrmSettingConsole::rdAdminClick);
    connect(rdDataManager, &QRadioButton::clicked, this, &TFrmSettingConsole::rdDataManagerClick);
    connect(edtCurrentPassword, &QLineEdit::textChanged, this, &TFrmSettingConsole::edtCurrentPasswordChange);
    connect(btnSelect, &QPushButton::clicked, this, &TFrmSettingConsole::btnSelectClick);
    connect(btnDone, &QPushButton::clicked, this, &TFrmSettingConsole::btnDoneClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmSettingConsole::btnCancelClick);
}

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
    if (!caption.startsWith(kMark)) {
        return;
    }
    pgSettings->setTabText(page, caption.mid(1));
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
    skipNextActivation_ = true;
    cbPasswordRecovery->setFocus();
}

void TFrmSettingConsole::FormActivate() {
    TTBaseForm::FormActivate();
    if (skipNextActivation_) {
        skipNextActivation_ = false;
        return;
    }
    LoadControls();
}

void TFrmSettingConsole::LoadControls() {
    SetBulletMask(edtCurrentPassword);
    SetBulletMask(edtNewPassword);
    SetBulletMask(edtConfirmPassword);
    const TAppSettings& settings = CurrentSettings();
    cbPasswordRecovery->setChecked(settings.PasswordRecovery);
    cbSmart->setChecked(settings.SmartProtection);
    cbStealth->setChecked(settings.StealthMode);
    gpStealth->setEnabled(!settings.StealthMode);

    cbAppCtrl->setChecked(settings.AppHotKeyCtrl);
    cbAppAlt->setChecked(settings.AppHotKeyAlt);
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
        group->setExclusive(false);
        for (QRadioButton* button : {rdRemoveOne, rdRemoveTwo, rdRemoveThree}) {
            button->setChecked(false);
        }
        group->setExclusive(true);
        PendingAfterProtect = settings.AfterProtectAction;
    }
    ClearPageChanged();
}

void TFrmSettingConsole::ShowLocationName() {
    const std::string stored = CurrentSettings().DataLocation.Get();
    edtFolderName->setText(cbPath->isChecked() ? FromUtf8(stored)
                                               : FromUtf8(GetFolderName(std::string(TrimText(stored)))));
}

QMessageBox::StandardButton TFrmSettingConsole::Tell(const QString& text, const QString& caption, MessageIcon icon) {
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
    const std::string text = Trimmed(edtTime);
    if (text.empty()) {
        return;
    }
    int seconds = 0;
    if (!CheckDropZoneTimeout(text, seconds).empty()) {
        Tell(QStringLiteral("Duration of Seconds ranges from 5 to 60"), kCaption, MessageIcon::Information);
        edtTime->setText(QStringLiteral("10"));
    }
}

void TFrmSettingConsole::cbPathClick() {
    ShowLocationName();
}

void TFrmSettingConsole::rdAdminClick() {
    gpCredentials->setTitle(QStringLiteral("Administrator"));
    edtCurrentPassword->setFocus();
}

void TFrmSettingConsole::rdDataManagerClick() {
    gpCredentials->setTitle(QStringLiteral("Data Manager"));
    edtCurrentPassword->setFocus();
}

void TFrmSettingConsole::edtCurrentPasswordChange() {
    if (edtCurrentPassword->text().isEmpty()) {
        btnDone->setEnabled(false);
        ClearPageChanged();
    } else {
        btnDone->setEnabled(true);
        MarkPageChanged();
    }
}

void TFrmSettingConsole::btnSelectClick() {
    for (;;) {
        skipNextActivation_ = true;
        const std::string path = BrowseForFolder(this, QStringLiteral("Select Location"), true);
        if (TrimText(path).empty()) {
            Tell(QStringLiteral("Oops! Please select a folder"), kCaption, MessageIcon::Error);
            return;
        }
        if (HasAccess(path, FILE_GENERIC_WRITE)) {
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
    QWidget* page = pgSettings->currentWidget();
    if (page == tbGeneral) {
        ApplyGeneral();
    } else if (page == tbStealth) {
        ApplyStealth();
    } else if (page == tbCredentials) {
        ChangeConsolePassword();
        ClearPageChanged();
    } else if (page == tbLocation) {
        ApplyLocation();
    } else if (page == tbManage) {
        ApplyManage();
    }
}

void TFrmSettingConsole::ApplyGeneral() {
    const bool recovery = cbPasswordRecovery->isChecked();
    const bool smart = cbSmart->isChecked();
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
    if (dropKey == appKey) {
        Tell(QStringLiteral("Application and Drop Box Key cannot be same"), kCaption, MessageIcon::Error);
        return;
    }
    int seconds = 0;
    if (const std::string problem = CheckDropZoneTimeout(edtTime->text().toStdString(), seconds); !problem.empty()) {
        const bool outOfRange = problem.starts_with("Duration");
        Tell(FromUtf8(problem), kCaption, outOfRange ? MessageIcon::Information : MessageIcon::Error);
        return;
    }
    const bool stealth = cbStealth->isChecked();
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
    const std::string exePath = !ExePath().empty() ? ExePath() : ProgramFolder() + "corvane";
    const std::string entryProblem = SwitchShellEntryForStealth(stealth, exePath);
    ApplyHotKeys(stealth);
    ClearPageChanged();
    if (!entryProblem.empty()) {
        Tell(FromUtf8(entryProblem), kCaption, MessageIcon::Error);
    }
}

void TFrmSettingConsole::ApplyHotKeys(bool enabled) {
    TFrmMain* main = MainWindow();
    if (main == nullptr) {
        return;
    }
    const TAppSettings& settings = CurrentSettings();
    auto apply = [enabled](THotKey* key, bool control, bool alt, const std::string& name) {
        if (key == nullptr) {
            return;
        }
        // A grab in force keeps its old combination until it is let go.
        key->SetEnabled(false);
        key->SetIsControlKey(control);
        key->SetIsAltKey(alt);
        key->SetKey(FromUtf8(name));
        key->SetEnabled(enabled);
    };
    apply(main->DefHotKey, settings.AppHotKeyCtrl, settings.AppHotKeyAlt, settings.AppHotKeyName.Get());
    apply(main->DropKey, settings.DropHotKeyCtrl, settings.DropHotKeyAlt, settings.DropHotKeyName.Get());
}

void TFrmSettingConsole::ChangeConsolePassword() {
    const ConsoleRole role = rdDataManager->isChecked() ? ConsoleRole::DataManager : ConsoleRole::Administrator;
    std::string current = edtCurrentPassword->text().toStdString();
    std::string fresh = edtNewPassword->text().toStdString();
    std::string confirm = edtConfirmPassword->text().toStdString();
    const AccessResult result = corvane::ChangeConsolePassword(role, current, fresh, confirm);
    SecureZero(current.data(), current.size());
    SecureZero(fresh.data(), fresh.size());
    SecureZero(confirm.data(), confirm.size());
    const QString message = FromUtf8(result.Message);
    if (result.Ok) {
        edtCurrentPassword->clear();
        edtNewPassword->clear();
        edtConfirmPassword->clear();
        btnDone->setEnabled(false);
        Tell(message, kCaption, MessageIcon::Information);
        return;
    }
    if (result.Message.starts_with("Sorry! Specified")) {
        edtCurrentPassword->clear();
        Tell(message, kCaption, MessageIcon::Error);
        edtCurrentPassword->setFocus();
        return;
    }
    if (result.Message.starts_with("Password")) {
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
    ShowLocationName();
    ClearPageChanged();
}

void TFrmSettingConsole::ApplyManage() {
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
