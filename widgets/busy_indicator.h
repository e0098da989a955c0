#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

// A ring of eight blocks around the centre in which one bright block runs round, one step
// every kStepMilliseconds while the indicator is enabled and shown. Hidden, it draws nothing
// and its clock stands still.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMilliseconds = 120;
    static constexpr int kBlockCount = 8;

    explicit BusyIndicator(QWidget* parent = nullptr);

    void setBlockColor(const QColor& color);
    QColor blockColor() const { return blockColor_; }
    void setGap(int pixels);
    int gap() const { return gap_; }

    // The block that is bright now, 0 to kBlockCount - 1.
    int position() const { return position_; }
    bool isRunning() const { return clock_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateClock();
    QRect blockRect(int block) const;

    QBasicTimer clock_;
    QColor blockColor_{Qt::blue};
    int gap_ = 4;
    int position_ = 0;
};
