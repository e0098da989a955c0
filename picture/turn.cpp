#include "picture/turn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

// Columns copied together: reading a run of neighbouring source pixels per row keeps the
// copy cache-friendly, while the pump still runs once for each of those columns.
constexpr int kColumnsPerBlock = 16;

void swapPixels(std::uint8_t* a, std::uint8_t* b)
{
    std::swap_ranges(a, a + Raster::kBytesPerPixel, b);
}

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

void runPump(const MessagePump& pump, int times)
{
    if (!pump)
        return;
    for (int i = 0; i < times; ++i)
        pump();
}

// Every turn that exchanges the sides: pixel (x, y) of the w x h picture goes to (X, Y) of
// the h x w result.
//   transpose (orientation 5):                       X = y,         Y = x
//   clockwise (orientation 6, a quarter turn):       X = h - 1 - y, Y = x
//   transverse (orientation 7):                      X = h - 1 - y, Y = w - 1 - x
//   anticlockwise (orientation 8, a quarter turn):   X = y,         Y = w - 1 - x
// The pump runs once for every column of the picture.
Raster exchangeSides(const Raster& stored, bool mirrorX, bool mirrorY, const MessagePump& pump)
{
    const int w = stored.width();
    const int h = stored.height();
    Raster shown(h, w);
    for (int first = 0; first < w; first += kColumnsPerBlock) {
        const int columns = std::min(kColumnsPerBlock, w - first);
        runPump(pump, columns);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* from = stored.row(y) + std::size_t(first) * Raster::kBytesPerPixel;
            const std::size_t shownX = std::size_t(mirrorX ? h - 1 - y : y) * Raster::kBytesPerPixel;
            for (int i = 0; i < columns; ++i) {
                const int x = first + i;
                std::memcpy(shown.row(mirrorY ? w - 1 - x : x) + shownX, from + std::size_t(i) * Raster::kBytesPerPixel,
                            Raster::kBytesPerPixel);
            }
        }
    }
    return shown;
}

} // namespace

void applyOrientation(Raster& picture, int orientation)
{
    switch (orientation) {
    case 2:
        mirrorRows(picture);
        break;
    case 3:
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
        if (!picture.empty())
            picture = exchangeSides(picture, orientation == 6 || orientation == 7, orientation == 7 || orientation == 8, {});
        break;
    default:
        break;
    }
}

Raster quarterTurn(const Raster& canvas, bool clockwise, const MessagePump& pump)
{
    return exchangeSides(canvas, clockwise, !clockwise, pump);
}

void rotateCanvas(Raster& canvas, int angle, const MessagePump& pump)
{
    if (canvas.empty())
        return;
    const std::int64_t turns = std::abs(std::int64_t(angle)) / 90;
    for (std::int64_t i = 0; i < turns; ++i)
        canvas = quarterTurn(canvas, angle > 0, pump);
}

} // namespace velmora
