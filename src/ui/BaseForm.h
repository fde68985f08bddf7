#pragma once

#include "ui/WindowChain.h"

#include <QDialog>
#include <QPoint>
#include <QRegion>
#include <initializer_list>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace corvane {

// The common borderless window: a 600 by 400 dialog with the title band, the
// borders, the background, rounded top corners, moved by dragging the band.
// Every wizard and console derives from it and adds its controls on top.
class TTBaseForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    // registryEntry names the window's WindowRegistry entry, kept while the
    // window is shown.
    explicit TTBaseForm(QWidget* owner, std::optional<WindowKind> registryEntry = std::nullopt);

    // Shapes the window: rounded top corners, square bottom corners.
    void CreateFlatRoundRgn();
    [[nodiscard]] static QRegion FlatRoundRegion(int width, int height);
    // How the window was left, for the window that opened it: true when it
    // was cancelled, which closes the opener too. A window left without a
    // say of its own passes on what its last child said.
    [[nodiscard]] bool ChainCancelled() const { return chainCancelled_; }
    void SetChainCancelled(bool cancelled) { chainCancelled_ = cancelled; }

    // The window's title names it by its heading: "<heading> — Corvane".
    // AddTitle sets it from the title it adds.
    void SetHeading(const QString& heading);

    // Screen readers name control by label, and the label's mnemonic moves to
    // it.
    static void NameByLabel(QWidget* control, QLabel* label);

    QLabel* borderTop = nullptr;
    QLabel* lblCaption = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* borderBottom = nullptr;
    QLabel* borderLeft = nullptr;
    QLabel* borderRight = nullptr;
    QLabel* imgBackGround = nullptr;
    QFrame* shpBottomLine = nullptr;

protected:
    // Handlers descendants extend; each calls the base version.
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormClose();

    void borderTopMouseDown(const QPoint& globalPos);

    // The layout the windows share.
    QLabel* AddCredentialLogo();
    QLabel* AddTitle(const QString& text);
    QPushButton* AddButton(const QString& name, const QString& caption, int left, bool secondary = false);
    // A wizard step's Back, action and Cancel row, left to right: the action
    // is the default button and Cancel answers Escape. Returns the action.
    QPushButton* AddStepButtons(const QString& actionName, const QString& actionCaption, QPushButton*& back,
                                QPushButton*& cancel);
    // The keyboard walks widgets in this order.
    void ChainTabOrder(std::initializer_list<QWidget*> widgets);
    // The hidden error line: lblErrorMsg with imgErrorLogo before it.
    void AddErrorLine(int left, int top, int width = 400);
    void ShowErrorLine(const QString& text);
    void HideErrorLine();
    QLabel* lblErrorMsg = nullptr;
    QLabel* imgErrorLogo = nullptr;

    // How a window is left, for the window that opened it.
    void LeaveByCancel();
    void LeaveByBack();

    // Escape presses button, the window's Cancel, so that leaving by keyboard
    // tells the opener the same as a click.
    void SetEscapeButton(QPushButton* button);

    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void done(int result) override;

private:
    QLabel* AddPicture(const char* name, const QString& artwork, const QRect& place);

    std::optional<WindowKind> registryEntry_;
    QPushButton* escapeButton_ = nullptr;
    bool closing_ = false;
    bool chainCancelled_ = false;
    // Set while the band is dragged by hand, where the system cannot move
    // the window itself.
    std::optional<QPoint> dragOffset_;
};

} // namespace corvane
