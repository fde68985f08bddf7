#pragma once

#include <QTimer>
#include <QWidget>

namespace corvane {

enum class TProgressMode { pmNormal, pmMarquee };
enum class TProgressColorSet { csOriginal, csBlue, csRed };
enum class TMarqueeSpeed { msSlow, msMedium, msFast };

// A flat, rounded progress bar: a filled share of Max in normal mode, a block
// sliding back and forth in marquee mode.
class TUbuntuProgress : public QWidget {
    Q_OBJECT

public:
    explicit TUbuntuProgress(QWidget* parent = nullptr);

    [[nodiscard]] TProgressMode Mode() const { return mode_; }
    void SetMode(TProgressMode mode);

    [[nodiscard]] int Position() const { return position_; }
    // A value outside 0 to Max is ignored.
    void SetPosition(int position);

    [[nodiscard]] int Max() const { return max_; }
    void SetMax(int maximum);

    [[nodiscard]] int Step() const { return step_; }
    void SetStep(int step) { step_ = step; }
    // Moves Position by Step, not past Max.
    void StepIt();

    [[nodiscard]] TProgressColorSet ColorSet() const { return colorSet_; }
    void SetColorSet(TProgressColorSet colorSet);

    [[nodiscard]] int MarqueeWidth() const { return marqueeWidth_; }
    void SetMarqueeWidth(int width);

    [[nodiscard]] TMarqueeSpeed Speed() const { return speed_; }
    void SetSpeed(TMarqueeSpeed speed);

    [[nodiscard]] bool Visible() const { return !isHidden(); }
    void SetVisible(bool visible) { setVisible(visible); }

    [[nodiscard]] QSize sizeHint() const override { return {200, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateTimer();
    void MarqueeTick();

    TProgressMode mode_ = TProgressMode::pmNormal;
    TProgressColorSet colorSet_ = TProgressColorSet::csBlue;
    TMarqueeSpeed speed_ = TMarqueeSpeed::msFast;
    int position_ = 50;
    int max_ = 100;
    int step_ = 1;
    int marqueeWidth_ = 100;
    int marqueeOffset_ = 0;
    int marqueeDirection_ = 1;
    QTimer marqueeTimer_;
};

} // namespace corvane
