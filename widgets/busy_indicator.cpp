/*
 * Paints the ring of blocks and moves its bright spot with a timer. Show, hide and enabled changes
 * all lead to updateClock, which alone starts or stops the clock; each tick advances position_ and
 * asks for a repaint. Stopping leaves position_ alone, so the run resumes where it stood.
 */
#include "widgets/busy_indicator.h"

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>
#include <array>

namespace {
// Ring cells of a 3 x 3 grid in running order, clockwise from the top-left corner.
constexpr std::array<QPoint, BusyIndicator::kBlockCount> kRingCells{{
    {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1},
}};
}

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void BusyIndicator::setBlockColor(const QColor& color)
{
    blockColor_ = color;
    update();
}

void BusyIndicator::setGap(int pixels)
{
    gap_ = pixels;
    update();
}

QRect BusyIndicator::blockRect(int block) const
{
    // Integer division leaves spare pixels at the right and bottom: with gap 4, a width of 50
    // gives cells of 14 at 0, 18 and 36, and so does 52.
    const int cellWidth = (width() - 2 * gap_) / 3;
    const int cellHeight = (height() - 2 * gap_) / 3;
    const QPoint cell = kRingCells[std::size_t(block)];
    return QRect(cell.x() * (cellWidth + gap_), cell.y() * (cellHeight + gap_), cellWidth, cellHeight);
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int block = 0; block < kBlockCount; ++block) {
        // The bright block trails a tail that fades over the following blocks.
        const int distance = (position_ - block + kBlockCount) % kBlockCount;
        QColor color = blockColor_;
        color.setAlphaF(distance == 0 ? 1.0 : 0.7 / distance);
        painter.fillRect(blockRect(block), color);
    }
}

void BusyIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != clock_.timerId())
        return QWidget::timerEvent(event);
    position_ = (position_ + 1) % kBlockCount;
    update();
}

void BusyIndicator::updateClock()
{
    if (isEnabled() && isVisible())
        clock_.start(kStepMilliseconds, this);
    else
        clock_.stop();
}

void BusyIndicator::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        updateClock();
    QWidget::changeEvent(event);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateClock();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateClock();
}
