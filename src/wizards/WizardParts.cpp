#include "wizards/WizardParts.h"

#include "shell/Artwork.h"
#include "shell/PasswordField.h"
#include "shell/SharedValues.h"
#include "shell/WindowChain.h"
#include "storage/OperationChecks.h"
#include "wizards/FrmProgress.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

QLabel* AddFieldLabel(QWidget* window, const QString& name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, window);
    label->setObjectName(name);
    label->setFont(UiFont(13, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: #22313f;"));
    label->move(left, top);
    label->adjustSize();
    return label;
}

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

QLabel* AddFolderCaption(QWidget* window, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, window);
    label->setObjectName(QStringLiteral("lblFolder"));
    label->setFont(UiFont(13, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: #2e7d32;"));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* AddFolderName(QWidget* window, const QLabel* caption, int width) {
    auto* label = new QLabel(window);
    label->setObjectName(QStringLiteral("lblFolderName"));
    label->setFont(UiFont(13));
    label->setStyleSheet(QStringLiteral("color: #22313f;"));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(caption->x() + caption->width() + 4, caption->y(), width, caption->height());
    return label;
}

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

QLabel* AddLogoBase(QWidget* window, const QRect& place) {
    auto* panel = new QLabel(window);
    panel->setObjectName(QStringLiteral("imgLogoBase"));
    panel->setGeometry(place);
    panel->setStyleSheet(QStringLiteral("background: rgba(36, 112, 179, 18); border-radius: 6px;"));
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

void RunInProgressWindow(QDialog* wizard) {
    OpenChildWindow<TFrmProgress>(wizard);
    if (DirectCall()) {
        QCoreApplication::exit(0);
        return;
    }
    wizard->close();
}

} // namespace corvane
