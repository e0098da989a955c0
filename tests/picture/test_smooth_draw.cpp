// The smooth draw: the memory it holds against its estimate, and the reduced decode it asks for.

#include <doctest/doctest.h>

#include "picture/image_size.h"
#include "picture/raster.h"
#include "picture/smooth_draw.h"
#include "picture_test_support.h"

using namespace velmora;

// A row of each side's extreme: the filter's sums, weights and rows never pass what the estimate
// reserved for them, mirrored, clipped, enlarged along one side or made a single pixel wide.
TEST_CASE("the smooth draw holds no more than its estimate")
{
    struct Row {
        ImageSize canvas, source;
        Rect rect;
    };
    const Row rows[] = {
        {{800, 533}, {2820, 1586}, {0, 0, 800, 533}},
        {{800, 800}, {2560, 1600}, {0, 150, 800, 650}},
        {{100, 100}, {3000, 7}, {0, 0, 100, 100}},
        {{1, 1}, {4000, 4000}, {0, 0, 1, 1}},
        {{50, 2000}, {900, 1000}, {0, 0, 50, 2000}},
        {{64, 64}, {333, 777}, {70, -10, -30, 90}},
        {{301, 3}, {302, 4000}, {0, 0, 301, 3}},
        {{97, 89}, {98, 90}, {0, 0, 97, 89}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.source.width);
        CAPTURE(row.source.height);
        Raster canvas(row.canvas.width, row.canvas.height);
        const SmoothDraw draw(canvas, row.source, row.rect);
        CHECK(draw.heldBytes() <= SmoothDraw::memoryBytes(row.canvas, row.source, row.rect));
    }
}

TEST_CASE("the decode keeps at least twice the drawn size")
{
    struct Row {
        ImageSize source;
        Rect rect;
        int reduction;
        bool smoothChroma;
    };
    const Row rows[] = {
        {{5640, 3172}, {0, 0, 800, 450}, 2, false},    // a quarter would leave 1410 < 1600
        {{3840, 2160}, {0, 0, 800, 450}, 2, false},
        {{6400, 4000}, {0, 0, 800, 500}, 4, false},
        {{8000, 8000}, {0, 0, 500, 500}, 8, false},
        {{2560, 1600}, {0, 0, 800, 500}, 1, false},    // drawn at less than half: plain chroma
        {{1600, 1200}, {0, 0, 1000, 750}, 1, true},    // drawn at more than half: smooth chroma
        {{3000, 200}, {0, 0, 800, 800}, 1, true},      // taller than its source
        {{4000, 4000}, {0, 0, 0, 0}, 1, true},
    };
    for (const Row& row : rows) {
        CAPTURE(row.source.width);
        const DecodeSettings settings = smoothDecodeSettings(row.source, row.rect);
        CHECK(settings.reduction == row.reduction);
        CHECK(settings.smoothChroma == row.smoothChroma);
        CHECK_FALSE(settings.exact);
    }
}
