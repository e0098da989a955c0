// Smooth downsizing: the same sizes, places, bands, turns and orientation as the exact mode,
// the exact mode's very bytes wherever the picture is not drawn smaller, a fine pattern averaged
// instead of aliased, and memory that the estimate covers.

#include "convert/core/conversion.h"
#include "picture/raster.h"
#include "picture/smooth_draw.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Each call writes the same two files again, so a result lives on only in the returned bytes. Two
// conversions can therefore be compared by keeping both vectors.
Bytes converted(const fixture::TemporaryFolder& folder, const Bytes& source, const ConversionOptions& options)
{
    fixture::writeFile((folder / "source.jpg").string(), source);
    convertImage(folder / "source.jpg", folder / "NEW_source.jpg", options);
    return fixture::readFile((folder / "NEW_source.jpg").string());
}

// An EXIF APP1 segment holding only the orientation, big-endian, put after SOI.
Bytes withOrientationTag(Bytes jpeg, int orientation)
{
    // The length field, 34, counts everything after the two marker bytes of this 36-byte segment.
    // After the big-endian header comes a directory of one entry: tag 0x0112, type 3 (a 16-bit
    // number), count 1. The value fills the first two of its four bytes, so the orientation is the
    // low byte, followed by two bytes of padding and a zero offset for no further directory.
    const Bytes segment{0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(orientation), 0, 0, 0, 0, 0, 0};
    // SOI is the two bytes at the front, so the JPEG must hold at least those two.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Measured over single channel samples, not whole pixels, on the scale 0 to 255.
struct Difference {
    double mean = 0;
    int largest = 0;
};

// Walks a's samples and reads b at the same index, so both pictures must have the same sides and
// channels, and at least one sample. Samples 10, 20, 30 against 12, 20, 26 give a mean of 2 and a
// largest of 4.
Difference difference(const fixture::Image& a, const fixture::Image& b)
{
    Difference result;
    double total = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        const int d = std::abs(int(a.samples[i]) - int(b.samples[i]));
        total += d;
        result.largest = std::max(result.largest, d);
    }
    result.mean = total / double(a.samples.size());
    return result;
}

// The luma's mean and standard deviation over the picture, a border of `margin` pixels left out.
struct Spread {
    double mean = 0;
    double deviation = 0;
};

// The deviation is the root of the mean square less the squared mean: half black and half white
// gives 32512.5 - 16256.25, whose root is 127.5. The margin must leave at least one pixel, or the
// count is 0 and the division gives no number.
Spread lumaSpread(const fixture::Image& image, int margin)
{
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = margin; y < image.height - margin; ++y)
        for (int x = margin; x < image.width - margin; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // The weights add up to 1, so a grey pixel keeps its own value as luma.
            const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += luma;
            squares += luma * luma;
            ++count;
        }
    const double mean = sum / count;
    // Rounding can bring the difference slightly below 0 on an even picture, and the root of that
    // would not be a number.
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

// Squares of one pixel, the finest pattern there is. With even sides exactly half the pixels are
// white, so the true average is 127.5.
fixture::Image checkerboard(int width, int height)
{
    fixture::Image image{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::fill_n(image.at(x, y), 3, (x + y) % 2 == 0 ? 0 : 255);
    return image;
}

// Every size field is set whatever the mode. The strong green background makes a band in the wrong
// place differ clearly from the picture.
ConversionOptions optionsFor(SizingMode mode, int width, int height, int percent)
{
    ConversionOptions options;
    options.mode = mode;
    options.width = width;
    options.height = height;
    options.percent = percent;
    options.quality = 95;
    options.background = {10, 200, 30};
    return options;
}

} // namespace

TEST_CASE("smooth keeps the exact mode's sizes, places, bands and turns, and its bytes where nothing is made smaller")
{
    // The options hold the sizing alone; the fields after them are put on top for each row. The
    // last field decides which check applies: equal bytes, or close pixels.
    struct Row {
        const char* name;
        int sourceWidth, sourceHeight;
        ConversionOptions options;
        bool square, centre;
        int rotation;
        int orientation;   // 0: no tag; otherwise the tag, followed
        bool drawnSmaller;
    };
    const ConversionOptions fitWidth120 = optionsFor(SizingMode::FitWidth, 120, 240, 50);
    const ConversionOptions fitHeight60 = optionsFor(SizingMode::FitHeight, 320, 60, 50);
    const ConversionOptions fixed100x80 = optionsFor(SizingMode::FixedSize, 100, 80, 50);
    const ConversionOptions percent37 = optionsFor(SizingMode::Percentage, 320, 240, 37);
    const ConversionOptions percent100 = optionsFor(SizingMode::Percentage, 320, 240, 100);
    const ConversionOptions percent150 = optionsFor(SizingMode::Percentage, 320, 240, 150);
    const ConversionOptions fitWidth400 = optionsFor(SizingMode::FitWidth, 400, 240, 50);
    const ConversionOptions fitHeight250 = optionsFor(SizingMode::FitHeight, 320, 250, 50);
    const ConversionOptions fitWidth200 = optionsFor(SizingMode::FitWidth, 200, 240, 50);
    const Row rows[] = {
        {"fit to width", 301, 203, fitWidth120, false, true, 0, 0, true},
        {"fit to width, square, centred", 301, 203, fitWidth120, true, true, 0, 0, true},
        {"portrait fitted inside the square", 203, 301, fitWidth120, true, true, 0, 0, true},
        {"fit to height, square, centred, +90", 301, 203, fitHeight60, true, true, 90, 0, true},
        {"fixed size", 301, 203, fixed100x80, false, true, 0, 0, true},
        {"fixed size, square, not centred", 301, 203, fixed100x80, true, false, 0, 0, true},
        {"percentage, square, -180", 301, 203, percent37, true, true, -180, 0, true},
        {"percentage, -270", 203, 301, percent37, false, true, -270, 0, true},
        {"decoded at a quarter first", 1700, 1100, fitWidth200, true, true, 0, 0, true},
        {"turned by its tag first", 301, 203, fitWidth120, true, true, 0, 6, true},
        {"mirrored by its tag first, decoded at half", 900, 500, fitWidth200, false, true, 90, 2, true},
        {"stretched: narrower, taller", 301, 203, fitHeight250, true, false, 0, 0, true},
        {"one to one", 301, 203, percent100, false, true, 0, 0, false},
        {"one to one, square, +90", 301, 203, percent100, true, true, 90, 0, false},
        {"enlarged", 301, 203, percent150, true, true, -90, 0, false},
        {"fit to a larger width", 301, 203, fitWidth400, false, true, 0, 0, false},
        {"enlarged after its tag", 301, 203, percent150, false, true, 0, 8, false},
    };
    const fixture::TemporaryFolder folder;
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            // Each row is a subcase of its own, so its source is built again from the row's sides
            // and no tag carries over from another row.
            Bytes source = fixture::encodeJpeg(fixture::gradient(row.sourceWidth, row.sourceHeight), 95);
            ConversionOptions exact = row.options;
            exact.square = row.square;
            exact.centre = row.centre;
            exact.rotation = row.rotation;
            if (row.orientation != 0) {
                source = withOrientationTag(source, row.orientation);
                exact.autoOrient = true;
            }
            // Copied only after the square, the turn and the orientation are set, so the two
            // conversions differ in nothing but the drawing mode.
            ConversionOptions smooth = exact;
            smooth.smooth = true;
            const Bytes exactOutput = converted(folder, source, exact);
            const Bytes smoothOutput = converted(folder, source, smooth);
            if (!row.drawnSmaller) {
                CHECK(smoothOutput == exactOutput);
                // Equal bytes already mean equal pictures, so there is nothing left to decode and
                // measure.
                continue;
            }
            // Without this, a smooth option that did nothing would pass all the closeness checks
            // below.
            CHECK(smoothOutput != exactOutput);
            const fixture::Image a = fixture::decodeJpeg(exactOutput);
            const fixture::Image b = fixture::decodeJpeg(smoothOutput);
            // These must stop the row on a mismatch, because difference() indexes the second
            // picture by the first one's sample count.
            REQUIRE(a.width == b.width);
            REQUIRE(a.height == b.height);
            // A gradient looks the same picked or filtered: any misplaced band, outline, turn or
            // mirror would stand out by far more than this.
            const Difference d = difference(a, b);
            CAPTURE(d.mean);
            CAPTURE(d.largest);
            // The two bounds catch different faults: a slight shift over the whole picture raises
            // the mean, while an edge one pixel out hardly moves the mean but shows in the
            // largest.
            CHECK(d.mean < 2.0);
            CHECK(d.largest < 48);
        }
    }
}

TEST_CASE("a fine pattern made smaller is an even grey, where picked pixels alias")
{
    const fixture::TemporaryFolder folder;
    // Quality 100 keeps the one-pixel pattern as sharp as JPEG allows, so the contrast is still
    // there to be averaged or aliased.
    const Bytes source = fixture::encodeJpeg(checkerboard(400, 400), 100);
    // 23 % is decoded at half size first; 41 % is filtered from the full-size decode alone.
    for (const int percent : {23, 41}) {
        CAPTURE(percent);
        ConversionOptions options = optionsFor(SizingMode::Percentage, 320, 240, percent);
        // Measured before smooth is switched on in the same options. At 23 % the output is 92
        // pixels a side, so a margin of 4 on each edge leaves 84 to measure.
        const Spread exact = lumaSpread(fixture::decodeJpeg(converted(folder, source, options)), 4);
        options.smooth = true;
        const Spread smooth = lumaSpread(fixture::decodeJpeg(converted(folder, source, options)), 4);
        CAPTURE(exact.deviation);
        CAPTURE(smooth.deviation);
        // Pure black and white would deviate by up to 127.5 and an even grey by 0, so 40 and 4 lie
        // far apart. The check on the exact mode shows that this pattern really does alias at this
        // percentage.
        CHECK(exact.deviation > 40);
        CHECK(smooth.deviation < 4);
        // An all-black or all-white output would be even too; the mean, held between 119.5 and
        // 135.5, rules that out.
        CHECK(std::abs(smooth.mean - 127.5) < 8);
    }
}

// At the estimate a smooth conversion of a progressive file converts; a byte below it, it fails
// before allocating. The estimate counts the smooth draw beside the canvas.
TEST_CASE("the estimate bounds a smooth conversion")
{
    const fixture::TemporaryFolder folder;
    const Bytes source = fixture::encodeJpeg(fixture::gradient(1200, 900), 90, fixture::ScanLayout::Progressive);
    fixture::writeFile((folder / "in.jpg").string(), source);
    ConversionOptions options = optionsFor(SizingMode::FitWidth, 500, 240, 50);
    options.smooth = true;
    const JpegHeader header = readJpegHeader(source);
    const std::uint64_t need = estimateConversionMemory(header, source.size(), options);
    ConversionOptions exact = options;
    exact.smooth = false;
    // Options that differ only in the mode must give a larger estimate for smooth, or its extra
    // memory is not being counted.
    CHECK(need > estimateConversionMemory(header, source.size(), exact));
    CHECK_NOTHROW(convertImage(folder / "in.jpg", folder / "out.jpg", options, {.memoryLimit = need}));
    // Decoding the output shows that the conversion at the exact limit wrote a whole picture, not
    // merely that it did not throw.
    const fixture::Image output = fixture::decodeJpeg(fixture::readFile((folder / "out.jpg").string()));
    CHECK(output.width == 500);
    // The output of the successful run has to go first, or the last check would find it and say
    // nothing about the refused conversion.
    fs::remove(folder / "out.jpg");
    // One byte less must be refused with the out-of-resources error, and the refused conversion
    // must leave no output file.
    CHECK_THROWS_WITH_AS(convertImage(folder / "in.jpg", folder / "out.jpg", options, {.memoryLimit = need - 1}),
                         errors::kOutOfResources, ConversionError);
    CHECK(!fs::exists(folder / "out.jpg"));
}
