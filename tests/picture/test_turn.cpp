// The one turn: the eight EXIF orientations against the pictures written out by hand, and
// quarter turns with their message pump.

#include <doctest/doctest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/raster.h"
#include "picture/turn.h"
#include "picture_test_support.h"

using namespace velmora;
using picture_test::coordinateSource;

namespace {

// Each pixel's red byte holds a letter, so a picture reads as its rows of letters.
Raster pictureOf(const std::vector<std::string>& rows)
{
    Raster picture(std::int64_t(rows[0].size()), std::int64_t(rows.size()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, {std::uint8_t(rows[y][x]), std::uint8_t(x), std::uint8_t(y)});
    return picture;
}

std::vector<std::string> lettersOf(const Raster& picture)
{
    std::vector<std::string> rows(picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            rows[y] += char(picture.pixel(x, y).r);
    return rows;
}

} // namespace

TEST_CASE("every orientation turns and mirrors the picture as the tag means it")
{
    struct Case {
        int orientation;
        std::vector<std::string> shown;
    };
    // The stored picture is abc / def; a camera held upright writes it turned by the tag.
    const std::vector<Case> cases{
        {1, {"abc", "def"}},
        {2, {"cba", "fed"}},               // mirrored left to right
        {3, {"fed", "cba"}},               // half a turn
        {4, {"def", "abc"}},               // mirrored top to bottom
        {5, {"ad", "be", "cf"}},           // transposed
        {6, {"da", "eb", "fc"}},           // a quarter turn clockwise
        {7, {"fc", "eb", "da"}},           // transverse
        {8, {"cf", "be", "ad"}},           // a quarter turn anticlockwise
        {0, {"abc", "def"}},               // out of range: as stored
        {9, {"abc", "def"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.orientation);
        Raster picture = pictureOf({"abc", "def"});
        applyOrientation(picture, c.orientation);
        CHECK(lettersOf(picture) == c.shown);
        const ImageSize size = orientedSize({3, 2}, c.orientation);
        CHECK(size.width == picture.width());
        CHECK(size.height == picture.height());
        // Every pixel keeps all three bytes: its own stored position travels with it.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const Rgb pixel = picture.pixel(x, y);
                CHECK(pixel.r == "abcdef"[pixel.b * 3 + pixel.g]);
            }
    }
}

TEST_CASE("odd and even sides mirror every pixel, the middle ones included")
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        CAPTURE(orientation);
        Raster once = pictureOf({"abcde", "fghij", "klmno", "pqrst"});
        applyOrientation(once, orientation);
        // Each orientation's transform undone by its inverse gives the stored picture back.
        const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
        applyOrientation(once, inverse);
        CHECK(lettersOf(once) == std::vector<std::string>{"abcde", "fghij", "klmno", "pqrst"});
    }
}

TEST_CASE("an empty picture stays empty")
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        Raster empty;
        applyOrientation(empty, orientation);
        CHECK(empty.empty());
    }
}

TEST_CASE("turns quarter turns")
{
    // Where source pixel (x, y) of a W x H canvas lands: (a*x + b*y + c*(W-1) + d*(H-1), ...).
    using Mapping = std::array<int, 8>;
    const Mapping none{1, 0, 0, 0, 0, 1, 0, 0};
    const Mapping clockwise{0, -1, 0, 1, 1, 0, 0, 0};
    const Mapping half{-1, 0, 1, 0, 0, -1, 0, 1};
    const Mapping anticlockwise{0, 1, 0, 0, -1, 0, 1, 0};
    struct Row {
        const char* name;
        int angle;
        int width, height;
        Mapping mapping;
    };
    const Row rows[] = {
        {"0", 0, 37, 5, none},
        {"+90", 90, 37, 5, clockwise},
        {"+180", 180, 37, 5, half},
        {"+270", 270, 37, 5, anticlockwise},
        {"-90", -90, 37, 5, anticlockwise},
        {"-180", -180, 37, 5, half},
        {"-270", -270, 37, 5, clockwise},
        {"+135 is one turn", 135, 37, 5, clockwise},
        {"+450 is five turns", 450, 37, 5, clockwise},
        {"single column", 90, 1, 6, clockwise},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const int width = row.width, height = row.height;
            const Mapping& mapping = row.mapping;
            const Raster original = coordinateSource(width, height);
            Raster canvas = coordinateSource(width, height);
            rotateCanvas(canvas, row.angle, {});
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

TEST_CASE("pumps once per column of every turn")
{
    struct Row {
        const char* name;
        int angle;
        int calls;
    };
    // A 37 x 5 canvas: the first turn has 37 columns, the second 5, and so on.
    const Row rows[] = {
        {"0", 0, 0},
        {"+90", 90, 37},
        {"-90", -90, 37},
        {"+180", 180, 42},
        {"-270", -270, 79},
        {"+89 turns nothing", 89, 0},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            Raster canvas = coordinateSource(37, 5);
            int pumped = 0;
            rotateCanvas(canvas, row.angle, [&] { ++pumped; });
            CHECK(pumped == row.calls);

            Raster empty;
            rotateCanvas(empty, 90, [&] { ++pumped; });
            CHECK(pumped == row.calls);
        }
    }
}
