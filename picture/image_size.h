#pragma once
// The one size type of a picture, and the rectangles pictures are drawn into. Qt's QSize only
// appears where a picture crosses into the window.

#include <cstdint>

namespace velmora {

struct ImageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// Right and Bottom are exclusive.
struct Rect {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The size a picture of fullSize takes when fitted inside box, aspect kept, never enlarged
// (0 x 0 when either is empty).
ImageSize fitInside(ImageSize fullSize, ImageSize box);

// Orientations 5 to 8 show the stored picture with its width and height exchanged.
bool orientationSwapsSides(int orientation);

// The size of the picture as its orientation shows it (and, the same, the stored size of a
// picture shown at this size).
ImageSize orientedSize(ImageSize stored, int orientation);

} // namespace velmora
