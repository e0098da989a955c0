/*
 * Paints the banner picture in code: makeThumbnailBanner hands one painter to helpers that lay the
 * gradient, the camera and the lettering over each other, in that order.
 */
#include "thumbnails/thumbnail_banner.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

void paintBackdrop(QPainter& p)
{
    QLinearGradient sky(0, 0, kBannerWidth, kBannerHeight);
    sky.setColorAt(0.0, QColor(0x1d, 0x4e, 0x89));
    sky.setColorAt(0.6, QColor(0x2f, 0x80, 0xc8));
    sky.setColorAt(1.0, QColor(0xf2, 0xa3, 0x3a));
    p.fillRect(QRect(0, 0, kBannerWidth, kBannerHeight), sky);
}

void paintCamera(QPainter& p)
{
    const QRectF body(28, 52, 170, 118);
    p.setPen(QPen(QColor(0xf5, 0xf5, 0xf5), 6));
    p.setBrush(QColor(0x22, 0x22, 0x2a));
    // Drawn before the body, whose top edge at 52 lies above this piece's bottom at 60, so the
    // body covers its lower end.
    p.drawRoundedRect(QRectF(64, 34, 58, 26), 6, 6);
    p.drawRoundedRect(body, 16, 16);
    p.setBrush(QColor(0x55, 0x9b, 0xe0));
    p.drawEllipse(body.center(), 40, 40);
    p.setBrush(QColor(0x12, 0x2a, 0x44));
    p.drawEllipse(body.center(), 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x4a));
    p.drawEllipse(QPointF(176, 70), 8, 8);
}

void paintTitle(QPainter& p)
{
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(76);
    title.setBold(true);
    p.setFont(title);
    // As a path the letters take an outline and a white fill in one call; y 140 is their baseline.
    QPainterPath text;
    text.addText(226, 140, title, QStringLiteral("TX3920"));
    p.setPen(QPen(QColor(0x10, 0x25, 0x40), 6));
    p.setBrush(Qt::white);
    p.drawPath(text);
}

} // namespace

QImage makeThumbnailBanner()
{
    // The new image's pixels are undefined until paintBackdrop fills the whole area.
    QImage banner(kBannerWidth, kBannerHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(p);
    paintCamera(p);
    paintTitle(p);
    return banner;
}
