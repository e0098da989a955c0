// The canvas operations: fill and outline, nearest-neighbour drawing into a rectangle
// (scaled, mirrored, clipped), quarter turns with their message pump, and the size bound.

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "conversion_test_support.h"
#include "convert/core/errors.h"
#include "convert/core/rotation.h"
#include "jpeg/memory_bound.h"
#include "picture/nearest_draw.h"
#include "picture/picture_error.h"
#include "picture/raster.h"

using namespace velmora;

namespace {

// A source whose every pixel names its own column and row, so a drawn pixel tells where it came from.
Raster coordinateSource(int width, int height)
{
    // Red holds the column and green the row, each in one byte, so sides must stay within 256 for
    // a pixel to name a single place. Blue is the same throughout and marks a pixel as coming from
    // a source.
    Raster source(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.setPixel(x, y, {std::uint8_t(x), std::uint8_t(y), 7});
    return source;
}

// Offers each source row once, from top to bottom, and passes on only those the drawing asks for.
// When 2 rows are enlarged to 7, a single offer must therefore be enough for several canvas rows.
void drawAll(Raster& canvas, const Raster& source, const Rect& rect)
{
    NearestDraw draw(canvas, {source.width(), source.height()}, rect);
    for (int y = 0; y < source.height(); ++y)
        if (draw.needsRow(y))
            draw.drawRow(y, source.row(y));
}

// Its blue of 3 differs from the 7 of every source pixel, so an untouched canvas pixel cannot pass
// for a drawn one.
constexpr Rgb kBackground{1, 2, 3};

} // namespace

TEST_CASE("fills and outlines")
{
    Raster canvas(5, 4);
    canvas.fill({10, 20, 30});
    canvas.drawOutline({0, 0, 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || x == 4 || y == 0 || y == 3;
            REQUIRE(canvas.pixel(x, y) == (border ? Rgb{0, 0, 0} : Rgb{10, 20, 30}));
        }
    // A raster with one side of zero holds no pixels, though its other side is 7. Filling and
    // outlining must accept it and do nothing.
    Raster empty(0, 7);
    CHECK(empty.empty());
    empty.fill({});
    empty.drawOutline({});
}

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
    // Right and bottom lie just outside the rectangle: {0, 2, 12, 10} covers rows 2 to 9. A side
    // given in reverse mirrors the picture, and coordinates may lie outside the canvas, as in {7,
    // 0, -2, 5}.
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
                // For a mirrored side the offset counts back from the far edge. With left 7 and
                // right -2, canvas columns 0 to 4 have offsets 6 down to 2; the other offsets are
                // clipped away.
                if (from <= to)
                    return p >= from && p < to ? p - from : -1;
                return p >= to && p < from ? from - 1 - p : -1;
            };
            // Source pixel index covers index/extent to (index+1)/extent of the picture, and
            // canvas pixel k covers k/span to (k+1)/span. Multiplying out avoids fractions. When
            // 30 columns shrink to 8, k = 1 accepts source columns 3 to 7, so the test does not
            // fix which of the overlapping pixels is taken.
            const auto overlaps = [](std::int64_t index, std::int64_t k, std::int64_t extent, std::int64_t span) {
                return index * span < (k + 1) * extent && (index + 1) * span > k * extent;
            };
            // The span is zero for the empty rectangle, but offset then returns -1 for every
            // column, so overlaps is never asked about a zero span.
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

TEST_CASE("turns quarter turns")
{
    // Where source pixel (x, y) of a W x H canvas lands: (a*x + b*y + c*(W-1) + d*(H-1), ...).
    using Mapping = std::array<int, 8>;
    const Mapping none{1, 0, 0, 0, 0, 1, 0, 0};
    // Worked on the 37 x 5 canvas, tx = 4 - y and ty = x: the top left pixel (0, 0) lands at (4,
    // 0), the top right corner of a 5 x 37 canvas. Anticlockwise has tx = y and ty = 36 - x, which
    // sends the same pixel to (0, 36).
    const Mapping clockwise{0, -1, 0, 1, 1, 0, 0, 0};
    const Mapping half{-1, 0, 1, 0, 0, -1, 0, 1};
    const Mapping anticlockwise{0, 1, 0, 0, -1, 0, 1, 0};
    struct Row {
        const char* name;
        const char* rotation;
        int width, height;
        Mapping mapping;
    };
    // Angles count in whole quarter turns and the remainder is dropped, so 135 is one turn. Turns
    // beyond four come round again, so 450 ends as one clockwise turn. Unequal sides make a
    // missing swap of width and height show up.
    const Row rows[] = {
        {"0", "0", 37, 5, none},
        {"+90", "+90", 37, 5, clockwise},
        {"+180", "+180", 37, 5, half},
        {"+270", "+270", 37, 5, anticlockwise},
        {"-90", "-90", 37, 5, anticlockwise},
        {"-180", "-180", 37, 5, half},
        {"-270", "-270", 37, 5, clockwise},
        {"empty", "", 37, 5, none},
        {"+135 is one turn", "+135", 37, 5, clockwise},
        {"+450 is five turns", "+450", 37, 5, clockwise},
        {"single column", "+90", 1, 6, clockwise},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const int width = row.width, height = row.height;
            const Mapping& mapping = row.mapping;
            const Raster original = coordinateSource(width, height);
            Raster canvas = coordinateSource(width, height);
            // The turn replaces the contents and the size of the canvas itself, hence the separate
            // original to compare with. The empty callback shows that turning works without a
            // pump.
            rotateCanvas(canvas, parseRotation(row.rotation), {});
            // When x has no part in tx, the picture lies on its side and width and height have
            // changed places.
            const bool swapped = mapping[0] == 0;
            REQUIRE(canvas.width() == (swapped ? height : width));
            REQUIRE(canvas.height() == (swapped ? width : height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int tx = mapping[0] * x + mapping[1] * y + mapping[2] * (width - 1) + mapping[3] * (height - 1);
                    const int ty = mapping[4] * x + mapping[5] * y + mapping[6] * (width - 1) + mapping[7] * (height - 1);
                    CAPTURE(x);
                    CAPTURE(y);
                    REQUIRE(canvas.pixel(tx, ty) == original.pixel(x, y));
                }
        }
    }
}

// The counts reveal how a turn is carried out: 180 is two turns, 37 + 5 = 42 calls, and -270 is
// three, 37 + 5 + 37 = 79, not the single opposite turn that would give the same picture.
TEST_CASE("pumps once per column of every turn")
{
    struct Row {
        const char* name;
        const char* rotation;
        int calls;
    };
    // A 37 x 5 canvas: the first turn has 37 columns, the second 5, and so on.
    const Row rows[] = {
        {"0", "0", 0},
        {"+90", "+90", 37},
        {"-90", "-90", 37},
        {"+180", "+180", 42},
        {"-270", "-270", 79},
        {"+89 turns nothing", "+89", 0},
        {"junk", "x90", 0},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            Raster canvas = coordinateSource(37, 5);
            int pumped = 0;
            rotateCanvas(canvas, parseRotation(row.rotation), [&] { ++pumped; });
            CHECK(pumped == row.calls);

            // An empty canvas has no columns to turn. The counter is not reset, so it must still
            // hold the count from the first canvas.
            Raster empty;
            rotateCanvas(empty, 90, [&] { ++pumped; });
            CHECK(pumped == row.calls);
        }
    }
}

TEST_CASE("parses the rotation text")
{
    struct Row {
        const char* name;
        const char* text;
        int angle;
    };
    // The text must be at most one sign followed by digits and nothing else. Whatever fails this,
    // or does not fit in 32 bits, gives 0 and so no turn; it is neither cut short nor clamped, so
    // "90deg" is not read as 90.
    const Row rows[] = {
        {"0", "0", 0},
        {"+90", "+90", 90},
        {"-270", "-270", -270},
        {"no sign", "180", 180},
        {"empty", "", 0},
        {"sign alone", "-", 0},
        {"two signs", "+-90", 0},
        {"letters", "90deg", 0},
        {"space", " 90", 0},
        {"beyond 32 bits", "+99999999999", 0},
        {"largest", "2147483647", 2147483647},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name) { CHECK(parseRotation(row.text) == row.angle); }
    }
}

TEST_CASE("refuses images beyond the bound")
{
    struct Row {
        const char* name;
        std::int64_t width, height;
    };
    const std::int64_t wide = 65535;
    // The division rounds down to the rows that still fit, and one more makes the smallest height
    // that must be refused at this width.
    const std::int64_t rowsBeyondBound = std::int64_t(conversionMemoryBound() / (Raster::kBytesPerPixel * wide)) + 1;
    // The last two rows guard the arithmetic: 2^32 cut to 32 bits would be 0 and look like an
    // empty image, and 2^40 x 2^40 is 2^80, which wraps in 64 bits, so the sides have to be
    // checked before they are multiplied.
    const Row rows[] = {
        {"one row beyond the memory bound", wide, rowsBeyondBound},
        {"side beyond 32 bits", std::int64_t(1) << 32, 1},
        {"product beyond 64 bits", std::int64_t(1) << 40, std::int64_t(1) << 40},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            CHECK_THROWS_WITH_AS(Raster(row.width, row.height), "Out of system resources", PictureTooLarge);
            // Up to the bound is accepted: a 32-bit build (2 GiB) or a small machine draws it lower.
            const std::int64_t rowsWithinBound = std::int64_t(conversionMemoryBound() / (Raster::kBytesPerPixel * 65535));
            // There is nothing to compare here: an exception would fail the test. The height is at
            // most 65535 / 4 = 16383 rows.
            requireWorkingImageFits(65535, std::min<std::int64_t>(65535 / 4, rowsWithinBound));
        }
    }
}

TEST_CASE("draw refuses sides no JPEG has")
{
    Raster canvas(4, 4);
    // 65535 is the longest side a JPEG header can state, so 65536 is the first to be refused. The
    // 2^40 in the next check would become 0 if it were narrowed to 32 bits before the comparison.
    CHECK_THROWS_AS(NearestDraw(canvas, {65536, 1}, Rect{0, 0, 4, 4}), PictureTooLarge);
    CHECK_THROWS_AS(NearestDraw(canvas, {1, std::int64_t(1) << 40}, Rect{0, 0, 4, 4}), PictureTooLarge);
    // The largest size must be accepted without throwing. Only the source's size is given, so no
    // pixels of that size are needed.
    NearestDraw(canvas, {65535, 65535}, Rect{0, 0, 4, 4});
}
