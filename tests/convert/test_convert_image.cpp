// One conversion from end to end, judged on the decoded pixels of its output: sizes, bands and
// outline, pictures larger than the square, quarter turns and their message pump, grey and CMYK sources, replacing.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "conversion_test_support.h"
#include "convert/core/conversion.h"
#include "convert/core/rotation.h"
#include "jpeg/jpeg_header.h"
#include "jpeg_fixture.h"
#include "picture/nearest_draw.h"
#include "picture/raster.h"
#include "temporary_folder.h"

using namespace velmora;

namespace {

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};
// Grey serves as the background, so that a band can be told from the white picture and from the
// black outline.
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kGrey{128, 128, 128};

// The canvas size is not set here; it comes from the width and height that withArguments adds
// later.
ConversionOptions fixedSize(int rotation = 0)
{
    ConversionOptions options;
    options.mode = SizingMode::FixedSize;
    options.rotation = rotation;
    return options;
}

// The mode is left at its default, and the tests depend on that being Percentage. The width and
// height passed along with these options then have no say in the output's size.
ConversionOptions percentage(int percent, bool square)
{
    ConversionOptions options;
    options.percent = percent;
    options.square = square;
    return options;
}

class Workspace {
public:
    std::filesystem::path path(const char* name) const { return dir_ / name; }
    // Writes to one fixed name, so a second call in the same workspace replaces the first source.
    std::filesystem::path source(const fixture::Image& image, int quality = 100) const
    {
        const std::filesystem::path file = path("source.jpg");
        fixture::writeJpeg(file.string(), image, quality);
        return file;
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path(".")))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no particular order, so the names are sorted before tests
        // compare the whole list. That comparison shows whether a conversion left an extra file
        // behind.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fixture::TemporaryFolder dir_;
};

// Goes through real files at both ends: the source is written as a JPEG, converted, read back and
// decoded. Two lossy encodings lie between the image and the result, both at quality 100, so
// callers compare with a tolerance.
fixture::Image convertAndDecode(const Workspace& workspace, const fixture::Image& image, int width, int height,
                                bool centre, const ConversionOptions& options, const MessagePump& pump = {})
{
    const std::filesystem::path output = workspace.path("NEW_source.jpg");
    convertImage(workspace.source(image), output, withArguments(options, width, height, 100, centre), {.pump = pump});
    return fixture::decodeJpeg(fixture::readFile(output.string()));
}

Rgb pixelOf(const fixture::Image& image, int x, int y)
{
    // Reads three samples, so the image must have three components. Outputs of a conversion do,
    // even when the source was grey.
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

// The tolerance holds for each channel by itself and includes its limit.
bool near(Rgb actual, Rgb expected, int tolerance)
{
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance
        && std::abs(actual.b - expected.b) <= tolerance;
}

// The arguments are evaluated once, into locals, because they are used in both the message and the
// check. The do-while makes the macro a single statement that takes a semicolon, and it uses
// CHECK, so the remaining corners are still compared after a failure.
#define COMPARE_NEAR(actual, expected, tolerance)                                                              \
    do {                                                                                                       \
        const Rgb nearActual = (actual);                                                                       \
        const Rgb nearExpected = (expected);                                                                   \
        INFO(nearActual << " is not near " << nearExpected);                                                   \
        CHECK(near(nearActual, nearExpected, tolerance));                                                      \
    } while (false)

// The canvas libjpeg's decode draws for `jpeg` at its own size, before any encoding.
Raster decodeOneToOne(const std::vector<std::uint8_t>& jpeg)
{
    const JpegHeader header = readJpegHeader(jpeg);
    const ImageSize size{header.width, header.height};
    Raster canvas(size.width, size.height);
    // The canvas and the target rectangle both have the picture's own size, so nearest drawing
    // maps pixel to pixel. With no scaling and no second JPEG encoding, callers can compare values
    // exactly.
    NearestDraw draw(canvas, size, Rect{0, 0, size.width, size.height});
    decodeJpeg(jpeg, draw, conversionMemoryBound());
    return canvas;
}

} // namespace

TEST_CASE("turns the canvas")
{
    // The corners are those of the turned canvas. For +90 a pixel (x, y) moves to (239 - y, x):
    // the blue corner (0, 239) arrives at (0, 0) and the red one (0, 0) at (239, 0).
    struct Row {
        const char* name;
        const char* rotation;
        int width, height;
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    // The canvas is 320 x 240 with red, green / blue, yellow quadrants.
    const Row rows[] = {
        {"0", "0", 320, 240, kRed, kGreen, kBlue, kYellow},
        {"+90: (0,0) to (239,0)", "+90", 240, 320, kBlue, kRed, kYellow, kGreen},
        {"-90: (0,0) to (0,319)", "-90", 240, 320, kGreen, kYellow, kRed, kBlue},
        {"+180", "+180", 320, 240, kYellow, kBlue, kGreen, kRed},
        {"-180", "-180", 320, 240, kYellow, kBlue, kGreen, kRed},
        {"+270 as -90", "+270", 240, 320, kGreen, kYellow, kRed, kBlue},
        {"-270 as +90", "-270", 240, 320, kBlue, kRed, kYellow, kGreen},
        {"empty text turns nothing", "", 320, 240, kRed, kGreen, kBlue, kYellow},
    };
    for (const Row& row : rows) {
        // The subcases share one line in a loop, and doctest tells them apart by name, so the
        // names of the rows must differ.
        SUBCASE(row.name)
        {
            const int width = row.width, height = row.height;
            Workspace workspace;
            // The source is 4:3 like the canvas, so the quadrants shrink evenly and still meet in
            // the middle.
            const fixture::Image output = convertAndDecode(workspace, fixture::quadrants(1600, 1200), 320, 240, true,
                                                           fixedSize(parseRotation(row.rotation)));
            // The size has to be right before the corners are read, since the positions below are
            // worked out from the expected width and height.
            REQUIRE(output.width == width);
            REQUIRE(output.height == height);
            // A few pixels in from each corner: the quadrants fill the canvas, so no outline shows.
            constexpr int kInset = 4;
            COMPARE_NEAR(pixelOf(output, kInset, kInset), row.topLeft, 24);
            COMPARE_NEAR(pixelOf(output, width - 1 - kInset, kInset), row.topRight, 24);
            COMPARE_NEAR(pixelOf(output, kInset, height - 1 - kInset), row.bottomLeft, 24);
            COMPARE_NEAR(pixelOf(output, width - 1 - kInset, height - 1 - kInset), row.bottomRight, 24);
        }
    }
}

TEST_CASE("pumps once per column of each turn")
{
    struct Row {
        const char* name;
        const char* rotation;
        // A rotation is made of quarter turns, and a turn pumps once for each column of the canvas
        // it starts from. The first starts 320 wide, the second 240, the third 320 again, so 180
        // degrees take 560 calls and 270 take 880. Although +270 gives the same picture as -90, it
        // is not shortened to one turn.
        int calls;
    };
    const Row rows[] = {
        {"0", "0", 0},
        {"+90", "+90", 320},
        {"-90", "-90", 320},
        {"+180", "+180", 320 + 240},
        {"+270", "+270", 320 + 240 + 320},
        {"-270", "-270", 320 + 240 + 320},
        {"empty", "", 0},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            Workspace workspace;
            int pumped = 0;
            // The source is 640 wide but the counts are those of the 320 x 240 canvas, so the pump
            // follows the canvas and not the source.
            convertAndDecode(workspace, fixture::gradient(640, 480), 320, 240, true,
                             fixedSize(parseRotation(row.rotation)), [&] { ++pumped; });
            CHECK(pumped == row.calls);
        }
    }
}

// 60 x 41 at 100 % on a square canvas, centred: 60 x 60 with rows 9 to 50 picture (one more than
// the content, the difference being odd) and background bands with the black outline above and below.
TEST_CASE("paints bands and outline around a centred picture")
{
    Workspace workspace;
    ConversionOptions options = percentage(100, true);
    options.background = kGrey;
    // Neutral colours keep the check exact to the pixel: 4:2:0 chroma cannot blur them.
    const fixture::Image output = convertAndDecode(workspace, fixture::solid(60, 41, 255, 255, 255), 320, 240,
                                                   true, options);
    REQUIRE(output.width == 60);
    REQUIRE(output.height == 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // Rows 9 to 50 are 42 rows, which leaves 9 above and 9 below.
            const bool picture = y >= 9 && y <= 50;
            const bool outline = x == 0 || x == 59 || y == 0 || y == 59;
            // The picture is tested first because it is painted over the outline: in rows 9 to 50
            // the pixels at x = 0 and x = 59 are white, not black.
            const Rgb expected = picture ? kWhite : outline ? kBlack : kGrey;
            CAPTURE(x);
            CAPTURE(y);
            // REQUIRE ends the test at the first wrong pixel instead of reporting up to 3600 of
            // them.
            REQUIRE(near(pixelOf(output, x, y), expected, 8));
        }
}

TEST_CASE("covers the outline without margins")
{
    struct Row {
        const char* name;
        int sourceWidth, sourceHeight;
        bool square, centre;
    };
    // The rows take away one condition for margins at a time: no centring, a source that is
    // already square, or no square canvas. The last two leave nothing to fill, and the first has
    // to cover the canvas without the help of centring.
    const Row rows[] = {
        {"square, no centre", 60, 41, true, false},
        {"square source, square, centre", 48, 48, true, true},
        {"square source, no square", 48, 48, false, true},
        {"no square", 60, 41, false, true},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            Workspace workspace;
            ConversionOptions options = percentage(100, row.square);
            options.background = kGrey;
            const fixture::Image output = convertAndDecode(
                workspace, fixture::solid(row.sourceWidth, row.sourceHeight, 255, 255, 255), 320, 240, row.centre, options);
            // The rows differ in output size, so the loops run over the decoded size. A grey or
            // black pixel anywhere in it is a failure.
            for (int y = 0; y < output.height; ++y)
                for (int x = 0; x < output.width; ++x) {
                    CAPTURE(x);
                    CAPTURE(y);
                    REQUIRE(near(pixelOf(output, x, y), kWhite, 8));
                }
        }
    }
}

// Fit to height 50 of a 400 x 100 picture on a square canvas, centred: the content, 200 x 50,
// is wider than the side, so the picture is fitted inside it, 50 x 12 (rows 19 to 30), unmirrored.
TEST_CASE("fits a picture wider than the side inside the square")
{
    Workspace workspace;
    ConversionOptions options = fixedSize();
    options.mode = SizingMode::FitHeight;
    options.square = true;
    options.background = kGrey;
    // The height of 50 decides the size here; the width of 320 plays no part when fitting to
    // height.
    const fixture::Image output = convertAndDecode(workspace, fixture::quadrants(400, 100), 320, 50, true, options);
    REQUIRE(output.width == 50);
    REQUIRE(output.height == 50);
    // The picture's 12 rows split at row 25 and its columns at 25, so these four points lie one in
    // each quadrant. A mirrored picture would exchange red with green and blue with yellow.
    COMPARE_NEAR(pixelOf(output, 10, 21), kRed, 24);
    COMPARE_NEAR(pixelOf(output, 40, 21), kGreen, 24);
    COMPARE_NEAR(pixelOf(output, 10, 28), kBlue, 24);
    COMPARE_NEAR(pixelOf(output, 40, 28), kYellow, 24);
    // Rows 8 and 41 lie in the bands above and below the picture. With 4:2:0 chroma the JPEG is
    // coded in blocks of 16 rows, and rows 0 to 15 and 32 to 47 contain no picture, so its colours
    // cannot tint these samples.
    for (int y : {8, 41}) {
        COMPARE_NEAR(pixelOf(output, 25, y), kGrey, 8);
        COMPARE_NEAR(pixelOf(output, 0, y), kBlack, 24);
    }
}

TEST_CASE("reduces grey to the quantiser levels")
{
    // One component, 512 columns: x / 2 runs through the values 0 to 255, two columns for each, so
    // the quantiser is given the full range.
    fixture::Image grey{512, 16, 1, {}};
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            grey.samples.push_back(std::uint8_t(x / 2));
    const Raster canvas = decodeOneToOne(fixture::encodeJpeg(grey, 100));

    // libjpeg's one-pass quantiser spreads 236 levels evenly over 0..255.
    std::set<int> quantiserLevels;
    // Adding 117, half of 235, rounds to the nearest value. Level 5 gives 1392 / 235 = 5 and level
    // 6 gives 1647 / 235 = 7, so 6 is one of the 20 values that are no level. Level 235 ends at
    // 255.
    for (int j = 0; j < 236; ++j)
        quantiserLevels.insert((j * 255 + 117) / 235);
    std::set<int> seen;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const Rgb pixel = canvas.pixel(x, y);
            REQUIRE(pixel.g == pixel.r);
            REQUIRE(pixel.b == pixel.r);
            REQUIRE(quantiserLevels.count(pixel.r));
            seen.insert(pixel.r);
        }
    CHECK(seen.size() <= 236);
    INFO("the gradient should use most of the levels");
    CHECK(seen.size() > 200);

    Workspace workspace;
    const std::filesystem::path source = workspace.path("grey.jpg");
    const std::filesystem::path output = workspace.path("NEW_grey.jpg");
    fixture::writeFile(source.string(), fixture::encodeJpeg(grey, 100));
    convertImage(source, output, withArguments(percentage(100, false), 320, 240, 100, false));
    const std::vector<std::uint8_t> bytes = fixture::readFile(output.string());
    // 0xC0 marks a baseline JPEG frame. Its payload holds one byte of precision, two of height and
    // two of width, so index 5 is the number of components: the output is a colour JPEG although
    // the source is grey.
    const auto frame = conversion_test::findSegment(bytes, 0xC0);
    REQUIRE(frame);
    CHECK(int(frame->payload[5]) == 3);
    const fixture::Image decoded = fixture::decodeJpeg(bytes);
    for (int x = 0; x < decoded.width; ++x) {
        const Rgb pixel = pixelOf(decoded, x, 8);
        // The second pair of parentheses is needed because doctest cannot take an expression
        // joined by && apart. The tolerance of 2 allows for rounding between RGB and the JPEG's
        // own colour space.
        CHECK((std::abs(pixel.r - pixel.g) <= 2 && std::abs(pixel.b - pixel.g) <= 2));
    }
}

TEST_CASE("converts CMYK by the ink formula")
{
    struct Row {
        const char* name;
        std::vector<int> cmyk;
        Rgb expected;
    };
    // A channel is ink * k / 255, cut off and not rounded: 200 * 150 / 255 is 117.6 and gives 117,
    // 100 * 150 / 255 is 58.8 and gives 58. With k at 255 the ink passes unchanged, with k at 0
    // the pixel is black.
    const Row rows[] = {
        {"mixed", {200, 100, 50, 150}, {117, 58, 29}},
        {"all full", {255, 255, 255, 255}, {255, 255, 255}},
        {"k zero", {10, 20, 30, 0}, {0, 0, 0}},
        {"k carries through", {255, 128, 0, 200}, {200, 100, 0}},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            fixture::Image image{16, 16, 4, {}};
            for (int i = 0; i < 16 * 16; ++i)
                for (const int sample : row.cmyk)
                    image.samples.push_back(std::uint8_t(sample));
            const Raster canvas = decodeOneToOne(fixture::encodeJpeg(image, 100));
            // Exact equality is possible because the picture is one flat colour and is decoded
            // straight to the canvas, without another encoding.
            CHECK(canvas.pixel(0, 0) == row.expected);
            CHECK(canvas.pixel(15, 15) == row.expected);
        }
    }
}

TEST_CASE("writes a zero canvas as an empty file")
{
    Workspace workspace;
    const std::filesystem::path output = workspace.path("NEW_source.jpg");
    // The destination already has three bytes, so a size of 0 afterwards shows that the old
    // content was removed and not merely left alone.
    fixture::writeFile(output.string(), {1, 2, 3});
    // Five percent of 9 pixels is 0.45, which comes down to a canvas without a pixel. This counts
    // as a finished conversion: the file exists, is empty and has no other file beside it.
    convertImage(workspace.source(fixture::gradient(9, 9)), output, withArguments(percentage(5, false), 320, 240, 90, true));
    REQUIRE(std::filesystem::exists(output));
    CHECK(std::filesystem::file_size(output) == 0);
    CHECK(workspace.entries() == std::vector<std::string>{"NEW_source.jpg", "source.jpg"});
}

TEST_CASE("replaces an existing destination")
{
    Workspace workspace;
    const std::filesystem::path output = workspace.path("NEW_source.jpg");
    // The old content is no JPEG, so the decoding below succeeds only if it was replaced.
    fixture::writeFile(output.string(), std::vector<std::uint8_t>(100000, 7));
    convertImage(workspace.source(fixture::gradient(200, 100)), output,
                 withArguments(percentage(50, false), 320, 240, 90, true));
    const fixture::Image decoded = fixture::decodeJpeg(fixture::readFile(output.string()));
    CHECK(decoded.width == 100);
    CHECK(decoded.height == 50);
    CHECK(workspace.entries() == std::vector<std::string>{"NEW_source.jpg", "source.jpg"});
}

TEST_CASE("converts on several threads at once")
{
    Workspace workspace;
    constexpr int kFiles = 4;
    std::vector<std::filesystem::path> sources;
    for (int i = 0; i < kFiles; ++i) {
        sources.push_back(workspace.path(("in" + std::to_string(i) + ".jpg").c_str()));
        // The widths are 300, 340, 380 and 420, so the conversions differ in their work, and state
        // shared between threads by mistake would show in the outputs.
        fixture::writeJpeg(sources.back().string(), fixture::gradient(300 + 40 * i, 200), 90);
    }
    const ConversionOptions options = withArguments(fixedSize(90), 320, 240, 90, true);
    const auto output = [&](int i, const char* run) {
        return workspace.path((std::string(run) + std::to_string(i) + ".jpg").c_str());
    };
    // The files are first converted one after another, to give the reference for the run on
    // threads.
    for (int i = 0; i < kFiles; ++i)
        convertImage(sources[i], output(i, "alone"), options);
    std::vector<std::thread> workers;
    // The index is captured by value because the loop changes it while the threads run. The rest
    // is captured by reference and outlives them, as they are joined within this scope.
    for (int i = 0; i < kFiles; ++i)
        workers.emplace_back([&, i] { convertImage(sources[i], output(i, "together"), options); });
    // Joining has to come before the outputs are read, and before the vector is destroyed, since
    // destroying a thread that is still joinable ends the program.
    for (std::thread& worker : workers)
        worker.join();
    for (int i = 0; i < kFiles; ++i)
        CHECK(fixture::readFile(output(i, "together").string()) == fixture::readFile(output(i, "alone").string()));
}
