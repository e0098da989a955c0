#pragma once

#include <QColor>
#include <QString>

// The colours of one look of the thumbnail list. A scheme only recolours: no size changes.
struct ThumbnailScheme {
    QString name;
    QColor background;
    QColor headerTop, headerBottom, headerText;
    QColor footerTop, footerBottom, footerText;
    QColor captionText;
    QColor normalFill, normalBorder;
    QColor hoverFill, hoverBorder;
    QColor selectedFill, selectedBorder;
    QColor disabledFill, disabledBorder;
    QColor navigatorFill, navigatorBorder, navigatorArrow;
};

// The seven schemes, in the order of the colour-scheme drop-down list.
constexpr int kThumbnailSchemeCount = 7;
constexpr int kDefaultThumbnailScheme = 4;

// The scheme at index; index must lie from 0 to kThumbnailSchemeCount - 1.
const ThumbnailScheme& thumbnailScheme(int index);
