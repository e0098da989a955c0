// Drawing of the thumbnail list: entries, placeholders, the bands, the navigator, the enlarged view.
#include "thumbnails/thumbnail_list.h"
#include "thumbnails/thumbnail_list_parts.h"

#include "thumbnails/thumbnail_jpeg.h"
#include "thumbnails/thumbnail_schemes.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPainterPath>

namespace {

constexpr int kPictureGap = 2;
constexpr int kZoomMargin = 10;
constexpr QPoint kBannerPlace{10, 1};

// A size larger than the area gives a negative offset, so it sticks out about equally on both
// sides instead of being cut to fit.
QRect centredIn(const QRect& area, QSize size)
{
    return {area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
            size.width(), size.height()};
}

void fillVertical(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect, gradient);
}

// The size is both the length of the arrow and half its height. A left arrow with its tip at (50,
// 20) and size 6 has its other corners at (56, 14) and (56, 26). Pen and brush are the caller's.
void drawArrow(QPainter& painter, QPointF tip, double size, bool pointsLeft)
{
    const double back = pointsLeft ? size : -size;
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip.x() + back, tip.y() - size);
    arrow.lineTo(tip.x() + back, tip.y() + size);
    arrow.closeSubpath();
    painter.drawPath(arrow);
}

} // namespace

void ThumbnailList::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), thumbnailScheme(scheme_).background);
    painter.setFont(captionFont_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Entries outside the exposed rectangle are skipped below, so a change of highlight, which
    // updates single entries, does not redraw the whole view.
    const auto [first, last] = visibleRange();
    const qreal ratio = viewport()->devicePixelRatioF();
    bool otherRatio = false;
    for (int i = first; i <= last; ++i) {
        const QRect rect = entryRect(i);
        if (!rect.intersects(event->rect()))
            continue;
        paintEntry(painter, i, rect);
        const QImage* thumbnail = d_->thumbnails.object(i);
        // Just the entries painted in this pass are compared; one without a cached image has no
        // ratio to compare.
        otherRatio = otherRatio || (thumbnail && thumbnail->devicePixelRatio() != ratio);
    }
    // The window went to a screen of another pixel ratio: those shown are decoded again for it.
    if (otherRatio)
        scheduleDecoding();
}

// Disabled wins over selected, and selected over hovered, for both fill and border. A disabled
// list still draws the wide border around its selected entries, in the disabled colour, so the
// selection stays recognisable.
void ThumbnailList::paintEntry(QPainter& painter, int index, const QRect& rect) const
{
    const ThumbnailScheme& scheme = thumbnailScheme(scheme_);
    const Entry& entry = d_->entries[std::size_t(index)];
    const bool enabled = isEnabled();
    const bool hovered = enabled && index == hoveredIndex_;
    const bool selected = d_->selection.isSelected(index);
    const QColor fill = !enabled ? scheme.disabledFill
        : selected                ? scheme.selectedFill
        : hovered                 ? scheme.hoverFill
                                  : scheme.normalFill;
    const QColor border = !enabled ? scheme.disabledBorder
        : selected                  ? scheme.selectedBorder
        : hovered                   ? scheme.hoverBorder
                                    : scheme.normalBorder;
    if (selected) {
        // The wide border is what remains of the first fill after the second covers the inside.
        painter.fillRect(rect, border);
        painter.fillRect(rect.adjusted(kSelectedBorderWidth, kSelectedBorderWidth, -kSelectedBorderWidth,
                                       -kSelectedBorderWidth),
                         fill);
    } else {
        painter.fillRect(rect, fill);
        painter.setPen(border);
        // A one-pixel outline reaches one pixel beyond the width and height given to drawRect.
        // Without the -1 the right and bottom edges would fall outside the entry and survive its
        // next repaint.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }

    // The content keeps its place whether or not the wide selection border is drawn.
    const QRect content = rect.adjusted(kSelectedBorderWidth, kSelectedBorderWidth, -kSelectedBorderWidth,
                                        -kSelectedBorderWidth);
    const QRect captionBand(content.left(), content.top(), content.width(), kCaptionHeight);
    painter.setPen(enabled ? scheme.captionText : scheme.disabledBorder);
    painter.drawText(captionBand, int(entry.captionAlignment),
                     painter.fontMetrics().elidedText(entry.caption, Qt::ElideRight, captionBand.width()));

    // Where the keys stand, marked only once the focus came by keyboard: the pointer's user
    // sees the selection, the keyboard's user needs to see the list has the focus.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange) && index == d_->selection.keyboardBase()) {
        // Dotted in the caption colour, which every scheme sets off against its fills.
        painter.save();
        painter.setPen(QPen(scheme.captionText, 1, Qt::DotLine));
        // Two pixels inside the entry on all sides; the right and bottom take 3 because of the
        // extra pixel drawRect covers.
        painter.drawRect(rect.adjusted(2, 2, -3, -3));
        painter.restore();
    }

    // What the caption leaves over. In a very small entry this can be empty, and then neither
    // thumbnail nor placeholder is drawn.
    const QRect picture = content.adjusted(0, kCaptionHeight + kPictureGap, 0, 0);
    if (picture.isEmpty())
        return;
    if (const QImage* thumbnail = d_->thumbnails.object(index)) {
        // In layout pixels the thumbnail takes the size it has on a 1:1 screen; its own pixels,
        // decoded for the screen's ratio, fill that rectangle's device pixels.
        const qreal ratio = thumbnail->devicePixelRatio();
        const QSize shown = ratio == 1 || entry.pixelSize.isEmpty()
            ? thumbnail->size()
            : fittedThumbnailSize(entry.pixelSize, QSize(kMaxEntrySize, kMaxEntrySize));
        // The second fitting brings the size down to the room this entry has at present, while the
        // first one works with the largest entry.
        painter.drawImage(centredIn(picture, fittedThumbnailSize(shown, picture.size())), *thumbnail);
    } else
        paintPlaceholder(painter, picture, entry.state == DecodeState::Failed);
}

void ThumbnailList::paintPlaceholder(QPainter& painter, const QRect& area, bool failed) const
{
    const ThumbnailScheme& scheme = thumbnailScheme(scheme_);
    // The frame is half the shorter side wide and three quarters of that high. An area of 120 by
    // 90 gives side 45 and a frame of 45 by 33, rounded down.
    const int side = std::min(area.width(), area.height()) / 2;
    const QRect frame = centredIn(area, QSize(side, side * 3 / 4));
    // The same painter goes on to the next entries, which must not inherit the antialiasing, pen
    // or brush set here.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(scheme.normalBorder, 2, failed ? Qt::SolidLine : Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 3, 3);
    if (failed) {
        painter.drawLine(frame.topLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomLeft());
    } else {
        // A mountain and a sun: a picture still to come.
        QPainterPath mountain;
        // The points are fractions of the frame, so the drawing keeps its shape at any entry size.
        mountain.moveTo(frame.left() + frame.width() * 0.15, frame.bottom() - frame.height() * 0.2);
        mountain.lineTo(frame.left() + frame.width() * 0.45, frame.top() + frame.height() * 0.35);
        mountain.lineTo(frame.left() + frame.width() * 0.85, frame.bottom() - frame.height() * 0.2);
        painter.drawPath(mountain);
        painter.drawEllipse(QPointF(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.3),
                            frame.width() * 0.07, frame.width() * 0.07);
    }
    painter.restore();
}

// Relies on bandEvent having called prepareBanner before the painter was opened, as banner_ is
// drawn exactly as it stands.
void ThumbnailList::paintHeader(QPainter& painter) const
{
    const ThumbnailScheme& scheme = thumbnailScheme(scheme_);
    const QRect band = header_->rect();
    fillVertical(painter, band, scheme.headerTop, scheme.headerBottom);
    painter.drawPixmap(kBannerPlace, banner_);
    painter.setPen(scheme.normalBorder);
    painter.drawLine(band.bottomLeft(), band.bottomRight());
}

void ThumbnailList::paintFooter(QPainter& painter) const
{
    const ThumbnailScheme& scheme = thumbnailScheme(scheme_);
    const QRect band = footer_->rect();
    fillVertical(painter, band, scheme.footerTop, scheme.footerBottom);
    painter.setPen(scheme.normalBorder);
    painter.drawLine(band.topLeft(), band.topRight());
    for (int button = 0; button < 4; ++button)
        paintNavigatorButton(painter, NavigatorButton(button));
}

void ThumbnailList::paintNavigatorButton(QPainter& painter, NavigatorButton button) const
{
    const QRect inList = navigatorButtonRect(button);
    if (inList.isEmpty())
        return;
    const ThumbnailScheme& scheme = thumbnailScheme(scheme_);
    // navigatorButtonRect answers in list coordinates, while this painter works in those of the
    // footer. With the footer at (0, 300), a button at (200, 305) is drawn at (200, 5).
    const QRect rect = inList.translated(-footer_->pos());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(scheme.navigatorBorder);
    painter.setBrush(scheme.navigatorFill);
    // The half pixel puts the one-pixel outline on pixel centres; on whole coordinates
    // antialiasing would smear it over two rows.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? scheme.navigatorArrow : scheme.disabledBorder);
    const bool left = button == NavigatorButton::PreviousPage || button == NavigatorButton::PreviousEntry;
    const bool page = button == NavigatorButton::PreviousPage || button == NavigatorButton::NextPage;
    const QPointF centre = QRectF(rect).center();
    const double size = 6;
    const double offset = page ? size / 2 + 1 : 0;
    // The tip lies half a length from the centre, which centres a single arrow: around x 50 with
    // size 6, a right arrow runs from 47 to 53. Page buttons shift this arrow and add a second one
    // pointing the same way.
    const double tipX = centre.x() + (left ? -size / 2 : size / 2);
    drawArrow(painter, {tipX - offset, centre.y()}, size, left);
    if (page)
        drawArrow(painter, {tipX + offset + (left ? 1 : -1) * size / 2, centre.y()}, size, left);
    painter.restore();
}

void ThumbnailList::paintZoom(QPainter& painter) const
{
    const ThumbnailScheme& scheme = thumbnailScheme(scheme_);
    const QRect all = zoomView_->rect();
    // The view lies over the list, so its whole area is filled before anything else.
    painter.fillRect(all, scheme.background);
    const QRect captionBand(kZoomMargin, kZoomMargin, all.width() - 2 * kZoomMargin, 2 * kCaptionHeight);
    painter.setPen(scheme.captionText);
    painter.setFont(bandFont_);
    painter.drawText(captionBand, Qt::AlignCenter, caption(zoomIndex_));
    const QRect area = all.adjusted(kZoomMargin, kZoomMargin + captionBand.height(), -kZoomMargin, -kZoomMargin);
    // No image is at hand when the cache had no thumbnail and the decoder has not delivered yet;
    // the caption is then all there is.
    if (d_->zoomImage.isNull() || area.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling also enlarges, so a small preview fills the same area as the finished picture, only
    // coarser. An image of 160 by 120 in an area of 400 by 400 is shown at 400 by 300.
    const QSize shown = d_->zoomImage.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(centredIn(area, shown), d_->zoomImage);
}
