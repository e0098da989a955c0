#pragma once
// Helpers shared by the picture layer's tests: readable failures for colours and rectangles, and
// a source whose every pixel names its own place.

#include <doctest/doctest.h>

#include <cstdint>
#include <ostream>

#include "picture/image_size.h"
#include "picture/raster.h"

namespace velmora {

inline std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    return out << "Rgb(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}

inline std::ostream& operator<<(std::ostream& out, const Rect& rect)
{
    return out << "Rect{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

} // namespace velmora

namespace picture_test {

// A source whose every pixel names its own column and row, so a drawn pixel tells where it came from.
inline velmora::Raster coordinateSource(int width, int height)
{
    velmora::Raster source(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.setPixel(x, y, {std::uint8_t(x), std::uint8_t(y), 7});
    return source;
}

} // namespace picture_test
