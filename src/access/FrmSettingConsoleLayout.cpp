/*
 * Builds the settings console window in code. The constructor adds the logo and title, then a tab
 * widget whose five pages are filled in a fixed order by the Build...Page methods, then the Done
 * and Cancel buttons, and it calls ConnectHandlers only at the end. Each page is a plain QWidget
 * whose controls sit at fixed pixel rectangles. The small helpers give every control a Qt object
 * name equal to its member's name, so a member pointer and its object name always match. Fields
 * without a caption of their own get their accessible names from the label of their row.
 */
#include "access/FrmSettingConsole.h"
#include "store/ConsoleAccess.h"
#include "ui/Artwork.h"
#include "ui/PasswordField.h"
#include "ui/Text.h"
#include "wizards/ReadOnlyField.h"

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

// The layout of the settings console: its pages and their controls.

namespace corvane {
namespace {

// Creates a label as a child of parent, names it from the Latin-1 name and places it at the fixed
// rectangle; the parent owns it, so the returned pointer does not own it.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    return label;
}

// A note is an ordinary label with a demi-bold 11-point font and a text colour set by style sheet;
// colour goes into the sheet as given, so it must be text a style sheet accepts.
QLabel* AddNote(QWidget* parent, const char* name, const QString& text, const QRect& place, const char* colour) {
    QLabel* note = AddLabel(parent, name, text, place);
    note->setFont(UiFont(11, QFont::DemiBold));
    note->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return note;
}

// Serves any control whose constructor takes a caption and a parent, here QCheckBox and
// QRadioButton; as with the labels, the parent owns the control.
template <typename Control> Control* Add(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* control = new Control(text, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    return control;
}

// Adds one item per name from HotKeyNames, in that order, so an item's index is the position of
// its name there; the list is not editable, so only those names can be chosen.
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

// A line edit has no caption, so unlike the other helpers this one takes no text.
QLineEdit* AddEdit(QWidget* parent, const char* name, const QRect& place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    return edit;
}

} // namespace

// Each Build method adds its page as a tab of pgSettings, so pgSettings must exist before them,
// and the tabs appear in the order of the calls.
TFrmSettingConsole::TFrmSettingConsole(QWidget* owner) : TTBaseForm(owner, WindowKind::TFrmSettingConsole) {
    setObjectName(QStringLiteral("FrmSettingConsole"));
    imgCredentialLogo = AddCredentialLogo();
    lblLoginConsole = AddTitle(QStringLiteral("Administrative Management Console"));
    lblLoginConsole->setFont(UiFont(20, QFont::DemiBold));
    lblLoginConsole->adjustSize();

    pgSettings = new QTabWidget(this);
    pgSettings->setObjectName(QStringLiteral("pgSettings"));
    // The tab widget sits below the title at a fixed 568 by 200 pixels, and every page lays out
    // its controls inside that area.
    pgSettings->setGeometry(16, 146, 568, 200);
    pgSettings->setFont(UiFont(12));
    BuildGeneralPage();
    BuildStealthPage();
    BuildCredentialsPage();
    BuildLocationPage();
    BuildManagePage();

    // As in every window: Cancel at the right, the action beside it.
    btnDone = AddButton(QStringLiteral("btnDone"), QStringLiteral("Done"), 394);
    btnCancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), 488, true);
    // Done answers Enter as the default button but starts disabled, so Enter does nothing until
    // Done is enabled.
    btnDone->setDefault(true);
    btnDone->setEnabled(false);
    // Escape triggers Cancel.
    SetEscapeButton(btnCancel);

    // Runs last, once every member control above exists.
    ConnectHandlers();
}

void TFrmSettingConsole::BuildGeneralPage() {
    // The page is created without a parent; addTab later hands it to the tab widget, which then
    // owns it.
    tbGeneral = new QWidget;
    tbGeneral->setObjectName(QStringLiteral("tbGeneral"));
    cbPasswordRecovery =
        Add<QCheckBox>(tbGeneral, "cbPasswordRecovery", QStringLiteral("Enable Password Recovery (Recommended)"),
                       QRect(20, 24, 400, 24));
    cbSmart = Add<QCheckBox>(tbGeneral, "cbSmart", QStringLiteral("Enable Smart Protection"), QRect(20, 64, 220, 24));
    // The note sits on cbSmart's row, just to its right, so the warning stays next to the option
    // it is about.
    lblSmartNote = AddNote(tbGeneral, "lblSmartNote", QStringLiteral("Note : Cannot be recovered if smart key is lost"),
                           QRect(240, 66, 310, 20), "#c62828");
    pgSettings->addTab(tbGeneral, QStringLiteral("General"));
}

void TFrmSettingConsole::BuildStealthPage() {
    tbStealth = new QWidget;
    tbStealth->setObjectName(QStringLiteral("tbStealth"));
    // The stealth switch sits above the group box, not inside it.
    cbStealth = Add<QCheckBox>(tbStealth, "cbStealth", QStringLiteral("Enable Stealth"), QRect(16, 6, 200, 22));
    gpStealth = new QGroupBox(tbStealth);
    gpStealth->setObjectName(QStringLiteral("gpStealth"));
    gpStealth->setGeometry(10, 30, 540, 128);

    lblApplication = AddLabel(gpStealth, "lblApplication", QStringLiteral("Application"), QRect(12, 10, 110, 24));
    cbAppCtrl = Add<QCheckBox>(gpStealth, "cbAppCtrl", QStringLiteral("Control"), QRect(130, 10, 90, 24));
    cbAppAlt = Add<QCheckBox>(gpStealth, "cbAppAlt", QStringLiteral("Alt"), QRect(224, 10, 60, 24));
    // Each hotkey row reads label, Control, Alt and key list from left to right, and the two rows
    // are 36 pixels apart.
    cbAppKey = AddKeyList(gpStealth, "cbAppKey", QRect(290, 8, 80, 26));
    lblDropTarget = AddLabel(gpStealth, "lblDropTarget", QStringLiteral("Drop Target"), QRect(12, 46, 110, 24));
    cbDropControl = Add<QCheckBox>(gpStealth, "cbDropControl", QStringLiteral("Control"), QRect(130, 46, 90, 24));
    cbDropAlt = Add<QCheckBox>(gpStealth, "cbDropAlt", QStringLiteral("Alt"), QRect(224, 46, 60, 24));
    cbDropKey = AddKeyList(gpStealth, "cbDropKey", QRect(290, 44, 80, 26));
    lblTime =
        AddLabel(gpStealth, "lblTime", QStringLiteral("Drop Target Timeout in Second(s)"), QRect(12, 86, 270, 24));
    edtTime = AddEdit(gpStealth, "edtTime", QRect(290, 84, 80, 26));
    // The validator accepts only digit strings, the empty one included, so the text may be empty
    // and no range is checked here; the edit is the validator's parent and owns it.
    edtTime->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtTime));
    // The timeout field starts at 5.
    edtTime->setText(QStringLiteral("5"));

    // A screen reader says which hotkey a Control, Alt or key belongs to.
    cbAppCtrl->setAccessibleName(QStringLiteral("Application Control"));
    cbAppAlt->setAccessibleName(QStringLiteral("Application Alt"));
    cbAppKey->setAccessibleName(QStringLiteral("Application key"));
    cbDropControl->setAccessibleName(QStringLiteral("Drop Target Control"));
    cbDropAlt->setAccessibleName(QStringLiteral("Drop Target Alt"));
    cbDropKey->setAccessibleName(QStringLiteral("Drop Target key"));
    // A key list tells its current key as its name; a screen reader finds
    // what it is for through the label of its row.
    lblApplication->setBuddy(cbAppKey);
    lblDropTarget->setBuddy(cbDropKey);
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
    // Data Manager starts checked, which matches the box title "Data Manager" set below.
    rdDataManager->setChecked(true);
    // The group makes the two role buttons exclusive; it belongs to the page.
    auto* roles = new QButtonGroup(tbCredentials);
    roles->addButton(rdDataManager);
    roles->addButton(rdAdmin);

    // The box title starts at the role that is checked first.
    gpCredentials = new QGroupBox(QStringLiteral("Data Manager"), tbCredentials);
    gpCredentials->setObjectName(QStringLiteral("gpCredentials"));
    gpCredentials->setGeometry(10, 34, 540, 124);
    // Each call adds one row to gpCredentials, a label and a bullet-masked edit, and stores both
    // through the references into the members; the label sits 2 pixels below the edit's top, so
    // top 26 puts the edit at y 26 and the label at y 28, and the rows step by 32.
    auto addPassword = [this](const char* labelName, const QString& caption, const char* editName, int top,
                              QLabel*& label, QLineEdit*& edit) {
        label = AddLabel(gpCredentials, labelName, caption, QRect(12, top + 2, 160, 24));
        edit = AddEdit(gpCredentials, editName, QRect(180, top, 300, 26));
        SetBulletMask(edit);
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
    // A dynamic property that a style-sheet selector can match.
    btnSelect->setProperty("secondary", true);
    btnSelect->setCursor(Qt::PointingHandCursor);
    // The Location row shows the chosen folder below the Specify row, and its check box sits under
    // it.
    lblLocation = AddLabel(tbLocation, "lblLocation", QStringLiteral("Location "), QRect(16, 94, 150, 24));
    edtFolderName = AddEdit(tbLocation, "edtFolderName", QRect(170, 92, 276, 26));
    MakeReadOnlyField(edtFolderName);
    // The check box lines up with the edits at x 170, under the folder field.
    cbPath = Add<QCheckBox>(tbLocation, "cbPath", QStringLiteral("Show Full Path"), QRect(170, 126, 200, 24));
    NameByLabel(edtLocation, lblSpecify);
    NameByLabel(edtFolderName, lblLocation);
    pgSettings->addTab(tbLocation, QStringLiteral("Location"));
}

void TFrmSettingConsole::BuildManagePage() {
    tbManage = new QWidget;
    tbManage->setObjectName(QStringLiteral("tbManage"));
    lblQuestion =
        AddLabel(tbManage, "lblQuestion", QStringLiteral("After protecting what should I do with the selected folder"),
                 QRect(16, 10, 520, 24));
    lblQuestion->setFont(UiFont(13, QFont::DemiBold));
    rdRemoveOne =
        Add<QRadioButton>(tbManage, "rdRemoveOne", QStringLiteral("Just Leave it Intact."), QRect(24, 44, 200, 24));
    // The note is not kept in a member; the page owns it.
    AddNote(tbManage, "lblNotRecommended", QStringLiteral("Not recommended"), QRect(230, 46, 200, 20), "#c62828");
    rdRemoveTwo = Add<QRadioButton>(tbManage, "rdRemoveTwo", QStringLiteral("Just delete it. It is not my concern."),
                                    QRect(24, 76, 400, 24));
    rdRemoveThree = Add<QRadioButton>(tbManage, "rdRemoveThree",
                                      QStringLiteral("Securely delete the information contained in the files"),
                                      QRect(24, 108, 400, 24));
    AddNote(tbManage, "lblRecommended", QStringLiteral("Recommended"), QRect(430, 110, 124, 20), "#2e7d32");
    // The group makes the three choices exclusive; unlike the role buttons, none is checked here.
    auto* choices = new QButtonGroup(tbManage);
    // The buttons join the group in the order they appear on the page.
    for (QRadioButton* choice : {rdRemoveOne, rdRemoveTwo, rdRemoveThree}) {
        choices->addButton(choice);
    }
    pgSettings->addTab(tbManage, QStringLiteral("Manage"));
}

} // namespace corvane
