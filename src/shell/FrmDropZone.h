#pragma once

#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QTimer;

namespace corvane {

// One item of a drop.
struct DroppedItem {
    // The local path, its bytes exactly as the file system names it; empty
    // for an item that is no file of this machine.
    std::string Path;
    // False for a file URI whose path cannot be told exactly (a broken or
    // NUL escape, a query or fragment, another machine's host): it must not
    // be guessed at.
    bool Exact = true;
};

// The items of a text/uri-list as file managers offer a drop: one URI a line,
// "#" lines are comments. A file URI's percent escapes are decoded to the very
// bytes they stand for, so that a name that is no UTF-8 stays the same name;
// decoding to text on the way would turn it into another folder's name.
[[nodiscard]] std::vector<DroppedItem> DroppedItems(std::string_view uriList);

// The small borderless window a folder is dragged onto to protect it. It
// fades out and closes by itself DropZoneTimeout seconds after it opened.
class TFrmDropZone : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLeft = 538;
    static constexpr int kTop = 279;
    static constexpr int kSize = 95;

    explicit TFrmDropZone(QWidget* owner = nullptr);
    // Freed with its owner while open, it still leaves the registry.
    ~TFrmDropZone() override;

    // Semicircle at the top, square bottom corners.
    [[nodiscard]] static QRegion DropZoneRegion(int width, int height);

    QLabel* borderTop = nullptr;
    QLabel* imgCredentialLogo = nullptr;
    QTimer* timerTimeOut = nullptr;
    QTimer* timerFade = nullptr;
    std::int32_t TimeoutTicks = 0;
    std::int32_t FadeLevel = 100;

    // Given the items dropped, as a file manager names them.
    void FormDropFiles(const std::vector<DroppedItem>& items);
    void timerTimeOutTimer();
    void timerFadeTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void SetWindowAlpha(int alpha);
    void DragWindow(const QPoint& globalPos);

    // Where the button went down on the top picture or the logo; a press
    // that moves far enough drags the window, one that does not is a click.
    std::optional<QPoint> pressedAt_;
    std::optional<QPoint> dragOffset_;
    bool closed_ = false;
};

} // namespace corvane
