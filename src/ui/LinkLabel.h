#pragma once

#include <QLabel>

namespace corvane {

// A label used as a link: hand cursor, and click, double-click, enter and
// leave as signals. A double click is a press, a click, and the double click;
// the release that ends it is no further click.
class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();
    void doubleClicked();
    void mouseEntered();
    void mouseLeft();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool pressed_ = false;
    bool afterDoubleClick_ = false;
};

} // namespace corvane
