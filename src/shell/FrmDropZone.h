#pragma once

#include <QRegion>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

class QLabel;
class QTimer;

namespace corvane {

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

    // Given the local paths dropped, as a file manager names them.
    void FormDropFiles(const QStringList& paths);
    void timerTimeOutTimer();
    void timerFadeTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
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
