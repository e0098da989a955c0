// Nearest-neighbour drawing into a rectangle: scaled, mirrored and clipped, and the sides it refuses.

#include <doctest/doctest.h>

#include <cstdint>
#include <cstdlib>

#include "picture/nearest_draw.h"
#include "picture/picture_error.h"
#include "picture/raster.h"
#include "picture_test_support.h"

using namespace velmora;
using picture_test::coordinateSource;

namespace {

void drawAll(Raster& canvas, const Raster& source, const Rect& rect)
{
    NearestDraw draw(canvas, {source.width(), source.height()}, rect);
    for (int y = 0; y < source.height(); ++y)
        if (draw.needsRow(y))
            draw.drawRow(y, source.row(y));
}

constexpr Rgb kBackground{1, 2, 3};

} // namespace

// The covered area is exactly the clipped rectangle, and each covered pixel takes a source pixel
// that overlaps the part of the source mapped onto it: the full source extent spans the
// rectangle, starting at Left (Top) and running towards Right (Bottom), mirrored when inside out.
TEST_CASE("draws scaled into the rectangle")
{
    struct Row {
        const char* name;
        int sourceWidth, sourceHeight, canvasWidth, canvasHeight;
        Rect rect;
    };
    const Row rows[] = {
        {"one to one", 6, 4, 6, 4, {0, 0, 6, 4}},
        {"shrinking", 30, 20, 8, 5, {0, 0, 8, 5}},
        {"enlarging repeats rows and columns", 3, 2, 10, 7, {0, 0, 10, 7}},
        {"centred band, odd difference", 12, 8, 12, 12, {0, 2, 12, 10}},
        {"squeezed into the middle", 20, 10, 10, 10, {3, 0, 7, 10}},
        {"mirrored left to right, clipped", 40, 10, 5, 5, {7, 0, -2, 5}},
        {"mirrored top to bottom, clipped", 10, 40, 5, 5, {0, 7, 5, -2}},
        {"mirrored both ways", 9, 9, 9, 9, {9, 9, 0, 0}},
        {"empty rectangle draws nothing", 4, 4, 6, 6, {3, 0, 3, 6}},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Rect& rect = row.rect;
            const Raster source = coordinateSource(row.sourceWidth, row.sourceHeight);
            Raster canvas(row.canvasWidth, row.canvasHeight);
            canvas.fill(kBackground);
            drawAll(canvas, source, rect);

            // Offset of canvas position p from the picture's origin, or -1 outside the picture.
            const auto offset = [](std::int64_t p, std::int64_t from, std::int64_t to) -> std::int64_t {
                if (from <= to)
                    return p >= from && p < to ? p - from : -1;
                return p >= to && p < from ? from - 1 - p : -1;
            };
            const auto overlaps = [](std::int64_t index, std::int64_t k, std::int64_t extent, std::int64_t span) {
                return index * span < (k + 1) * extent && (index + 1) * span > k * extent;
            };
            const std::int64_t spanX = std::abs(rect.right - rect.left);
            const std::int64_t spanY = std::abs(rect.bottom - rect.top);
            for (int y = 0; y < row.canvasHeight; ++y)
                for (int x = 0; x < row.canvasWidth; ++x) {
                    CAPTURE(x);
                    CAPTURE(y);
                    const Rgb pixel = canvas.pixel(x, y);
                    const std::int64_t kx = offset(x, rect.left, rect.right);
                    const std::int64_t ky = offset(y, rect.top, rect.bottom);
                    if (kx < 0 || ky < 0) {
                        REQUIRE(pixel == kBackground);
                        continue;
                    }
                    REQUIRE(int(pixel.b) == 7);
                    REQUIRE(overlaps(pixel.r, kx, row.sourceWidth, spanX));
                    REQUIRE(overlaps(pixel.g, ky, row.sourceHeight, spanY));
                }
        }
    }
}

TEST_CASE("draw refuses sides no JPEG has")
{
    Raster canvas(4, 4);
    CHECK_THROWS_AS(NearestDraw(canvas, {65536, 1}, Rect{0, 0, 4, 4}), PictureTooLarge);
    CHECK_THROWS_AS(NearestDraw(canvas, {1, std::int64_t(1) << 40}, Rect{0, 0, 4, 4}), PictureTooLarge);
    NearestDraw(canvas, {65535, 65535}, Rect{0, 0, 4, 4});
}
