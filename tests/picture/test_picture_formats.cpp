// Every picture format behind the one decoder interface: each variant written by the format's own
// library decodes to the same quadrants, transparency lies on the background colour, the size and
// orientation come from the header before any pixel, and hostile headers are refused at once.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "convert/core/batch.h"
#include "convert/core/batch_memory.h"
#include "convert/core/conversion.h"
#include "jpeg/jpeg_encode.h"
#include "jpeg_fixture.h"
#include "picture/nearest_draw.h"
#include "picture/picture_decoder.h"
#include "picture/picture_error.h"
#include "picture/small_picture.h"
#include "picture/turn.h"
#include "picture_fixture.h"
#include "temporary_folder.h"

using namespace velmora;

namespace {

// Compared with the colours the probes expect, this one is far from its nearest, green: 55 apart
// in the green channel and 90 in the blue. Even the widest tolerance in the table, 40, cannot
// mistake a pixel left transparent for a painted one.
constexpr Rgb kBackground{20, 200, 90};

// One row of the format table. `write` is a plain function pointer, so the lambdas stored in it
// must capture nothing. An empty result from it means that this build cannot write the format, and
// the test then leaves the row out.
struct Variant {
    const char* name;
    PictureFormat format;
    std::vector<std::uint8_t> (*write)(const fixture::RgbaPicture&);
    // Where this is false the file stores no alpha, and the corner is expected to come out opaque
    // black instead of the background colour.
    bool alpha;       // the transparent corner stays transparent
    int tolerance;    // per channel: lossy formats move colours a little
    // The file holds one grey channel, so the expected colours are put through greyOf before they
    // are compared.
    bool grey = false;
};

// The animation row passes a second picture whose corner is opaque, while the test expects that
// corner to show the background. Decoding the second picture instead of the first would therefore
// fail the probe at the bottom right.
const Variant kVariants[] = {
    {"PNG RGBA", PictureFormat::Png, [](const fixture::RgbaPicture& p) { return fixture::pngFile(p, fixture::PngKind::Rgba8); }, true, 0},
    {"PNG RGB", PictureFormat::Png, [](const fixture::RgbaPicture& p) { return fixture::pngFile(p, fixture::PngKind::Rgb8); }, false, 0},
    {"PNG grey", PictureFormat::Png, [](const fixture::RgbaPicture& p) { return fixture::pngFile(p, fixture::PngKind::Grey8); }, false, 0, true},
    {"PNG palette with tRNS", PictureFormat::Png, [](const fixture::RgbaPicture& p) { return fixture::pngFile(p, fixture::PngKind::Palette); }, true, 0},
    {"PNG 16-bit RGBA", PictureFormat::Png, [](const fixture::RgbaPicture& p) { return fixture::pngFile(p, fixture::PngKind::Rgba16); }, true, 0},
    {"PNG interlaced", PictureFormat::Png, [](const fixture::RgbaPicture& p) { return fixture::pngFile(p, fixture::PngKind::Rgba8, true); }, true, 0},
    {"GIF", PictureFormat::Gif, [](const fixture::RgbaPicture& p) { return fixture::gifFile(p); }, true, 0},
    {"GIF interlaced", PictureFormat::Gif, [](const fixture::RgbaPicture& p) { return fixture::gifFile(p, true); }, true, 0},
    {"TIFF RGBA", PictureFormat::Tiff, [](const fixture::RgbaPicture& p) { return fixture::tiffFile(p, true); }, true, 1},
    {"TIFF RGB", PictureFormat::Tiff, [](const fixture::RgbaPicture& p) { return fixture::tiffFile(p, false); }, false, 0},
    {"WebP lossless", PictureFormat::WebP, [](const fixture::RgbaPicture& p) { return fixture::webpFile(p, true); }, true, 0},
    {"WebP lossy", PictureFormat::WebP, [](const fixture::RgbaPicture& p) { return fixture::webpFile(p, false); }, true, 40},
    {"WebP animation", PictureFormat::WebP, [](const fixture::RgbaPicture& p) { return fixture::animatedWebPFile(p, fixture::rgbaQuadrants(p.width, p.height, false)); }, true, 0},
    {"HEIC", PictureFormat::Heic, [](const fixture::RgbaPicture& p) { return fixture::heicFile(p); }, true, 40},
    {"BMP 24", PictureFormat::Bmp, [](const fixture::RgbaPicture& p) { return fixture::bmpFile(p, 24); }, false, 0},
    {"BMP 32 with alpha", PictureFormat::Bmp, [](const fixture::RgbaPicture& p) { return fixture::bmpFile(p, 32); }, true, 0},
    {"BMP 8 palette", PictureFormat::Bmp, [](const fixture::RgbaPicture& p) { return fixture::bmpFile(p, 8); }, false, 0},
    {"BMP RLE8", PictureFormat::Bmp, [](const fixture::RgbaPicture& p) { return fixture::bmpRleFile(p, 8); }, false, 0},
    {"BMP RLE4", PictureFormat::Bmp, [](const fixture::RgbaPicture& p) { return fixture::bmpRleFile(p, 4); }, false, 0},
};

// Decodes a picture at its header's size into a new raster with default settings. A background
// other than the decoder's own has to be set before this call, because the raster keeps no alpha
// and transparency is resolved while decoding.
Raster decodeAll(PictureDecoder& decoder)
{
    const ImageSize size = decoder.header().size;
    Raster picture(size.width, size.height);
    // Source size and target rectangle are the same, so the nearest-neighbour draw becomes a plain
    // copy: each decoded pixel lands on the canvas pixel with its own coordinates, and the probes
    // read unscaled values.
    NearestDraw copy(picture, size, Rect{0, 0, size.width, size.height});
    decoder.decode(copy, {}, {});
    return picture;
}

// The bound is inclusive and applies to each channel by itself: tolerance 0 demands equality, and
// 40 accepts 215 where 255 is expected but not 214.
bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The weights add up to 1000, so white stays 255, and the division drops the fraction: pure red
// gives 76, green 149, blue 29. The grey PNG is compared with tolerance 0, so this rounding must
// agree with the one the fixture uses when it writes the file.
Rgb greyOf(Rgb c)
{
    const auto v = std::uint8_t((c.r * 299 + c.g * 587 + c.b * 114) / 1000);
    return {v, v, v};
}

// Patches a PNG's IHDR to claim another size, with the chunk's CRC recomputed.
std::vector<std::uint8_t> pngClaiming(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height)
{
    // The 8-byte signature and the chunk's length and type come first, which puts the width at
    // byte 16 and the height at 20, both big-endian. 100000 is written as 00 01 86 A0.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = std::uint8_t(width >> (24 - 8 * i));
        png[20 + i] = std::uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk's type and its 13 data bytes, so bytes 12 to 28, and is stored
    // right behind them at 29. With the old value left in place the file would be refused for a
    // bad checksum, and the test would say nothing about the claimed size.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= png[i];
        // The standard CRC-32 worked out bit by bit, low bit first, without a table; the input is
        // a mere 17 bytes.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST_CASE("every format's variants decode to the picture they hold, transparency on the background colour")
{
    // The last argument asks for a transparent bottom right corner. The other three corners are
    // red, green and blue, so a swapped channel order or a picture flipped either way also shows
    // in the probes.
    const fixture::RgbaPicture source = fixture::rgbaQuadrants(64, 48, true);
    for (const Variant& variant : kVariants) {
        CAPTURE(variant.name);
        const std::vector<std::uint8_t> file = variant.write(source);
        // Codecs are optional in a build. A missing one leaves a message in the log and does not
        // fail the test, so a passing run does not prove that every row was decoded.
        if (file.empty() || !pictureFormatReadable(variant.format)) {
            MESSAGE("left out: this build cannot write or read " << variant.name);
            continue;
        }
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(file);
        // An unrecognised file can come back as a null decoder, so this has to stop the test
        // before the header is read.
        REQUIRE(decoder);
        CHECK(decoder->header().format == variant.format);
        CHECK(decoder->header().size == ImageSize{64, 48});
        // Must come before decodeAll, since the colour is blended in as the rows are drawn.
        decoder->setBackground(kBackground);
        const Raster picture = decodeAll(*decoder);
        // The quadrants meet at x 32 and y 24, so each probe is at least 16 pixels from an edge
        // between colours. Lossy formats blur colours across such edges, and a probe closer to one
        // could miss its tolerance.
        const struct {
            int x, y;
            Rgb expected;
        } probes[] = {{8, 8, {255, 0, 0}}, {56, 8, {0, 255, 0}}, {8, 40, {0, 0, 255}},
                      {56, 40, variant.alpha ? kBackground : Rgb{0, 0, 0}}};
        for (const auto& probe : probes) {
            const Rgb expected = variant.grey ? greyOf(probe.expected) : probe.expected;
            const Rgb got = picture.pixel(probe.x, probe.y);
            CHECK_MESSAGE(near(got, expected, variant.tolerance),
                          "at " << probe.x << "," << probe.y << " got " << describe(got) << " wanted " << describe(expected));
        }
    }
}

TEST_CASE("a PNG's eXIf and a WebP's EXIF chunk give the orientation; a HEIC is turned by libheif alone")
{
    const fixture::RgbaPicture source = fixture::rgbaQuadrants(40, 20, false);
    if (const auto png = fixture::pngFile(source, fixture::PngKind::Rgb8, false, 6); !png.empty()) {
        // Orientation 6 comes from the eXIf chunk. The same picture written without one must
        // report 1, which shows that the value is read from the file and is not a constant.
        CHECK(openPictureDecoder(png)->header().orientation == 6);
        CHECK(openPictureDecoder(fixture::pngFile(source, fixture::PngKind::Rgb8))->header().orientation == 1);
    }
    if (const auto webp = fixture::webpFile(source, true, 3); !webp.empty() && pictureFormatReadable(PictureFormat::WebP))
        CHECK(openPictureDecoder(webp)->header().orientation == 3);
    // Turned a quarter clockwise by the file itself, with an EXIF block claiming the same: shown
    // 20 x 40 with red at the top right, and no orientation left for the conversion to apply.
    if (const auto heic = fixture::heicFile(source, 6, 6); !heic.empty()) {
        // The stored 40 x 20 picture has red at the top left and blue below it. After a quarter
        // turn clockwise, blue fills the left half of the upper part and red the right half, which
        // is what the two pixel probes look for. A second turn would give 40 x 20 again and fail
        // the size check.
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(heic);
        CHECK(decoder->header().size == ImageSize{20, 40});
        CHECK(decoder->header().orientation == 1);
        const Raster picture = decodeAll(*decoder);
        CHECK(near(picture.pixel(15, 5), {255, 0, 0}, 40));
        CHECK(near(picture.pixel(5, 5), {0, 0, 255}, 40));
    }
}

TEST_CASE("headers claiming far more picture than the file holds are refused before any decoding")
{
    // Each file goes through two checks: the whole conversion must fail with ConversionError, and
    // then the decoder used directly must refuse it at one of its own stages.
    fixture::TemporaryFolder folder;
    ConversionOptions options;
    options.mode = SizingMode::FitWidth;
    // A modest output width, so that it is the claimed size of the source and not the size of the
    // result that breaks the limit.
    options.width = 800;
    const fixture::RgbaPicture small = fixture::rgbaQuadrants(16, 16, true);
    struct Hostile {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Hostile> hostile;
    if (const auto png = fixture::pngFile(small, fixture::PngKind::Rgba8); !png.empty())
        hostile.push_back({"png", pngClaiming(png, 100000, 100000)});
    // In the extended header the canvas fields start at byte 24, after the RIFF header, the chunk
    // header and four bytes of flags, and are little-endian. 99999 becomes 9F 86 01, written once
    // for the width and once for the height.
    if (auto webp = fixture::animatedWebPFile(small, fixture::rgbaQuadrants(16, 16, false));
        !webp.empty() && pictureFormatReadable(PictureFormat::WebP)) {
        // The VP8X canvas: width - 1 and height - 1, three bytes each.
        for (int i = 0; i < 3; ++i)
            webp[24 + i] = webp[27 + i] = std::uint8_t(99999 >> (8 * i));
        hostile.push_back({"webp", webp});
    }
    if (auto heic = fixture::heicFile(small); !heic.empty()) {
        // The search runs over a copy taken before the patching, so overwriting bytes in `heic`
        // cannot disturb the positions found.
        const std::string text(heic.begin(), heic.end());
        // The property's name is followed by four bytes of version and flags, then by width and
        // height as big-endian 32-bit numbers; hence the offset of 8. Every occurrence is patched,
        // each side becoming 00 01 86 A0, so no item in the file keeps a small size that
        // contradicts the claim.
        for (std::size_t at = text.find("ispe"); at != std::string::npos; at = text.find("ispe", at + 4))
            for (int i = 0; i < 8; ++i)
                heic[at + 8 + std::size_t(i)] = std::uint8_t(i % 4 == 1 ? 0x01 : i % 4 == 2 ? 0x86 : i % 4 == 3 ? 0xA0 : 0);
        hostile.push_back({"heic", heic});
    }
    if (auto gif = fixture::gifFile(small); !gif.empty()) {
        // The logical screen, 65535 x 65535, around the 16 x 16 frame that is all the file holds.
        for (int i = 6; i < 10; ++i)
            gif[std::size_t(i)] = 0xFF;
        hostile.push_back({"gif", gif});
    }
    {
        // Width is at byte 18 and height at 22, both little-endian. The fourth byte of each field
        // is already zero in a 16 x 16 file and needs no change. No library is needed to write a
        // BMP, so this case has no check for an empty file.
        std::vector<std::uint8_t> bmp = fixture::bmpFile(small, 24);
        bmp[18] = 0xA0, bmp[19] = 0x86, bmp[20] = 0x01;   // width 100000
        bmp[22] = 0xA0, bmp[23] = 0x86, bmp[24] = 0x01;   // height 100000
        hostile.push_back({"bmp", bmp});
        // Run-length encoded: a move and the end of the picture could stand for any size.
        hostile.push_back({"rle.bmp", fixture::bmpRleFile(100000, 100000, 8, {0xFF0000}, {0, 2, 255, 255, 0, 1})});
    }
    for (const Hostile& file : hostile) {
        CAPTURE(std::string(file.name));
        const auto path = folder / (std::string("bomb.") + file.name);
        fixture::writeFile(path.string(), file.bytes);
        // The window's default limit: a whole-picture decode of 10^10 pixels can never fit it.
        CHECK_THROWS_AS(encodeConversion(path, options, {.memoryLimit = conversionMemoryBound()}), ConversionError);
        // A decoder may already refuse the file while opening it. That counts as a pass and is
        // turned into null here; any other exception type escapes and fails the test.
        const std::unique_ptr<PictureDecoder> decoder = [&]() -> std::unique_ptr<PictureDecoder> {
            try {
                return openPictureDecoder(file.bytes);
            } catch (const PictureDamaged&) {
                return nullptr;
            } catch (const std::bad_alloc&) {
                return nullptr;   // libheif's own limit on the picture's size
            }
        }();
        // The decoders that do open must fail one of two later gates: the memory they say they
        // need, or requireData, which weighs the claimed size against the number of bytes the file
        // really has.
        if (decoder) {
            // Either the decoder's own memory is beyond the bound or the file cannot hold the rows.
            bool refused = decoder->decodeBytes() > conversionMemoryBound();
            try {
                decoder->requireData(file.bytes.size());
            } catch (const PictureDamaged&) {
                refused = true;
            }
            CHECK(refused);
        }
    }
}

TEST_CASE("a small picture of another format: the fitted size, transparency on white, a HEIC's stored thumbnail")
{
    const fixture::RgbaPicture source = fixture::rgbaQuadrants(200, 100, true);
    if (const auto png = fixture::pngFile(source, fixture::PngKind::Rgba8, false, 6); !png.empty()) {
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(png);
        // The file is stored 200 x 100 with orientation 6, so it is shown 100 x 200. Fitted into
        // 50 x 50 that is a quarter of the size, 25 x 50. No background is set here, so the white
        // corner is what a small picture shows by default.
        const SmallPicture small = drawSmallPicture(*decoder, {50, 50}, {}, true);
        CHECK(small.fullSize == ImageSize{100, 200});
        REQUIRE(small.picture.width() == 25);
        REQUIRE(small.picture.height() == 50);
        // Turned a quarter clockwise: red at the top right, the transparent corner at the bottom left on white.
        CHECK(near(small.picture.pixel(20, 5), {255, 0, 0}, 8));
        CHECK(near(small.picture.pixel(4, 45), {255, 255, 255}, 8));
    }
    if (const auto webp = fixture::webpFile(source, true); !webp.empty() && pictureFormatReadable(PictureFormat::WebP)) {
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(webp);
        // reduceTo returns the size the decoder will really deliver, which for a still WebP is
        // exactly the one asked for.
        CHECK(decoder->reduceTo({40, 20}) == ImageSize{40, 20});
        // A fresh decoder is opened because reduceTo has already changed the size at which the
        // first one decodes.
        const SmallPicture small = drawSmallPicture(*openPictureDecoder(webp), {40, 40}, {});
        REQUIRE(small.picture.width() == 40);
        CHECK(near(small.picture.pixel(5, 5), {255, 0, 0}, 12));
    }
    // The last argument stores a thumbnail with a long side of 64, so 64 x 32 for this picture.
    if (const auto heic = fixture::heicFile(source, 1, 0, 64); !heic.empty()) {
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(heic);
        // 64 x 32 is large enough for 50 x 25, so the thumbnail is chosen. The next call asks the
        // same decoder for 100 x 50 and still gets 64 x 32: the choice, once made, stays.
        CHECK(decoder->reduceTo({50, 25}) == ImageSize{64, 32});
        CHECK(decoder->reduceTo({100, 50}) == ImageSize{64, 32});
        // Asked first for 100 x 50, a new decoder finds the thumbnail too small and keeps the full
        // picture.
        CHECK(openPictureDecoder(heic)->reduceTo({100, 50}) == ImageSize{200, 100});
        const SmallPicture small = drawSmallPicture(*openPictureDecoder(heic), {50, 50}, {});
        REQUIRE(small.picture.width() == 50);
        // The full size reported is the picture's own, not that of the 64 x 32 thumbnail.
        CHECK(small.fullSize == ImageSize{200, 100});
        CHECK(near(small.picture.pixel(5, 5), {255, 0, 0}, 40));
    }
}

TEST_CASE("damaged files of each format fail as damaged, never crash")
{
    const fixture::RgbaPicture source = fixture::rgbaQuadrants(32, 32, true);
    const std::vector<std::uint8_t> files[] = {
        fixture::pngFile(source, fixture::PngKind::Rgba8), fixture::gifFile(source), fixture::tiffFile(source, true),
        fixture::webpFile(source, false), fixture::heicFile(source), fixture::bmpFile(source, 32),
        fixture::bmpRleFile(source, 8), fixture::bmpRleFile(source, 4)};
    for (const std::vector<std::uint8_t>& whole : files) {
        if (whole.empty() || !pictureFormatReadable(sniffPictureFormat(whole)))
            continue;
        CAPTURE(pictureFormatName(sniffPictureFormat(whole)));
        // The three cuts fall inside or just after the headers, in the middle of the file, and in
        // its last three bytes, where a format may keep an end mark or a checksum.
        for (const std::size_t keep : {std::size_t(20), whole.size() / 2, whole.size() - 3}) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
            // Being damaged is allowed here, not required: a cut file that still decodes passes as
            // well, as run-length data without its end mark does. What fails the test is a crash
            // or an exception of another type.
            try {
                const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(cut);
                if (decoder)
                    decodeAll(*decoder);
            } catch (const PictureDamaged&) {
            } catch (const JpegError&) {
            }
        }
    }
}

TEST_CASE("a file that only starts like a format is no picture; one damaged past its header gives its library's reason")
{
    fixture::TemporaryFolder folder;
    ConversionOptions options;
    options.mode = SizingMode::FitWidth;
    options.width = 100;
    // Larger than a header needs, so that cutting 40 bytes off the end leaves the header whole.
    const std::vector<std::uint8_t> png = fixture::pngFile(fixture::rgbaQuadrants(64, 64, true), fixture::PngKind::Rgba8);
    if (png.empty() || !pictureFormatReadable(PictureFormat::Png))
        return;
    // Writes the bytes to one fixed path, replacing the file of the call before, and returns the
    // error's text or the word "converted", so that success and failure can be compared in the
    // same way.
    const auto failure = [&](const std::vector<std::uint8_t>& bytes) -> std::string {
        const auto path = folder / "picture.png";
        fixture::writeFile(path.string(), bytes);
        try {
            encodeConversion(path, options);
        } catch (const ConversionError& error) {
            return error.what();
        }
        return "converted";
    };
    // The whole file must convert first; otherwise the two failures below could come from the
    // options or the folder and not from the cuts.
    CHECK(failure(png) == "converted");
    // Twenty bytes end inside IHDR, after the width and before the height. The PNG signature is
    // there but no usable header, so the message is the one for something that is no picture at
    // all.
    CHECK(failure({png.begin(), png.begin() + 20}) == "JPEG error #53");
    // IEND takes 12 bytes, so a cut of 40 reaches well into what stands before it. Just the prefix
    // is compared, because the rest is the library's own wording.
    CHECK(failure({png.begin(), png.end() - 40}).starts_with("PNG error: "));
}

TEST_CASE("依方向轉正 turns a PNG by its eXIf, and never turns a HEIC a second time by the EXIF inside")
{
    fixture::TemporaryFolder folder;
    ConversionOptions options;
    options.mode = SizingMode::Percentage;
    // At 100 % nothing is resized, so a change in the output's sides can come from the turn alone.
    options.percent = 100;
    options.autoOrient = true;
    const fixture::RgbaPicture source = fixture::rgbaQuadrants(40, 20, false);
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The HEIC carries the turn twice, once as its own rotation and once in its EXIF block.
    // Applying both would give 40 x 20 and fail the checks on the sides.
    const Row rows[] = {{"turned.png", fixture::pngFile(source, fixture::PngKind::Rgb8, false, 6)},
                        {"turned.heic", fixture::heicFile(source, 6, 6)}};
    for (const Row& row : rows) {
        if (row.bytes.empty() || !pictureFormatReadable(sniffPictureFormat(row.bytes)))
            continue;
        CAPTURE(std::string(row.name));
        const auto path = folder / row.name;
        fixture::writeFile(path.string(), row.bytes);
        const EncodedJpeg encoded = encodeConversion(path, options);
        const fixture::Image output = fixture::decodeJpeg({encoded.bytes.get(), encoded.bytes.get() + encoded.size});
        // One quarter turn clockwise: 20 x 40, red (the stored top left) at the top right.
        CHECK(output.width == 20);
        CHECK(output.height == 40);
        // The output is a lossy JPEG, so the pixel is held to loose limits, strong red with little
        // green, and not to exact values.
        const std::uint8_t* topRight = output.at(15, 5);
        CHECK(topRight[0] > 200);
        CHECK(topRight[1] < 60);
    }
}

TEST_CASE("the batch reckons a picture of another format by its header, as the conversion will")
{
    fixture::TemporaryFolder folder;
    ConversionOptions options;
    options.mode = SizingMode::FitWidth;
    options.width = 300;
    options.square = true;
    const fixture::RgbaPicture source = fixture::rgbaQuadrants(640, 480, true);
    // The PNG is interlaced and one of the BMPs run-length encoded, so the estimates are compared
    // for files stored in different ways, not just for plain rows.
    const std::vector<std::uint8_t> files[] = {fixture::pngFile(source, fixture::PngKind::Rgba8, true),
                                               fixture::webpFile(source, true), fixture::heicFile(source),
                                               fixture::bmpFile(source, 24), fixture::bmpRleFile(source, 8)};
    for (const std::vector<std::uint8_t>& bytes : files) {
        if (bytes.empty() || !pictureFormatReadable(sniffPictureFormat(bytes)))
            continue;
        CAPTURE(pictureFormatName(sniffPictureFormat(bytes)));
        // The name has no extension, so the format has to be recognised from the bytes.
        const auto path = folder / "picture";
        fixture::writeFile(path.string(), bytes);
        // The batch works from a path, the conversion from an open decoder. If the two figures
        // differed, the batch would plan with another amount of memory than the conversion goes
        // by.
        const std::uint64_t reckoned = conversionMemoryOfFile(path, options);
        CHECK(reckoned == estimateConversionMemory(*openPictureDecoder(bytes), bytes.size(), options));
        CHECK(reckoned < conversionMemoryBound());
    }
}

// Runs written by hand on a 5 x 3 picture, its palette red, green, blue and white: the rows read
// top to bottom as the palette's letters, "." where the runs skip a pixel (the background colour).
TEST_CASE("run-length encoded BMPs: runs, absolute runs, moves and ends, and what they skip on the background")
{
    // Runs are byte pairs: a count and a palette index, or a zero followed by 0 for end of line, 1
    // for end of picture, 2 for a move with its two distances, or a larger number for that many
    // literal pixels. BMP rows go bottom up, so the first runs fill the last string of `expected`.
    struct Row {
        const char* name;
        int bits;
        std::vector<std::uint8_t> runs;
        std::vector<std::string> expected;
    };
    // In the odd absolute run, 0 3 announces three literal pixels, 1 2 3 gives G B W, and the next
    // 0 is padding to an even length; 2 0 then adds two reds, making GBWRR. With four bits a byte
    // holds two pixels, high half first, so 5 0x01 alternates to RGRGR.
    const Row rows[] = {
        {"runs and ends of line", 8, {3, 0, 2, 1, 0, 0, 5, 2, 0, 0, 1, 3, 4, 0, 0, 1}, {"WRRRR", "BBBBB", "RRRGG"}},
        {"an odd absolute run padded to 16 bits", 8, {0, 3, 1, 2, 3, 0, 2, 0, 0, 0, 0, 4, 3, 2, 1, 0, 1, 1, 0, 1},
         {".....", "WBGRG", "GBWRR"}},
        {"a move right and up", 8, {1, 0, 0, 2, 2, 1, 1, 1, 0, 1}, {".....", "...G.", "R...."}},
        {"runs past the end of the row are cut", 8, {7, 1, 0, 0, 0, 6, 0, 1, 2, 3, 0, 1, 0, 1},
         {".....", "RGBWR", "GGGGG"}},
        {"data ending without the end mark", 8, {5, 3}, {".....", ".....", "WWWWW"}},
        {"a move past the top ends the picture", 8, {2, 0, 0, 2, 0, 9, 5, 1, 0, 1}, {".....", ".....", "RR..."}},
        {"an absolute run cut short by the end of the file", 8, {2, 2, 0, 5, 1, 2}, {".....", ".....", "BB..."}},
        {"four bits: alternating runs, an odd absolute run padded, an early end of line", 4,
         {5, 0x01, 0, 0, 0, 5, 0x23, 0x10, 0x20, 0, 0, 0, 3, 0x33, 0, 1}, {"WWW..", "BWGRB", "RGRGR"}},
        {"four bits: a run cut at the end of the row", 4, {9, 0x32, 0, 1}, {".....", ".....", "WBWBW"}},
    };
    // A run's index counts into this list from zero: 0 red, 1 green, 2 blue, 3 white, in the order
    // the letters are given above.
    const std::vector<std::uint32_t> palette{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const std::map<char, Rgb> colours{
        {'R', {255, 0, 0}}, {'G', {0, 255, 0}}, {'B', {0, 0, 255}}, {'W', {255, 255, 255}}, {'.', kBackground}};
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const std::vector<std::uint8_t> file = fixture::bmpRleFile(5, 3, row.bits, palette, row.runs);
            const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(file);
            REQUIRE(decoder);
            CHECK(decoder->header().size == ImageSize{5, 3});
            // The background is none of the palette's colours, so a skipped pixel cannot be taken
            // for one painted with index 0.
            decoder->setBackground(kBackground);
            const Raster picture = decodeAll(*decoder);
            for (int y = 0; y < 3; ++y) {
                std::string letters;
                for (int x = 0; x < 5; ++x) {
                    const Rgb pixel = picture.pixel(x, y);
                    // Colours are matched exactly, as this encoding loses nothing. A pixel that
                    // fits no entry stays "?" and shows up in the failed comparison of the row.
                    char letter = '?';
                    for (const auto& [name, colour] : colours)
                        if (pixel == colour)
                            letter = name;
                    letters += letter;
                }
                CHECK(letters == row.expected[std::size_t(y)]);
            }
        }
    }
}

TEST_CASE("run-length encoding on the wrong depth or with rows top-down is refused as damaged")
{
    // Two red pixels and an end mark, valid for a 2 x 1 picture, so the first two files are wrong
    // in their patched header alone.
    const std::vector<std::uint8_t> runs{2, 0, 0, 1};
    std::vector<std::uint8_t> rle8OnFourBits = fixture::bmpRleFile(2, 1, 8, {0xFF0000}, runs);
    // Byte 28 is the number of bits per pixel. The compression field still says eight-bit runs,
    // and the two now contradict each other.
    rle8OnFourBits[28] = 4;
    std::vector<std::uint8_t> topDown = fixture::bmpRleFile(2, 1, 8, {0xFF0000}, runs);
    for (int i = 22; i < 26; ++i)
        topDown[std::size_t(i)] = 0xFF;   // height -1
    // Here the header is consistent, but no run data follows it.
    std::vector<std::uint8_t> noRuns = fixture::bmpRleFile(2, 1, 8, {0xFF0000}, {});
    for (const auto* file : {&rle8OnFourBits, &topDown, &noRuns}) {
        // The refusal may come from opening the file or from requireData. FAIL throws a type of
        // its own, which the handler below does not catch, so a file that passes both steps does
        // fail the test.
        try {
            const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(*file);
            REQUIRE(decoder);
            decoder->requireData(file->size());
            FAIL("not refused");
        } catch (const PictureDamaged&) {
        }
    }
}

// Through the batch engine, as velmora-convert and the window run it: a picture stored run-length
// encoded converts to the very bytes of the same picture stored plain.
TEST_CASE("a run-length encoded BMP converts as the same picture stored plain")
{
    fixture::TemporaryFolder folder;
    // Twelve colours in stretches of every length, single pixels among them for absolute runs.
    fixture::RgbaPicture picture{301, 67, std::vector<std::uint8_t>(301 * 67 * 4)};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // A stretch is 1 + y % 7 pixels long, from single pixels in row 0 to seven in row 6,
            // and every five rows the colours move on by three. Twelve colours stay within the
            // sixteen that four bits can index, so the same picture can be written in both depths.
            const int colour = (x / (1 + y % 7) + (y / 5) * 3) % 12;
            std::uint8_t* p = picture.at(x, y);
            p[0] = std::uint8_t(colour * 21), p[1] = std::uint8_t(255 - colour * 17), p[2] = std::uint8_t(colour * 40 % 256);
            p[3] = 255;
        }
    ConversionOptions options;
    options.mode = SizingMode::FitWidth;
    options.width = 200;
    options.smooth = true;
    std::vector<BatchItem> items;
    // The order matters: the plain file comes first, and its output, items[0], is the reference
    // for the other two.
    for (const auto& [name, bytes] : {std::pair{"plain.bmp", fixture::bmpFile(picture, 8)},
                                      std::pair{"rle8.bmp", fixture::bmpRleFile(picture, 8)},
                                      std::pair{"rle4.bmp", fixture::bmpRleFile(picture, 4)}}) {
        fixture::writeFile((folder / name).string(), bytes);
        items.push_back({folder / name, folder / (std::string("NEW_") + name + ".jpg")});
    }
    const BatchOutcome outcome = convertBatch(items, options, {2, conversionMemoryBound(), conversionMemoryOfFile}, true);
    // Has to hold before the outputs are read, since a failed item would leave no usable file to
    // compare.
    REQUIRE(outcome.failures.empty());
    const std::vector<std::uint8_t> plain = fixture::readFile(items[0].destination.string());
    // Comparing the bytes is sound because all three sources hold the same pixels without loss and
    // go through the same options and encoder.
    CHECK(fixture::readFile(items[1].destination.string()) == plain);
    CHECK(fixture::readFile(items[2].destination.string()) == plain);
}

// libwebp scales a still picture to any size while decoding it: at the reductions other formats
// offer, and at whatever size is asked, so a large WebP is never decoded whole to be made small.
TEST_CASE("a still WebP decodes reduced or scaled to any size, an animation at its size")
{
    const fixture::RgbaPicture source = fixture::rgbaQuadrants(64, 48, false);
    const std::vector<std::uint8_t> still = fixture::webpFile(source, true);
    if (still.empty() || !pictureFormatReadable(PictureFormat::WebP))
        return;
    struct Row {
        int reduction;
        ImageSize scaledTo;   // asked of reduceTo first where not empty
        ImageSize size;
    };
    // The last row asks for 20 x 100 from a 64 x 48 picture and gets 20 x 48: each side is capped
    // by itself at its stored length, so a picture is never enlarged and may lose its proportions.
    for (const Row& row : {Row{1, {}, {64, 48}}, Row{2, {}, {32, 24}}, Row{8, {}, {8, 6}}, Row{1, {50, 30}, {50, 30}},
                           Row{1, {20, 100}, {20, 48}}}) {
        CAPTURE(row.reduction);
        CAPTURE(row.size.width);
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(still);
        CHECK(std::vector<int>(decoder->reductions().begin(), decoder->reductions().end()) == std::vector<int>{1, 2, 4, 8});
        CHECK(decoder->scalesFreely());
        if (!row.scaledTo.empty())
            CHECK(decoder->reduceTo(row.scaledTo) == row.size);
        // The canvas has the size expected of the decoder, so the draw copies and does no scaling
        // that could hide a wrong size.
        Raster picture(row.size.width, row.size.height);
        NearestDraw copy(picture, row.size, Rect{0, 0, row.size.width, row.size.height});
        PictureDecodeSettings settings;
        settings.reduction = row.reduction;
        decoder->decode(copy, settings, {});
        // Quarter points fall in the middle of the quadrants at any size; for 8 x 6 they are (2,
        // 1), (6, 1) and (2, 4), clear of the blended edges.
        const std::int64_t w = row.size.width, h = row.size.height;
        CHECK(near(picture.pixel(w / 4, h / 4), {255, 0, 0}, 2));
        CHECK(near(picture.pixel(3 * w / 4, h / 4), {0, 255, 0}, 2));
        CHECK(near(picture.pixel(w / 4, 3 * h / 4), {0, 0, 255}, 2));
    }
    // An animation offers no reduction beyond its full size, and reduceTo answers with the stored
    // 64 x 48 whatever is asked, so callers must use the returned size and not the requested one.
    if (const auto animation = fixture::animatedWebPFile(source, fixture::rgbaQuadrants(64, 48, true)); !animation.empty()) {
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(animation);
        CHECK(decoder->reductions().size() == 1);
        CHECK(!decoder->scalesFreely());
        CHECK(decoder->reduceTo({32, 24}) == ImageSize{64, 48});
    }
}

// Converted smooth to an eighth of its width, a still WebP is decoded by libwebp straight at the
// drawn size, as stored (its sides exchanged where its orientation turns it), and nothing is
// filtered after: the output is the decoder's scaled picture, encoded. It stays close to the
// Lanczos-3 filtering of the same picture read from a PNG, and within the memory estimate.
TEST_CASE("a still WebP made smaller in the smooth mode is decoded at the drawn size")
{
    const fixture::RgbaPicture large = fixture::rgbaQuadrants(1600, 1200, false);
    const auto png = fixture::pngFile(large, fixture::PngKind::Rgb8);
    const auto webp = fixture::webpFile(large, true);
    const auto turned = fixture::webpFile(large, true, 6);
    if (png.empty() || webp.empty() || turned.empty() || !pictureFormatReadable(PictureFormat::WebP))
        return;
    fixture::TemporaryFolder folder;
    fixture::writeFile((folder / "large.png").string(), png);
    fixture::writeFile((folder / "large.webp").string(), webp);
    fixture::writeFile((folder / "turned.webp").string(), turned);
    ConversionOptions options;
    options.mode = SizingMode::FitWidth;
    options.width = 200;
    options.smooth = true;
    options.autoOrient = true;
    // The estimate itself is the memory limit, so a conversion that needs more than was estimated
    // throws and fails the test.
    const auto converted = [&](const char* name) {
        const std::vector<std::uint8_t> file = fixture::readFile((folder / name).string());
        const std::uint64_t estimate = estimateConversionMemory(*openPictureDecoder(file), file.size(), options);
        const EncodedJpeg encoded = encodeConversion(folder / name, options, {.memoryLimit = estimate});
        return std::vector<std::uint8_t>(encoded.bytes.get(), encoded.bytes.get() + encoded.size);
    };
    // The file decoded by its decoder at `stored`, turned as its orientation says, and encoded.
    const auto scaledAndEncoded = [&](const std::vector<std::uint8_t>& file, ImageSize stored, int orientation) {
        const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(file);
        // Besides checking the answer, this call sets the decoder to the reduced size. Without it,
        // decode would deliver the full picture to a draw set up for the small one.
        REQUIRE(decoder->reduceTo(stored) == stored);
        Raster picture(stored.width, stored.height);
        NearestDraw copy(picture, stored, Rect{0, 0, stored.width, stored.height});
        decoder->decode(copy, {}, {});
        applyOrientation(picture, orientation);
        // Points into the raster's own rows, so `picture` must stay alive and unturned until
        // encodeJpeg is done. It is built after applyOrientation because a quarter turn changes
        // the width, height and stride.
        const RgbPicture rgb{int(picture.width()), int(picture.height()), picture.row(0), picture.stride()};
        const EncodedJpeg encoded = encodeJpeg(rgb, options.quality, std::uint64_t(1) << 30);
        return std::vector<std::uint8_t>(encoded.bytes.get(), encoded.bytes.get() + encoded.size);
    };

    const std::vector<std::uint8_t> fromWebP = converted("large.webp");
    // Equal bytes mean equal pixels at the encoder's input: any further filtering in the
    // conversion would show here.
    CHECK(fromWebP == scaledAndEncoded(webp, {200, 150}, 1));
    const fixture::Image shown = fixture::decodeJpeg(fromWebP);
    const fixture::Image fromPng = fixture::decodeJpeg(converted("large.png"));
    REQUIRE(shown.width == 200);
    REQUIRE(shown.height == 150);
    // The loop reads both pictures with one index, so their sample counts must agree first.
    REQUIRE(fromPng.samples.size() == shown.samples.size());
    // libwebp averages the pixels under each output pixel where Lanczos-3 rings: they differ only
    // within the filter's reach of the quadrants' edges (x 100, y 75), and little there.
    int worstAway = 0;
    int worstNear = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = (std::size_t(y) * shown.width + x) * 3 + c;
                const int difference = std::abs(int(shown.samples[i]) - int(fromPng.samples[i]));
                // A pixel counts as away when it is more than 4 pixels from both edges. At x 97, y
                // 20 it is 3 from the vertical edge, so its difference goes to worstNear.
                int& worst = std::abs(x - 100) > 4 && std::abs(y - 75) > 4 ? worstAway : worstNear;
                worst = std::max(worst, difference);
            }
    CHECK(worstAway <= 8);
    CHECK(worstNear <= 24);

    // Shown 1200 x 1600, drawn 200 x 267: decoded 267 x 200 as stored, then turned.
    const std::vector<std::uint8_t> fromTurned = converted("turned.webp");
    const fixture::Image turnedShown = fixture::decodeJpeg(fromTurned);
    REQUIRE(turnedShown.width == 200);
    REQUIRE(turnedShown.height == 267);
    // The decoder is asked for 267 x 200, the drawn sides exchanged, because it scales the picture
    // as stored; the turn by orientation 6 then gives 200 x 267.
    CHECK(fromTurned == scaledAndEncoded(turned, {267, 200}, 6));
}
