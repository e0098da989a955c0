#pragma once

#include <QAbstractScrollArea>

// The thumbnail list: a scroll area that paints captioned thumbnails between an 80-pixel
// header band and a 40-pixel footer band. Controls may be placed on the bands as children.
class ThumbnailList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 80;
    static constexpr int kFooterHeight = 40;

    explicit ThumbnailList(QWidget* parent = nullptr);
};
