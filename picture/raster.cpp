/*
 * Sizes, allocates and paints a buffer of 3-byte pixels. The constructor has the size checked
 * against the memory bound before it narrows the sides to int and allocates. Single-pixel access
 * does no bounds check, so x and y must lie inside the raster; the painting methods return early
 * on an empty one.
 */
#include "picture/raster.h"

#include <algorithm>
#include <cstring>

#include <limits>

#include "jpeg/memory_bound.h"
#include "picture/picture_error.h"

namespace velmora {

std::uint64_t workingImageBytes(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return multiplyBytes(multiplyBytes(std::uint64_t(width), std::uint64_t(height)), Raster::kBytesPerPixel);
}

void requireWorkingImageFits(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return;
    // Saturated byte counts compare as too large instead of wrapping round to a small number; 100
    // x 50 counts as 15000 bytes.
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()
        || workingImageBytes(width, height) > conversionMemoryBound())
        throw PictureTooLarge();
}

Raster::Raster(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return;
    requireWorkingImageFits(width, height);
    width_ = int(width);
    height_ = int(height);
    pixels_ = allocateLargeBuffer(stride() * std::size_t(height_));
}

Rgb Raster::pixel(int x, int y) const
{
    const std::uint8_t* p = row(y) + std::size_t(x) * kBytesPerPixel;
    return {p[0], p[1], p[2]};
}

void Raster::setPixel(int x, int y, Rgb colour)
{
    std::uint8_t* p = row(y) + std::size_t(x) * kBytesPerPixel;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

void Raster::fill(Rgb colour)
{
    if (empty())
        return;
    for (int x = 0; x < width_; ++x)
        setPixel(x, 0, colour);
    // Starts at 1, as memcpy must not copy row 0 onto itself.
    for (int y = 1; y < height_; ++y)
        std::memcpy(row(y), row(0), stride());
}

void Raster::drawOutline(Rgb colour)
{
    if (empty())
        return;
    // Corners, and both edges of a one-pixel side, are written twice with the same colour.
    for (int x = 0; x < width_; ++x) {
        setPixel(x, 0, colour);
        setPixel(x, height_ - 1, colour);
    }
    for (int y = 0; y < height_; ++y) {
        setPixel(0, y, colour);
        setPixel(width_ - 1, y, colour);
    }
}

} // namespace velmora
