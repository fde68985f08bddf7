// Stands in for a file manager in the end-to-end tests: a small window that,
// dragged with the mouse, drags the paths given on its command line as
// text/uri-list, the way file managers offer folders to other programs.
//
//   corvane-drag-source PATH...
//
// It prints "shown X Y" once its window is on screen at X, Y; "dragging"
// once a drag has begun, "accepted ACTION" when a target offers to take it,
// and after the drag "dropped ACTION" (1 copy, 2 move, 4 link, 0 refused).

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <cstdio>

namespace {

class DragSource : public QLabel {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setText(QStringLiteral("drag me"));
        setAlignment(Qt::AlignCenter);
        setWindowTitle(QStringLiteral("drag source"));
        setFixedSize(120, 60);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!said_) {
            said_ = true;
            std::printf("shown %d %d\n", x(), y());
            std::fflush(stdout);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressed_ = true;
        }
    }
    void mouseMoveEvent(QMouseEvent*) override {
        if (!pressed_) {
            return;
        }
        pressed_ = false;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        // The test moves the mouse only once the drag holds it, and lets go
        // only once the target has said it takes the drop.
        QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            if (action != Qt::IgnoreAction) {
                std::printf("accepted %d\n", static_cast<int>(action));
                std::fflush(stdout);
            }
        });
        std::printf("dragging\n");
        std::fflush(stdout);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped %d\n", static_cast<int>(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> urls_;
    bool pressed_ = false;
    bool said_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) {
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    }
    DragSource source(urls);
    source.move(40, 40);
    source.show();
    return QApplication::exec();
}
