/*
 * Rearranges a raster's pixels to suit an orientation number. Orientations 2 to 4 are built from a
 * left-right and a top-bottom mirror in place, while 5 to 8 copy each pixel into a new raster with
 * the sides exchanged. orientedSize follows the same 5 to 8 rule, so it gives the resulting size
 * without touching pixels.
 */
#include "convert/core/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

void swapPixels(std::uint8_t* a, std::uint8_t* b)
{
    std::swap_ranges(a, a + Raster::kBytesPerPixel, b);
}

// Swaps inwards from both ends and stops at half the width; going further would undo the swaps.
// With width 5, columns 0 and 4 and columns 1 and 3 change places, and column 2 stays.
void mirrorRows(Raster& picture)
{
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width / 2; ++x)
            swapPixels(row + x * Raster::kBytesPerPixel, row + (width - 1 - x) * Raster::kBytesPerPixel);
    }
}

void mirrorColumns(Raster& picture)
{
    const int height = picture.height();
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(picture.row(y), picture.row(y) + picture.stride(), picture.row(height - 1 - y));
}

// Orientations 5 to 8: shown pixel (X, Y) of the height x width result comes from stored (x, y).
//   5 transpose:            X = y,         Y = x
//   6 turned clockwise:     X = h - 1 - y, Y = x
//   7 transverse:           X = h - 1 - y, Y = w - 1 - x
//   8 turned anticlockwise: X = y,         Y = w - 1 - x
Raster exchangeSides(const Raster& stored, int orientation)
{
    const int w = stored.width();
    const int h = stored.height();
    Raster shown(h, w);
    const bool mirrorX = orientation == 6 || orientation == 7;
    const bool mirrorY = orientation == 7 || orientation == 8;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = stored.row(y);
        // For example, with orientation 6 and a stored picture 3 wide and 2 high, pixel (0, 0)
        // goes to (1, 0), the top right corner of the 2 x 3 result.
        const int shownX = mirrorX ? h - 1 - y : y;
        for (int x = 0; x < w; ++x) {
            const int shownY = mirrorY ? w - 1 - x : x;
            std::memcpy(shown.row(shownY) + std::size_t(shownX) * Raster::kBytesPerPixel,
                        from + std::size_t(x) * Raster::kBytesPerPixel, Raster::kBytesPerPixel);
        }
    }
    return shown;
}

} // namespace

bool orientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

ImageSize orientedSize(ImageSize stored, int orientation)
{
    return orientationSwapsSides(orientation) ? ImageSize{stored.height, stored.width} : stored;
}

void applyOrientation(Raster& picture, int orientation)
{
    switch (orientation) {
    case 2:
        mirrorRows(picture);
        break;
    case 3:
        // The two mirrors together make a half turn, and their order does not matter.
        mirrorRows(picture);
        mirrorColumns(picture);
        break;
    case 4:
        mirrorColumns(picture);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        // An empty picture has no pixels to move, so no second raster is made for it.
        if (!picture.empty())
            picture = exchangeSides(picture, orientation);
        break;
    default:
        break;
    }
}

} // namespace velmora
