/*
 * Draws a label's text shortened to the current width at paint time, while text() stays whole and
 * serves as the tooltip.
 */
#include "widgets/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget* parent, Clicks clicks)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, clicks == Clicks::PassThrough);
}

bool ElidedLabel::event(QEvent* event)
{
    // With an empty text the event goes on to QLabel, which handles it as for a plain label.
    if (event->type() == QEvent::ToolTip && !text().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this, rect());
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
