/*
 * Sets aside 80 pixels above and 40 below the viewport.
 */
#include "platform/thumbnail_list.h"

ThumbnailList::ThumbnailList(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setViewportMargins(0, kHeaderHeight, 0, kFooterHeight);
}
