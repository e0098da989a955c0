/*
 * Paints a caption centred on a filled rectangle, with an optional bevel, and turns mouse events
 * into clicks. The setters store a value and request a repaint, so a change shows at the next
 * paint event. A left press arms pressed_, and the release consumes it.
 */
#include "widgets/panel.h"

#include <QMouseEvent>
#include <QPainter>

Panel::Panel(QWidget* parent)
    : QWidget(parent)
    , color_(palette().color(QPalette::Button))
    , fontColor_(palette().color(QPalette::ButtonText))
{
    setContentsMargins(1, 1, 1, 1);
}

void Panel::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void Panel::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void Panel::setFontColor(const QColor& color)
{
    fontColor_ = color;
    update();
}

void Panel::setBevel(Bevel bevel)
{
    bevel_ = bevel;
    const int margin = bevel == Bevel::Raised ? 1 : 0;
    setContentsMargins(margin, margin, margin, margin);
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, color_);
    if (bevel_ == Bevel::Raised) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(area.topLeft(), area.topRight());
        painter.drawLine(area.topLeft(), area.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        // Drawn after the light edges, so the dark colour wins the corners they share, bottom left
        // and top right.
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        painter.drawLine(area.topRight(), area.bottomRight());
    }
    if (!caption_.isEmpty()) {
        painter.setPen(fontColor_);
        painter.drawText(area, Qt::AlignCenter, caption_);
    }
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button while the left one is held clears the flag, which drops the click.
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    // Emitted last, with pressed_ already cleared, so slots find the panel at rest.
    if (click)
        emit clicked();
}
