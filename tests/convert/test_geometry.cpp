// The sizing arithmetic: scale, content, canvas and destination rectangle for every mode.

#include <doctest/doctest.h>

#include <cstdint>
#include <string>

#include "conversion_test_support.h"
#include "convert/core/errors.h"
#include "convert/core/geometry.h"

using namespace velmora;

namespace {

// Checks the sizing arithmetic on plain numbers, with no image files involved. Small helpers build
// ConversionOptions for a mode, geometryOf adds the target size and centring and calls
// computeGeometry, and tables of rows hold the exact scale, content, canvas and rectangle
// expected. Further cases go below that to scaledPixels and roundHalfEven, because a product that
// lands on or next to a half decides a whole pixel. Such products differ between double and
// extended precision, so tests either name the precision or ask for the build's own.
enum Flag { Square = 1, Centre = 2 };

// Of the flags only Square is read here; centring is an argument of geometryOf. The percentage is
// set in every mode but matters only in Percentage.
ConversionOptions sizing(SizingMode mode, int flags, int percent = 50)
{
    ConversionOptions options;
    options.mode = mode;
    options.square = (flags & Square) != 0;
    options.percent = percent;
    return options;
}

// These helpers leave the target size open; geometryOf fills it in from the row.
ConversionOptions fitWidth(int flags = 0) { return sizing(SizingMode::FitWidth, flags); }
ConversionOptions fitHeight(int flags = 0) { return sizing(SizingMode::FitHeight, flags); }
ConversionOptions fixedSize(int flags = 0) { return sizing(SizingMode::FixedSize, flags); }
// The percentage comes first here and the flags second, the other way round from sizing. Both are
// ints, so swapped arguments would still compile.
ConversionOptions percentage(int percent, int flags = 0) { return sizing(SizingMode::Percentage, flags, percent); }

// Works on its own copy of the options and overwrites width, height and centre, so the row's
// options stay as written and whatever they held for these three does not count.
Geometry geometryOf(ImageSize source, int width, int height, bool centre, ConversionOptions options,
                    ProductPrecision precision)
{
    options.width = width;
    options.height = height;
    options.centre = centre;
    return computeGeometry(source, options, precision);
}

} // namespace

TEST_CASE("computes every mode")
{
    // The first w and h are the source size, W and H the target size asked for, and the remaining
    // columns are the results compared at the end of the test.
    struct Row {
        const char* name;
        int w, h;
        ConversionOptions options;
        int W, H;
        bool centre;
        double r;
        int cw, ch, CW, CH;
        Rect rect;
    };
    // The fifteen worked examples (example 14 as the 64-bit build gives it).
    const Row rows[] = {
        {"1 default settings", 1600, 1200, fixedSize(), 320, 240, true, 0.2, 320, 240, 320, 240, {0, 0, 320, 240}},
        {"2 height limits", 1200, 1600, fixedSize(), 320, 240, false, 0.15, 180, 240, 180, 240, {0, 0, 180, 240}},
        {"3 fit width", 3000, 2000, fitWidth(), 800, 240, false, 800.0 / 3000, 800, 533, 800, 533, {0, 0, 800, 533}},
        {"4 square centred bands", 3000, 2000, fitWidth(Square), 800, 240, true, 800.0 / 3000, 800, 533, 800, 800,
         {0, 133, 800, 667}},
        {"5 square stretched", 3000, 2000, fitWidth(Square), 800, 240, false, 800.0 / 3000, 800, 533, 800, 800,
         {0, 0, 800, 800}},
        // 6, 12 and 13: content larger than the side is fitted inside the square, never squeezed or mirrored.
        {"6 portrait fitted", 2000, 3000, fitWidth(Square), 800, 240, true, 800.0 / 3000, 533, 800, 800, 800,
         {133, 0, 667, 800}},
        {"7 fit height", 1024, 768, fitHeight(), 320, 600, false, 0.78125, 800, 600, 800, 600, {0, 0, 800, 600}},
        {"8 half to even down", 533, 400, percentage(50), 320, 240, false, 0.5, 266, 200, 266, 200, {0, 0, 266, 200}},
        {"9 half to even up", 535, 400, percentage(50), 320, 240, false, 0.5, 268, 200, 268, 200, {0, 0, 268, 200}},
        {"10 percentage square", 1001, 600, percentage(50, Square), 320, 240, true, 0.5, 500, 300, 500, 500,
         {0, 100, 500, 400}},
        {"11 bands left and right", 600, 1001, percentage(50, Square), 320, 240, true, 0.5, 300, 500, 500, 500,
         {100, 0, 400, 500}},
        {"12 side is H, fitted", 1600, 1200, fixedSize(Square), 320, 240, true, 0.15, 240, 180, 240, 240,
         {0, 30, 240, 210}},
        {"13 panorama fitted", 4000, 1000, fitHeight(Square), 320, 500, true, 0.125, 500, 125, 500, 500,
         {0, 187, 500, 313}},
        {"14 64-bit build", 525, 350, percentage(30), 320, 240, false, 0.3, 158, 105, 158, 105, {0, 0, 158, 105}},
        {"15 zero canvas", 9, 9, percentage(5), 320, 240, false, 0.05, 0, 0, 0, 0, {0, 0, 0, 0}},

        {"tall strip fitted", 1000, 4000, fitWidth(Square), 500, 240, true, 0.125, 125, 500, 500, 500,
         {187, 0, 313, 500}},
        {"fixed square, content fits", 1200, 1600, fixedSize(Square), 320, 240, true, 0.15, 180, 240, 240, 240,
         {30, 0, 210, 240}},
        {"exceeding by one pixel", 801, 800, fitHeight(Square), 320, 800, true, 800.0 / 801, 800, 799, 800, 800,
         {0, 0, 800, 800}},
        {"uncentred square still stretches", 4000, 1000, fitHeight(Square), 320, 500, false, 0.5, 2000, 500, 500, 500,
         {0, 0, 500, 500}},
        {"odd difference in percentage", 301, 200, percentage(100, Square), 320, 240, true, 1.0, 301, 200, 301, 301,
         {0, 50, 301, 251}},
        {"fixed square ignores W", 1600, 1200, fixedSize(Square), 5000, 240, false, 0.2, 320, 240, 240, 240,
         {0, 0, 240, 240}},
        {"centre needs a square canvas", 3000, 2000, fitWidth(), 800, 240, true, 800.0 / 3000, 800, 533, 800, 533,
         {0, 0, 800, 533}},
        {"square source has no margins", 1000, 1000, fitHeight(Square), 320, 240, true, 0.24, 240, 240, 240, 240,
         {0, 0, 240, 240}},
        {"enlarging", 100, 80, percentage(500), 320, 240, false, 5.0, 500, 400, 500, 400, {0, 0, 500, 400}},
        {"content rounds to zero in one direction", 10000, 10, fitWidth(), 320, 240, false, 0.032, 320, 0, 320, 0,
         {0, 0, 320, 0}},
        {"empty source in percentage", 0, 0, percentage(50, Square), 320, 240, true, 0.5, 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            // Double is asked for by name, so this table has one set of answers on every build.
            const Geometry geometry = geometryOf({row.w, row.h}, row.W, row.H, row.centre, row.options,
                                                 ProductPrecision::Double);
            // Compared exactly, without a tolerance. An expected scale such as 800.0 / 3000 is
            // therefore written as the division itself and not as a rounded decimal.
            CHECK(geometry.scale == row.r);
            // In row 6, fitting 2000 x 3000 to width 800 first gives a scale of 0.4 and content of
            // 800 x 1200. That is taller than the 800 square, so the scale becomes 800 / 3000 and
            // the content 533 x 800. This second fit applies only when centred: the uncentred 4000
            // x 1000 row keeps its 2000 x 500 content on a 500 square.
            CHECK(geometry.content.width == row.cw);
            CHECK(geometry.content.height == row.ch);
            // The side of a square canvas is W for fit width, H for fit height and fixed size, and
            // the longer content side for percentage. In row 10, 1001 x 600 at 50 percent gives
            // content of 500 x 300 and so a side of 500.
            CHECK(geometry.canvas.width == row.CW);
            CHECK(geometry.canvas.height == row.CH);
            // The rectangle is left, top, right, bottom. When centred, the margin is halved
            // downwards and taken off both ends: in row 4, (800 - 533) / 2 is 133, so the picture
            // runs from 133 to 800 - 133 = 667. That is 534 rows for 533 of content; an odd
            // difference makes the rectangle one pixel larger than the content.
            CHECK(geometry.destination == row.rect);
        }
    }
}

// Run by both the 64-bit and the 32-bit (i386) build: each must give its own column with the
// precision it chooses itself. The 32-bit column is the double r times w in 80-bit extended
// precision, worked out exactly; an r kept in extended precision gives the 64-bit column instead.
TEST_CASE("rounds as this build's word size says")
{
    // Holds the expected content size twice, once for each word size, and the running build is
    // compared with its own pair only.
    struct Row {
        const char* name;
        int w, h;
        ConversionOptions options;
        int W, H;
        int cw32, ch32, cw64, ch64;
    };
    // The difference can go either way. The double 0.3 is slightly below three tenths, so 525
    // times it is just under 157.5: extended precision keeps that and gives 157, while double
    // rounds the product to 157.5 and the tie goes to 158. The double 0.05 is slightly above, so
    // 10 times it gives 1 in extended precision but a tie at 0.5, and so 0, in double.
    const Row rows[] = {
        {"525 at 30 %", 525, 350, percentage(30), 320, 240, 157, 105, 158, 105},
        {"1005 at 30 %", 1005, 350, percentage(30), 320, 240, 301, 105, 302, 105},
        {"10 at 5 %, a half to zero", 10, 50, percentage(5), 320, 240, 1, 3, 0, 2},
        {"10 at 15 %", 10, 60, percentage(15), 320, 240, 1, 9, 2, 9},
        {"both sides at 115 %", 130, 10, percentage(115), 320, 240, 149, 11, 150, 12},
        {"both sides at 335 %", 30, 70, percentage(335), 320, 240, 101, 235, 100, 234},
        {"both sides at 495 %", 30, 70, percentage(495), 320, 240, 149, 347, 148, 346},
        {"exact halves agree", 533, 535, percentage(50), 320, 240, 266, 268, 266, 268},
        {"fit width 500", 112, 70, fitWidth(), 500, 240, 500, 313, 500, 312},
        {"fit height 1200", 119, 224, fitHeight(), 320, 1200, 637, 1200, 638, 1200},
        {"fixed size 320 x 240", 384, 255, fixedSize(), 320, 240, 320, 213, 320, 212},
    };
    // Pointer size decides which pair of columns applies, and nativeProductPrecision must come to
    // the matching choice by itself.
    constexpr bool k32BitBuild = sizeof(void*) == 4;
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            // No row here is square, so the content comes straight from the first scale with no
            // second fitting.
            const Geometry geometry = geometryOf({row.w, row.h}, row.W, row.H, false, row.options,
                                                 nativeProductPrecision());
            CHECK(geometry.content.width == (k32BitBuild ? row.cw32 : row.cw64));
            CHECK(geometry.content.height == (k32BitBuild ? row.ch32 : row.ch64));
        }
    }
}

TEST_CASE("builds differ by one pixel on a half")
{
    // Both precisions are named outright, so either build can check the two answers, including the
    // one it would not choose itself.
    struct Row {
        const char* name;
        ProductPrecision precision;
        int expected;
    };
    const Row rows[] = {
        {"64-bit build, double", ProductPrecision::Double, 158},
        {"32-bit build, extended", ProductPrecision::Extended, 157},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            // 30 / 100.0 gives the same double as 0.3, so this direct call and the geometry below
            // start from the same scale.
            CHECK(scaledPixels(525, 30 / 100.0, row.precision) == row.expected);
            const Geometry geometry = geometryOf({525, 350}, 320, 240, false, percentage(30), row.precision);
            CHECK(geometry.content.width == row.expected);
            // Without a square the canvas takes the content size and the rectangle covers it, so
            // the one-pixel difference must carry through to both.
            CHECK(geometry.canvas.width == row.expected);
            CHECK(geometry.destination.right == row.expected);
            // Where the product is exact both builds agree, ties going to the even neighbour.
            CHECK(scaledPixels(533, 0.5, row.precision) == 266);
            CHECK(scaledPixels(535, 0.5, row.precision) == 268);
            // Where long double is only double wide, the extended build takes the half from the exact product.
            // Refitting a content larger than the square's side rounds by the same rule.
            const Geometry fitted = geometryOf({1000, 525}, 320, 300, true, fitHeight(Square), row.precision);
            // Fitting 1000 x 525 to height 300 gives a width of about 571, too wide for the 300
            // square. The second fit uses 300 / 1000 = 0.3, and the height is again 525 x 0.3, the
            // same near half as above.
            CHECK(fitted.scale == 0.3);
            CHECK(fitted.content.height == row.expected);
            // The exact-product routine is called directly, so it is tested even where long double
            // is wide enough. The three calls cover a product just under a half (157), a true tie
            // (266) and an ordinary fraction, 533.33 (533).
            if (row.precision == ProductPrecision::Extended) {
                CHECK(scaledPixelsExactProduct(525, 0.3) == 157);
                CHECK(scaledPixelsExactProduct(533, 0.5) == 266);
                CHECK(scaledPixelsExactProduct(2000, 800.0 / 3000) == 533);
            }
        }
    }
}

TEST_CASE("rounds half to even")
{
    struct Row {
        const char* name;
        double value;
        std::int64_t expected;
    };
    // The ties show that the even neighbour wins on both sides of zero: 266.5 goes down, 267.5 up,
    // -2.5 to -2 and -3.5 to -4. Adding a half and cutting off would give 267 for the first. The
    // two values around 157.5 are its nearest doubles, so even the smallest step off the half must
    // count. A value too large for int64 must come back as the fixed limit in the last row, which
    // is below the type's own maximum.
    const Row rows[] = {
        {"266.5", 266.5, 266},
        {"267.5", 267.5, 268},
        {"0.5", 0.5, 0},
        {"1.5", 1.5, 2},
        {"just below a half", 157.49999999999997, 157},
        {"just above a half", 157.50000000000003, 158},
        {"-2.5", -2.5, -2},
        {"-3.5", -3.5, -4},
        {"beyond int64 saturates", 1e30, 4000000000000000000},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name) { CHECK(roundHalfEven(row.value) == row.expected); }
    }
}

TEST_CASE("fixed modes divide by an empty source")
{
    struct Row {
        const char* name;
        ConversionOptions options;
    };
    // Percentage is left out because it does not divide by the source; the first table expects an
    // all-zero geometry for it.
    const Row rows[] = {
        {"fit width", fitWidth()},
        {"fit height", fitHeight()},
        {"fixed size", fixedSize()},
        {"fit width, square", fitWidth(Square)},
        {"fixed size, square", fixedSize(Square)},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            // Both the type and the exact words are checked, since the conversion passes this
            // message on unchanged for an empty file.
            CHECK_THROWS_WITH_AS(geometryOf({0, 0}, 320, 240, true, row.options, ProductPrecision::Double),
                                 "Floating point division by zero", ConversionError);
        }
    }
}

TEST_CASE("reads the mode from the check boxes")
{
    struct Row {
        const char* name;
        bool fixed, orgW, orgH;
        SizingMode mode;
    };
    // The order of the tests matters: with fixed off both sub-modes are ignored, and with all
    // three set the width is taken before the height.
    const Row rows[] = {
        {"fit width wins", true, true, true, SizingMode::FitWidth},
        {"fit width", true, true, false, SizingMode::FitWidth},
        {"fit height", true, false, true, SizingMode::FitHeight},
        {"fixed size", true, false, false, SizingMode::FixedSize},
        {"percentage ignores the sub-modes", false, true, true, SizingMode::Percentage},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name) { CHECK(int(sizingModeOf(row.fixed, row.orgW, row.orgH)) == int(row.mode)); }
    }
}
