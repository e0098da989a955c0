#pragma once
// The thumbnail list's inner state, shared by its own sources and by nothing else.

#include "thumbnails/thumbnail_list.h"
#include "thumbnails/thumbnail_selection.h"

#include <QCache>
#include <QImage>
#include <vector>

enum class ThumbnailList::DecodeState : unsigned char { Pending, Decoded, Failed };

struct ThumbnailList::Entry {
    QString path;
    std::filesystem::path nativePath;
    QString caption;
    Qt::Alignment captionAlignment = Qt::AlignHCenter | Qt::AlignTop;
    QSize pixelSize{0, 0};
    DecodeState state = DecodeState::Pending;
};

// The arithmetic of the present layout; entries run along `perLine` slots across the
// scrolling direction, then on in the next line.
struct ThumbnailList::Geometry {
    bool sideways = false;   // rows: lines are columns and the list scrolls sideways
    int perLine = 1;
    int side = kMaxEntrySize;
    int cell() const { return side + kSpacing; }
};

struct ThumbnailList::Press {
    bool active = false;
    bool dragging = false;
    QPoint position;   // viewport coordinates
    int scrollStart = 0;
    Qt::KeyboardModifiers modifiers;
    int navigator = -1;   // a NavigatorButton pressed, or -1
};

struct ThumbnailList::Parts {
    explicit Parts(int cacheKilobytes) : thumbnails(cacheKilobytes) {}

    std::vector<Entry> entries;
    // Flags, current index, keyboard position and look-up text, kept in step with entries.
    ThumbnailSelection selection;
    QCache<int, QImage> thumbnails;
    Geometry geometry;
    Press press;
    QImage zoomImage;
};
