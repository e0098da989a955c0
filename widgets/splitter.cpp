/*
 * Turns a horizontal drag on the bar into a fixed width for the controlled panel. The press
 * records the pointer's position and the panel's width, each move computes the new width from
 * those two, and releasing the left button ends the drag.
 */
#include "widgets/splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int kGripDots = 12;
constexpr int kGripDotSpacing = 3;
}

Splitter::Splitter(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

void Splitter::setControlled(QWidget* panel)
{
    controlled_ = panel;
}

void Splitter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Dark));
    const int x = width() / 2;
    const int firstY = (height() - kGripDots * kGripDotSpacing) / 2;
    for (int dot = 0; dot < kGripDots; ++dot)
        painter.drawPoint(x, firstY + dot * kGripDotSpacing);
}

int Splitter::widthForDrag(int globalX) const
{
    const int wanted = dragStartWidth_ + globalX - dragStartX_;
    // A parent 400 wide with a bar of 5 leaves at most 365 for the panel; without a parent there
    // is no upper limit.
    const int room = parentWidget() ? parentWidget()->width() - width() - kMinimumSize : wanted;
    // When the parent is too narrow for both minimums, the upper bound is raised to kMinimumSize,
    // since std::clamp needs ordered bounds.
    return std::clamp(wanted, kMinimumSize, std::max(kMinimumSize, room));
}

void Splitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !controlled_)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    // Global coordinates, because the bar itself moves along with the panel's edge during the
    // drag.
    dragStartX_ = qRound(event->globalPosition().x());
    dragStartWidth_ = controlled_->width();
}

void Splitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !controlled_)
        return QWidget::mouseMoveEvent(event);
    const int newWidth = widthForDrag(qRound(event->globalPosition().x()));
    if (newWidth == controlled_->width())
        return;
    controlled_->setFixedWidth(newWidth);
    emit moved(newWidth);
}

void Splitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
