// The picture type: fill and outline, and the size bound every picture is allocated within.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>

#include "jpeg/memory_bound.h"
#include "picture/picture_error.h"
#include "picture/raster.h"
#include "picture_test_support.h"

using namespace velmora;

TEST_CASE("fills and outlines")
{
    Raster canvas(5, 4);
    canvas.fill({10, 20, 30});
    canvas.drawOutline({0, 0, 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // On the 5 x 4 canvas this leaves 3 x 2 inner pixels with the fill colour, so the
            // outline must be one pixel thick and lie inside the picture.
            const bool border = x == 0 || x == 4 || y == 0 || y == 3;
            REQUIRE(canvas.pixel(x, y) == (border ? Rgb{0, 0, 0} : Rgb{10, 20, 30}));
        }
    // With no columns there is no pixel to write, yet the height is 7, so both calls must cope
    // with rows of zero length.
    Raster empty(0, 7);
    CHECK(empty.empty());
    empty.fill({});
    empty.drawOutline({});
}

TEST_CASE("refuses images beyond the bound")
{
    struct Row {
        const char* name;
        std::int64_t width, height;
    };
    const std::int64_t wide = 65535;
    const std::int64_t rowsBeyondBound = std::int64_t(conversionMemoryBound() / (Raster::kBytesPerPixel * wide)) + 1;
    // The last two rows catch sizes that shrink when narrowed: 2^32 cut to 32 bits is 0, and 2^40
    // x 2^40 is 2^80, which wraps to 0 in 64 bits and would pass a check on the product.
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
            requireWorkingImageFits(65535, std::min<std::int64_t>(65535 / 4, rowsWithinBound));
        }
    }
}
