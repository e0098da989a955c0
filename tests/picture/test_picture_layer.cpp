// The picture layer: a file's format told by its content, a decoder's header before its pixels,
// the one turn, and the small picture (a thumbnail) drawn by the same steps as an output.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/core/conversion.h"
#include "jpeg/jpeg_error.h"
#include "jpeg_fixture.h"
#include "picture/picture_decoder.h"
#include "picture/picture_error.h"
#include "picture/small_picture.h"
#include "picture/turn.h"
#include "temporary_folder.h"

using namespace velmora;

namespace {

// Copies by length, so zero bytes inside the text survive; several of the signatures below contain
// them.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// An EXIF APP1 segment (little-endian) holding only the orientation, put after SOI.
std::vector<std::uint8_t> withOrientation(std::vector<std::uint8_t> jpeg, int orientation)
{
    // The length field, 34, counts itself and what follows but not the two marker bytes, so the
    // whole array is 36 bytes. Inside, 8 is the offset of the directory, whose single entry is tag
    // 0x0112, a 16-bit value, count 1. Changing the size of the array means changing the 34 too,
    // or a reader loses its place in the stream.
    const std::vector<std::uint8_t> segment{0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                            1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(orientation), 0, 0, 0,
                                            0, 0, 0, 0};
    // Offset 2 is just past the two SOI bytes, so the stream must hold at least those.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// The stream without its Adobe (APP14) segment: CMYK that no Adobe program wrote.
std::vector<std::uint8_t> withoutAdobeSegment(std::vector<std::uint8_t> jpeg)
{
    std::size_t at = 2;
    // Steps from segment to segment and stops at SOS (0xDA), since the compressed data after it
    // carries no lengths to step by. The size test keeps the marker and both length bytes inside
    // the vector.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        // Big-endian, and it counts its own two bytes but not the marker. A segment therefore
        // spans 2 + length bytes: a length of 14 erases 16.
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xEE) {
            jpeg.erase(jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + 2 + length));
            return jpeg;
        }
        at += 2 + length;
    }
    // FAIL ends the test case, so a fixture without the segment cannot pass as a stripped one; the
    // return after it only satisfies the compiler.
    FAIL("no Adobe segment");
    return jpeg;
}

// A forward-only source over bytes it does not own: the vector must outlive it, and since nothing
// rewinds the position, every drawing needs a new source.
class MemorySource final : public PictureSource {
public:
    explicit MemorySource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    long read(std::uint8_t* into, long capacity) noexcept override
    {
        // Clamped to what is left, so a read near the end is short and a read at the end returns
        // 0.
        const std::size_t count = std::min(std::size_t(capacity), bytes_.size() - at_);
        std::memcpy(into, bytes_.data() + at_, count);
        at_ += count;
        return long(count);
    }
    // The same clamp keeps the position from passing the end; otherwise the unsigned subtraction
    // in read would wrap to a huge count.
    void skip(long count) noexcept override { at_ += std::min(std::size_t(count), bytes_.size() - at_); }
    std::uint64_t size() const noexcept override { return bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

// Keeps the highest row index plus one apart from the number of calls, so a row delivered twice on
// top of a full set shows as more calls than rows.
class CountingSink final : public PictureRowSink {
public:
    bool needsRow(int) const noexcept override { return true; }
    void drawRow(int row, const std::uint8_t*) noexcept override
    {
        rows = std::max(rows, row + 1);
        ++calls;
    }
    int rows = 0;
    int calls = 0;
};

// The output of the conversion of these bytes, decoded.
fixture::Image converted(const fixture::TemporaryFolder& folder, const std::vector<std::uint8_t>& jpeg,
                         const ConversionOptions& options)
{
    fixture::writeFile((folder / "in.jpg").string(), jpeg);
    const EncodedJpeg encoded = encodeConversion(folder / "in.jpg", options);
    return fixture::decodeJpeg({encoded.bytes.get(), encoded.bytes.get() + encoded.size});
}

// Compares the channels separately and returns the worst: (10, 200, 30) against (12, 195, 30)
// gives 5. The point must lie inside both pictures.
int largestDifference(const Raster& picture, const fixture::Image& image, int x, int y)
{
    const Rgb a = picture.pixel(x, y);
    const std::uint8_t* b = image.at(x, y);
    return std::max({std::abs(a.r - b[0]), std::abs(a.g - b[1]), std::abs(a.b - b[2])});
}

} // namespace

TEST_CASE("a file's format is told by its first bytes")
{
    struct Case {
        std::string name;
        std::string start;
        PictureFormat format;
    };
    // An explicit length keeps zero bytes that the plain constructor would stop at. The HEIC
    // literal is split after \x18 because the f of ftyp is a hex digit and would join the escape.
    const Case cases[] = {
        {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4), PictureFormat::Jpeg},
        {"PNG", std::string("\x89PNG\r\n\x1A\n", 8), PictureFormat::Png},
        {"GIF 87a", "GIF87a", PictureFormat::Gif},
        {"GIF 89a", "GIF89a", PictureFormat::Gif},
        {"BMP", "BM\x36\x00", PictureFormat::Bmp},
        {"TIFF little-endian", std::string("II*\0", 4), PictureFormat::Tiff},
        {"TIFF big-endian", std::string("MM\0*", 4), PictureFormat::Tiff},
        {"WebP", std::string("RIFF\x10\x20\0\0WEBPVP8 ", 16), PictureFormat::WebP},
        {"HEIC", std::string("\0\0\0\x18" "ftypheic", 12), PictureFormat::Heic},
        {"RIFF that is no WebP", std::string("RIFF\x10\x20\0\0WAVEfmt ", 16), PictureFormat::Unknown},
        {"a JPEG cut after its first byte", "\xFF", PictureFormat::Unknown},
        {"text", "hello, world", PictureFormat::Unknown},
        {"nothing", "", PictureFormat::Unknown},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(sniffPictureFormat(bytesOf(c.start)) == c.format);
    }
}

TEST_CASE("a JPEG's decoder answers from its header, then decodes at every reduction")
{
    const std::vector<std::uint8_t> jpeg = withOrientation(fixture::encodeJpeg(fixture::gradient(100, 60)), 6);
    const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(jpeg);
    REQUIRE(decoder);
    CHECK(decoder->header().format == PictureFormat::Jpeg);
    // The size is the stored one: orientation 6 would show the picture as 60 x 100, but the header
    // reports the turn separately.
    CHECK(decoder->header().size == ImageSize{100, 60});
    CHECK(decoder->header().orientation == 6);
    REQUIRE(decoder->reductions().size() == 4);
    for (const int reduction : decoder->reductions()) {
        CAPTURE(reduction);
        CountingSink sink;
        PictureDecodeSettings settings;
        settings.reduction = reduction;
        // The same decoder decodes once per reduction, so a decode must leave it ready for
        // another.
        decoder->decode(sink, settings, {});
        // Rows round up, so a partial last block still gives one: at a reduction of 8, 60 rows
        // become 67 / 8 = 8, not 7.
        CHECK(sink.rows == (60 + reduction - 1) / reduction);
        CHECK(sink.calls == sink.rows);
    }

    // A cancel already set stops the decode before its rows.
    std::atomic<bool> cancel{true};
    ExecutionContext context;
    context.cancel = &cancel;
    CountingSink sink;
    // The settings are the defaults and this decoder has just decoded in full, so the cancel flag
    // alone accounts for the throw.
    CHECK_THROWS_AS(decoder->decode(sink, {}, context), JpegError);
    CHECK(sink.calls == 0);
}

TEST_CASE("a file is given a decoder by its content, whatever its name")
{
    // A PNG signature with its header cut short: damaged where this build reads PNG, no decoder otherwise.
    const std::vector<std::uint8_t> pngStart = bytesOf(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    // The 16 bytes are the 8-byte signature, a chunk length of 13 and the chunk name, with none of
    // the 13 bytes promised.
    if (pictureFormatReadable(PictureFormat::Png))
        CHECK_THROWS_AS(openPictureDecoder(pngStart), PictureDamaged);
    else
        CHECK_FALSE(openPictureDecoder(pngStart));
    CHECK_FALSE(openPictureDecoder(bytesOf("not a picture")));
    // A JPEG whose header is damaged is refused when it is opened, before any decode.
    std::vector<std::uint8_t> cut = fixture::encodeJpeg(fixture::gradient(40, 30));
    // The first 40 bytes keep the JPEG signature, so the format is still recognised and the answer
    // must be an exception, not an empty pointer.
    cut.resize(40);
    CHECK_THROWS_AS(openPictureDecoder(cut), JpegError);
}

TEST_CASE("the quarter turns are the orientations that turn")
{
    // Unequal sides expose a missing swap of width and height, and each pixel stores its own
    // coordinates, so a misplaced one is seen. Clockwise, the 5 x 3 picture becomes 3 x 5 and
    // pixel (0, 0) lands at (2, 0).
    Raster picture(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, {std::uint8_t(x), std::uint8_t(y), 7});
    for (const bool clockwise : {true, false}) {
        CAPTURE(clockwise);
        Raster turned = quarterTurn(picture, clockwise, {});
        // applyOrientation changes its raster in place, so it works on a copy; the original is
        // needed again for the other direction.
        Raster oriented(5, 3);
        for (int y = 0; y < 3; ++y)
            std::memcpy(oriented.row(y), picture.row(y), picture.stride());
        applyOrientation(oriented, clockwise ? 6 : 8);
        // REQUIRE, not CHECK: the loop below reads rows of both rasters by the height of one.
        REQUIRE(turned.width() == oriented.width());
        REQUIRE(turned.height() == oriented.height());
        for (int y = 0; y < turned.height(); ++y)
            CHECK(std::memcmp(turned.row(y), oriented.row(y), turned.stride()) == 0);
    }
}

TEST_CASE("a small picture shows what the conversion makes of the file: its turn and its colours")
{
    fixture::TemporaryFolder folder;
    ConversionOptions options;
    options.mode = SizingMode::FixedSize;
    options.width = 80;
    options.height = 80;
    // Top quality keeps compression loss small, so the tight colour tolerances below measure the
    // drawing and not the encoder.
    options.quality = 100;
    options.smooth = true;
    options.autoOrient = true;

    // Quadrants of 80 x 60 pixels: red, green / blue, yellow. Each orientation puts another
    // colour in each corner; the thumbnail must put the same one there as the output.
    const std::vector<std::uint8_t> plain = fixture::encodeJpeg(fixture::quadrants(160, 120));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        CAPTURE(orientation);
        const std::vector<std::uint8_t> tagged = withOrientation(plain, orientation);
        MemorySource source(tagged);
        const SmallPicture small = drawSmallPicture(source, {80, 80}, {}, true);
        const fixture::Image output = converted(folder, tagged, options);
        // The full size is expected as shown, after the turn: orientations 5 to 8 swap the sides
        // to 120 x 160.
        const ImageSize shown = orientationSwapsSides(orientation) ? ImageSize{120, 160} : ImageSize{160, 120};
        CHECK(small.fullSize == shown);
        REQUIRE(small.picture.width() == output.width);
        REQUIRE(small.picture.height() == output.height);
        const int w = output.width, h = output.height;
        // The points are the centres of the quadrants, away from the borders where scaling blends
        // colours. For an 80 x 60 output they are (20, 15), (60, 15), (20, 45) and (60, 45).
        for (const std::pair<int, int>& point : {std::pair{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}) {
            // clang's CAPTURE cannot take a structured binding, so the point stays a pair.
            const int x = point.first, y = point.second;
            CAPTURE(x);
            CAPTURE(y);
            CHECK(largestDifference(small.picture, output, x, y) <= 6);
        }
    }

    // CMYK, with the Adobe segment and without: one rule for both, in the thumbnail as in the output.
    fixture::Image cmyk{64, 48, 4, {}};
    // One flat colour, so scaling has nothing to blend and a single pixel can stand for the
    // picture.
    for (int i = 0; i < 64 * 48; ++i)
        cmyk.samples.insert(cmyk.samples.end(), {30, 200, 255, 220});
    const std::vector<std::uint8_t> adobe = fixture::encodeJpeg(cmyk);
    for (const std::vector<std::uint8_t>& file : {adobe, withoutAdobeSegment(adobe)}) {
        MemorySource source(file);
        const SmallPicture small = drawSmallPicture(source, {32, 32}, {}, false);
        // The options still hold the fixed-size mode and top quality from above; only the turn and
        // the box change, to match the arguments given to the thumbnail.
        options.autoOrient = false;
        options.width = 32;
        options.height = 32;
        const fixture::Image output = converted(folder, file, options);
        REQUIRE(small.picture.width() == 32);
        REQUIRE(output.width == 32);
        // red = k x c div 255 on the samples as stored.
        const Rgb expected{std::uint8_t(220 * 30 / 255), std::uint8_t(220 * 200 / 255), std::uint8_t(220 * 255 / 255)};
        // The expected colour is (25, 172, 220), the divisions rounding down: 220 x 30 / 255 is
        // 25.9 and becomes 25.
        const Rgb thumbnail = small.picture.pixel(16, 12);
        CHECK(std::abs(thumbnail.r - expected.r) <= 3);
        CHECK(std::abs(thumbnail.g - expected.g) <= 3);
        CHECK(std::abs(thumbnail.b - expected.b) <= 3);
        // The thumbnail is held to the formula and the output to the thumbnail, so the output is
        // tied to the formula as well, within 7 per channel.
        CHECK(largestDifference(small.picture, output, 16, 12) <= 4);
    }
}
