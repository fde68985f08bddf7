/*
 * Builds the about box from labels placed at fixed positions on the base form: the title with its
 * version beside it, a build line and the notice. The build number is filled in only when the box
 * is shown. Done, and Escape routed to Done, close the box with the window chain marked not
 * cancelled.
 */
#include "access/FrmAbout.h"

#include "system/Utilities.h"
#include "ui/Artwork.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace corvane {

TFrmAbout::TFrmAbout(QWidget* owner) : TTBaseForm(owner, WindowKind::TFrmAbout) {
    imgCredentialLogo = AddCredentialLogo();

    lblLoginConsole = AddTitle(QStringLiteral("Corvane "));
    lblLoginConsole->setFont(UiFont(22, QFont::Normal));
    // The title must be sized to its text before its width is used to place the version label.
    lblLoginConsole->adjustSize();
    lblLoginConsole1 = new QLabel(QStringLiteral("1.0"), this);
    lblLoginConsole1->setObjectName(QStringLiteral("lblLoginConsole1"));
    lblLoginConsole1->setFont(UiFont(22, QFont::Bold));
    lblLoginConsole1->setStyleSheet(QStringLiteral("color: #2470b3;"));
    // The version starts where the title's text ends, on the same line.
    lblLoginConsole1->move(lblLoginConsole->x() + lblLoginConsole->width(), lblLoginConsole->y());
    // This is sized after the move, so the label fits "1.0" at its new position.
    lblLoginConsole1->adjustSize();

    lblBuild = new QLabel(this);
    lblBuild->setObjectName(QStringLiteral("lblBuild"));
    lblBuild->setFont(UiFont(12));
    lblBuild->setStyleSheet(QStringLiteral("color: #5b6b7c;"));
    // The label stays empty until FormShow sets the build text.
    lblBuild->setGeometry(26, 150, 300, 18);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setFont(UiFont(12, QFont::Weight(350)));
    Label1->setStyleSheet(QStringLiteral("color: #3d4c5b;"));
    Label1->setGeometry(26, 186, 440, 150);
    Label1->setText(QStringLiteral(
        "Corvane keeps each protected folder in an encrypted container. It opens with your user ID and "
        "password, your recovery key or your smart key; anyone who holds both the container and this "
        "installation's corvane.conf can open it too.\n\n"
        "Keep the installation file and your credentials safe: without them a protected folder cannot be "
        "restored, by you or by anyone else.\n\n"
        "Provided as is, without warranty of any kind.\n"
        "Copyright \u00A9 Corvane. All rights reserved."));

    btnDone = AddButton(QStringLiteral("btnDone"), QStringLiteral("Done"), 488);
    btnDone->setDefault(true);
    // The box has nothing to cancel: Escape leaves it as Done does.
    SetEscapeButton(btnDone);
    connect(btnDone, &QPushButton::clicked, this, &TFrmAbout::btnDoneClick);
}

void TFrmAbout::FormShow() {
    TTBaseForm::FormShow();
    // The version starts zeroed, and the result of GetFileVersion is discarded; the label is set
    // from the version as it stands either way.
    FileVersion version{};
    (void)GetFileVersion(QCoreApplication::applicationFilePath().toStdString(), version);
    lblBuild->setText(QStringLiteral("Build ") + QString::fromStdString(VersionText(version)));
}

void TFrmAbout::btnDoneClick() {
    // The chain is marked not cancelled before closing, so the opener sees a plain return rather
    // than an end of the chain.
    SetChainCancelled(false);
    close();
}

} // namespace corvane
