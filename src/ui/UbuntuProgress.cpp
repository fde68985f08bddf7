/*
 * Draws a rounded progress bar with QPainter and moves its marquee block with a timer. The setters
 * change the state, clamp or reject values, and request a repaint. The timer runs only in marquee
 * mode while the widget is visible; the show and hide events and SetMode all recheck this. On
 * first construction an accessibility factory is installed, so assistive technology reads the bar
 * as a progress bar with a value.
 */
#include "ui/UbuntuProgress.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace corvane {
namespace {

struct ColorPair {
    QColor Start;
    QColor End;
};

// The first colour is the gradient's left end and the second its right end.
ColorPair Fill(TProgressColorSet set) {
    switch (set) {
    case TProgressColorSet::csOriginal:
        return {QColor(0xe9, 0x54, 0x20), QColor(0xf5, 0x84, 0x2c)};
    case TProgressColorSet::csBlue:
        return {QColor(0x24, 0x70, 0xb3), QColor(0x3f, 0xb0, 0xe6)};
    case TProgressColorSet::csRed:
        return {QColor(0xb7, 0x22, 0x22), QColor(0xe4, 0x54, 0x4f)};
    }
    return {};
}

// Milliseconds between marquee steps.
int Interval(TMarqueeSpeed speed) {
    switch (speed) {
    case TMarqueeSpeed::msSlow:
        return 40;
    case TMarqueeSpeed::msMedium:
        return 25;
    case TMarqueeSpeed::msFast:
        return 12;
    }
    // Reached only for a value outside the enum; it gives the medium interval.
    return 25;
}

// What assistive technology sees: a progress bar with its position as the
// value (none while the marquee runs: the share is unknown), named by the
// status it stands for.
class AccessibleProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleProgress(TUbuntuProgress* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            const TUbuntuProgress* shown = Bar();
            if (shown->Mode() == TProgressMode::pmMarquee) {
                return {};
            }
            // Rounds down. Position 37 of Max 200 reads "18%". The max with 1 keeps the division
            // by zero away.
            return QStringLiteral("%1%").arg(shown->Position() * 100 / std::max(1, shown->Max()));
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return Bar()->Mode() == TProgressMode::pmMarquee ? 0 : Bar()->Position(); }
    // Left empty, so assistive technology cannot change the bar's position.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Bar()->Mode() == TProgressMode::pmMarquee ? 0 : Bar()->Max(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    [[nodiscard]] const TUbuntuProgress* Bar() const { return static_cast<const TUbuntuProgress*>(object()); }
};

QAccessibleInterface* AccessibleProgressFactory(const QString& className, QObject* object) {
    // Answers only for objects whose meta class name is this exact namespaced name. A null result
    // lets Qt try its other factories.
    if (className == QLatin1String("corvane::TUbuntuProgress") && object != nullptr && object->isWidgetType()) {
        return new AccessibleProgress(static_cast<TUbuntuProgress*>(object));
    }
    return nullptr;
}

} // namespace

TUbuntuProgress::TUbuntuProgress(QWidget* parent) : QWidget(parent) {
    // The static initialiser runs once per process, so creating many bars installs the factory
    // only once.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleProgressFactory);
        return true;
    }();
    (void)factoryInstalled;
    // The rounded corners leave pixels unpainted, so Qt must draw the parent's background behind
    // the bar first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    marqueeTimer_.setInterval(Interval(speed_));
    connect(&marqueeTimer_, &QTimer::timeout, this, &TUbuntuProgress::MarqueeTick);
}

void TUbuntuProgress::SetMode(TProgressMode mode) {
    if (mode_ == mode) {
        return;
    }
    mode_ = mode;
    // Resets the block so each switch into marquee starts from the left, moving right.
    marqueeOffset_ = 0;
    marqueeDirection_ = 1;
    UpdateTimer();
    update();
}

void TUbuntuProgress::SetPosition(int position) {
    // The equality check skips both the repaint and the accessibility event when nothing changes.
    if (position < 0 || position > max_ || position == position_) {
        return;
    }
    position_ = position;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, position_);
        QAccessible::updateAccessibility(&change);
    }
}

void TUbuntuProgress::SetMax(int maximum) {
    if (maximum <= 0) {
        return;
    }
    max_ = maximum;
    // Pulls the position down with the range. A position of 80 becomes 50 when Max is set to 50.
    position_ = std::min(position_, max_);
    update();
}

void TUbuntuProgress::StepIt() {
    // With position 98, step 5 and Max 100, this gives 100. A step that goes below 0 is dropped by
    // SetPosition.
    SetPosition(std::min(position_ + step_, max_));
}

void TUbuntuProgress::SetColorSet(TProgressColorSet colorSet) {
    colorSet_ = colorSet;
    update();
}

void TUbuntuProgress::SetMarqueeWidth(int width) {
    marqueeWidth_ = std::max(1, width);
    update();
}

void TUbuntuProgress::SetSpeed(TMarqueeSpeed speed) {
    speed_ = speed;
    marqueeTimer_.setInterval(Interval(speed_));
}

void TUbuntuProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateTimer();
}

void TUbuntuProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateTimer();
}

void TUbuntuProgress::UpdateTimer() {
    // The block moves only while someone can see it.
    if (mode_ == TProgressMode::pmMarquee && isVisible()) {
        marqueeTimer_.start();
    } else {
        marqueeTimer_.stop();
    }
}

void TUbuntuProgress::MarqueeTick() {
    // The block moves 3 pixels per tick and turns at each end. On a 300-wide bar with a 100-wide
    // block the travel is 200: from 198 the offset would reach 201, so it is set to 200 and turns
    // back. On a bar narrower than the block the travel is 0, and the block stays at the left.
    const int block = std::min(marqueeWidth_, width());
    const int travel = std::max(0, width() - block);
    marqueeOffset_ += 3 * marqueeDirection_;
    if (marqueeOffset_ >= travel) {
        marqueeOffset_ = travel;
        marqueeDirection_ = -1;
    } else if (marqueeOffset_ <= 0) {
        marqueeOffset_ = 0;
        marqueeDirection_ = 1;
    }
    update();
}

void TUbuntuProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels. A radius of half the height
    // makes the ends fully round.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2.0;

    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, QColor(0xe1, 0xe7, 0xee));
    painter.setPen(QPen(QColor(0xd0, 0xd9, 0xe3), 1));
    painter.drawPath(trackPath);

    QRectF filled;
    if (mode_ == TProgressMode::pmMarquee) {
        const qreal block = std::min<qreal>(marqueeWidth_, track.width());
        filled = QRectF(track.left() + marqueeOffset_, track.top(), block, track.height());
    } else {
        // Normal mode fills the share position over Max from the left. Position 50 of 100 fills
        // half the track.
        const qreal share = max_ > 0 ? static_cast<qreal>(position_) / max_ : 0.0;
        filled = QRectF(track.left(), track.top(), track.width() * share, track.height());
    }
    // At position 0 only the empty track is drawn.
    if (filled.width() <= 0) {
        return;
    }
    const ColorPair colors = Fill(colorSet_);
    QLinearGradient gradient(filled.topLeft(), filled.topRight());
    gradient.setColorAt(0, colors.Start);
    gradient.setColorAt(1, colors.End);
    QPainterPath fillPath;
    fillPath.addRoundedRect(filled, radius, radius);
    // The clip keeps a thin fill or the marquee block inside the track's rounded outline.
    painter.setClipPath(trackPath);
    painter.fillPath(fillPath, gradient);
}

} // namespace corvane
