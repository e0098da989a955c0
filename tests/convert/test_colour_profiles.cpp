// Embedded colour profiles: a picture whose sRGB colours were encoded into Display P3 or Adobe
// RGB, the profile embedded in a JPEG, PNG, WebP or HEIC, comes out of the batch with its sRGB
// colours back; a picture without a profile, or with sRGB's, keeps its bytes; a damaged profile
// counts as none.

#include <doctest/doctest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "convert/core/batch.h"
#include "convert/core/batch_memory.h"
#include "convert/core/conversion.h"
#include "jpeg_fixture.h"
#include "picture/colour_profile.h"
#include "picture/picture_decoder.h"
#include "picture/small_picture.h"
#include "temporary_folder.h"

namespace fs = std::filesystem;
using fixture::Colour;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Saturated colours show a wide gamut's difference; skin, grey, white and near black its curves.
const std::vector<Colour> kColours{{220, 30, 40}, {40, 170, 60}, {30, 60, 200}, {240, 200, 40},
                                   {230, 180, 150}, {128, 128, 128}, {250, 250, 250}, {20, 20, 20}};
// Eight colours in four columns make two rows, so with patches of 32 pixels the picture is 128 x
// 64. The patch centres worked out in the tests below rest on this layout.
constexpr int kColumns = 4;
constexpr int kPatch = 32;

struct Space {
    const char* name;
    // A function rather than ready bytes, so the profile is built when a test asks for it and not
    // while the table is being initialised.
    Bytes (*profile)();
};
const Space kSpaces[]{{"Display P3", fixture::displayP3Profile}, {"Adobe RGB", fixture::adobeRgbProfile}};

struct Format {
    const char* name;
    // Returns the bytes of a whole file holding the picture and the profile. An empty result means
    // the format cannot be written here, and the tests skip it.
    std::function<Bytes(const fixture::RgbaPicture&, const Bytes&)> write;
};
// Each empty where this build lacks the format or its writer.
const Format kFormats[]{
    {"JPEG", [](const fixture::RgbaPicture& picture, const Bytes& profile) {
         // Chunks of 200 bytes: the profile spans several APP2 segments.
         return fixture::withJpegProfile(fixture::encodeJpeg(fixture::opaqueImage(picture), 98), profile, 200);
     }},
    {"PNG", [](const fixture::RgbaPicture& picture, const Bytes& profile) {
         // The profile is put into a finished file, so an empty one has to be passed on before
         // withPngProfile sees it.
         const Bytes png = fixture::pngFile(picture, fixture::PngKind::Rgb8);
         return png.empty() ? png : fixture::withPngProfile(png, profile);
     }},
    {"WebP", [](const fixture::RgbaPicture& picture, const Bytes& profile) {
         // As for PNG, an empty file is returned as it is, because there is nothing to put a
         // profile into.
         const Bytes webp = fixture::webpFile(picture, true);
         return webp.empty() ? webp : fixture::withWebPProfile(webp, profile);
     }},
    {"HEIC", [](const fixture::RgbaPicture& picture, const Bytes& profile) {
         return fixture::heicFileWithProfile(picture, profile);
     }},
    {"TIFF", [](const fixture::RgbaPicture& picture, const Bytes& profile) {
#ifdef VELMORA_READS_TIFF
         return fixture::tiffFileWithProfile(picture, profile);
#else
         (void)picture, (void)profile;
         // Without the macro the row stays in the table but yields nothing, which the tests treat
         // like any other format they cannot write. The casts to void keep the unused parameters
         // from raising warnings.
         return Bytes();
#endif
     }},
};

struct Mode {
    const char* name;
    velmora::ConversionOptions options;
};

// Square, rotation and background keep their defaults, so the picture covers the whole canvas, as
// worstDeltaE needs. A ratio of 150 turns 128 x 64 into 192 x 96.
velmora::ConversionOptions percent(int ratio, bool smooth)
{
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::Percentage;
    options.percent = ratio;
    options.smooth = smooth;
    options.quality = 95;
    return options;
}

// The picture is twice as wide as it is high, so a square canvas leaves room for the background.
// This mode thus brings margins and a turn into the byte comparisons; it is not for worstDeltaE,
// whose sums know neither.
velmora::ConversionOptions squared()
{
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    options.width = 200;
    options.square = true;
    options.background = {10, 200, 90};
    options.rotation = 90;
    return options;
}

// Exact at full size and enlarged, smooth made smaller, a square turned a quarter.
const Mode kModes[]{{"exact", percent(100, false)},
                    {"exact enlarged", percent(150, false)},
                    {"smooth", percent(50, true)},
                    {"square turned", squared()}};

// The largest CIEDE2000 over the patch centres of an output, whose picture covers its whole
// canvas (no square) at scale percent.
double worstDeltaE(const Bytes& output, int scalePercent)
{
    const fixture::Image image = fixture::decodeJpeg(output);
    // Keeping the largest difference means one bad patch is enough to fail an upper limit, and one
    // clearly shifted patch is enough to pass a lower one, even where the greys hardly move.
    double worst = 0;
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        // Reading at the centre stays clear of the borders, where scaling and JPEG chroma mix
        // neighbouring patches. Colour 5 lies in column 1, row 1: its centre is (48, 48) at 100
        // percent, (72, 72) at 150 and (24, 24) at 50. Multiplying before dividing keeps the
        // integer sum from losing the scale.
        const int x = (int(i % kColumns) * kPatch + kPatch / 2) * scalePercent / 100;
        const int y = (int(i / kColumns) * kPatch + kPatch / 2) * scalePercent / 100;
        const std::uint8_t* at = image.at(x, y);
        worst = std::max(worst, fixture::deltaE2000({at[0], at[1], at[2]}, kColours[i]));
    }
    return worst;
}

// Runs a batch of one file and returns the output's bytes. The source's name has no extension, so
// the format has to be found from the content. convertColours stays as the caller left it, which
// in these tests is the default.
Bytes convertInBatch(const fs::path& folder, const Bytes& file, const velmora::ConversionOptions& options)
{
    const fs::path source = folder / "source";
    const fs::path output = folder / "NEW_source.jpg";
    fixture::writeFile(source.string(), file);
    // The same two paths serve call after call in one folder. An output left by the previous call
    // could otherwise be read as the result of this one.
    fs::remove(output);
    velmora::convertBatch({{source, output}}, options, {1, 1 << 30, velmora::conversionMemoryOfFile}, false);
    return fixture::readFile(output.string());
}

// Takes the options by value, since it sets convertColours itself and must not change the caller's
// entry in kModes. Its file names differ from those of convertInBatch, so both helpers can work in
// one folder.
Bytes convertAlone(const fs::path& folder, const Bytes& file, velmora::ConversionOptions options, bool colours)
{
    options.convertColours = colours;
    const fs::path source = folder / "alone";
    fixture::writeFile(source.string(), file);
    velmora::convertImage(source, folder / "NEW_alone.jpg", options);
    return fixture::readFile((folder / "NEW_alone.jpg").string());
}

// Built on the first call and kept until the program ends, so the reference stays valid and the
// tests share one picture.
const fixture::RgbaPicture& srgbPatches()
{
    static const fixture::RgbaPicture picture = fixture::patches(kColours, kColumns, kPatch);
    return picture;
}

} // namespace

TEST_CASE("profiled pictures come out in their sRGB colours")
{
    const fixture::TemporaryFolder folder;
    for (const Space& space : kSpaces) {
        const Bytes profile = space.profile();
        // The patches are rewritten as numbers of the profile's space. The colours meant are the
        // same; a reader that ignores the profile takes the numbers for sRGB and shows others.
        const fixture::RgbaPicture encoded = fixture::encodePicture(srgbPatches(), profile);
        for (const Format& format : kFormats) {
            const Bytes file = format.write(encoded, profile);
            if (file.empty())
                continue;
            for (const int ratio : {100, 150, 50}) {
                // Reductions go through smooth scaling and the other two ratios through exact
                // drawing, so the colour conversion is tested on both paths.
                const bool smooth = ratio < 100;
                CAPTURE(std::string(space.name));
                CAPTURE(std::string(format.name));
                CAPTURE(ratio);
                const Bytes output = convertInBatch(folder.path(), file, percent(ratio, smooth));
                // This limit of 2 and the lower bound of 3 on the unconverted output exclude each
                // other. A conversion that left the numbers alone could not pass both checks.
                CHECK(worstDeltaE(output, ratio) <= 2.0);
                // The numbers as stored are far off: the test sees what the conversion mends.
                CHECK(worstDeltaE(convertAlone(folder.path(), file, percent(ratio, smooth), false), ratio) > 3.0);
            }
        }
    }
}

TEST_CASE("the batch and one conversion agree on profiled pictures")
{
    const fixture::TemporaryFolder folder;
    const Bytes profile = fixture::displayP3Profile();
    // Index 0 is the JPEG row, whose writer has no empty case, so no skip is needed here.
    // Reordering kFormats would change what this test covers.
    const Bytes file = kFormats[0].write(fixture::encodePicture(srgbPatches(), profile), profile);
    for (const Mode& mode : kModes) {
        CAPTURE(std::string(mode.name));
        // Comparing whole files also catches differences in quality, size or background. It
        // further requires that the batch, given default options, converts colours just as a
        // single conversion does when told to.
        CHECK(convertInBatch(folder.path(), file, mode.options) == convertAlone(folder.path(), file, mode.options, true));
    }
}

// Each file is converted with colour conversion on and off. Equal bytes show that the step left
// the picture untouched, which a comparison of colours within a tolerance could not.
TEST_CASE("pictures without a profile or with sRGB's keep their bytes")
{
    const fixture::TemporaryFolder folder;
    const fixture::RgbaPicture picture = srgbPatches();
    const Bytes jpeg = fixture::encodeJpeg(fixture::opaqueImage(picture), 90);
    const Bytes png = fixture::pngFile(picture, fixture::PngKind::Rgb8);
    const Bytes webp = fixture::webpFile(picture, false);
    fixture::Image cmyk = fixture::opaqueImage(picture);
    cmyk.components = 4;
    // The buffer held three samples a pixel and has to grow with the component count: 128 x 64 x 4
    // makes 32768 bytes. One value throughout will do, as the two outputs are compared with each
    // other and not with an expected colour.
    cmyk.samples.assign(std::size_t(cmyk.width) * std::size_t(cmyk.height) * 4, 200);
    struct Row {
        const char* name;
        Bytes file;
    };
    std::vector<Row> rows{{"JPEG", jpeg},
                          {"JPEG with sRGB", fixture::withJpegProfile(jpeg, fixture::srgbProfile())},
                          {"CMYK JPEG", fixture::encodeJpeg(cmyk, 90)}};
    if (!png.empty()) {
        rows.push_back({"PNG with sRGB", fixture::withPngProfile(png, fixture::srgbProfile())});
        // This file names sRGB by a chunk of its own instead of embedding a profile.
        rows.push_back({"PNG with an sRGB chunk", fixture::withPngSrgbChunk(png)});
    }
    // The result is tested for emptiness once more before it becomes a row, so a missing WebP
    // writer and a profile that could not be attached are both left out.
    const Bytes webpSrgb = webp.empty() ? webp : fixture::withWebPProfile(webp, fixture::srgbProfile());
    if (!webpSrgb.empty())
        rows.push_back({"WebP with sRGB", webpSrgb});
    const Bytes heic = fixture::heicFileWithProfile(picture, fixture::srgbProfile());
    if (!heic.empty())
        rows.push_back({"HEIC with sRGB", heic});
    for (const Row& row : rows)
        for (const Mode& mode : kModes) {
            CAPTURE(row.name);
            CAPTURE(std::string(mode.name));
            CHECK(convertAlone(folder.path(), row.file, mode.options, true)
                  == convertAlone(folder.path(), row.file, mode.options, false));
        }
}

// The pixels are Display P3 numbers, so acting on a damaged profile would shift the colours and
// make the two outputs differ. Equal bytes show that the profile was ignored.
TEST_CASE("a damaged profile converts as a picture without one")
{
    const fixture::TemporaryFolder folder;
    const Bytes profile = fixture::displayP3Profile();
    const fixture::RgbaPicture encoded = fixture::encodePicture(srgbPatches(), profile);
    const Bytes jpeg = fixture::encodeJpeg(fixture::opaqueImage(encoded), 95);
    const Bytes png = fixture::pngFile(encoded, fixture::PngKind::Rgb8);
    const Bytes webp = fixture::webpFile(encoded, true);
    using fixture::ChunkDamage;
    struct Row {
        const char* name;
        Bytes file;
    };
    // The size rows alter the length an ICC profile declares at its start: one byte more than
    // there is, 64, which is less than the 128-byte header, and the largest 32-bit value. The
    // chunk rows cut the profile into pieces of 200 bytes, because order, count and repetition
    // mean something only with several chunks.
    std::vector<Row> rows{
        {"truncated", fixture::withJpegProfile(jpeg, fixture::truncatedProfile(profile))},
        {"size field too large", fixture::withJpegProfile(jpeg, fixture::withDeclaredSize(profile, std::uint32_t(profile.size() + 1)))},
        {"size field too small", fixture::withJpegProfile(jpeg, fixture::withDeclaredSize(profile, 64))},
        {"claims 4 GB", fixture::withJpegProfile(jpeg, fixture::withDeclaredSize(profile, 0xFFFFFFFF))},
        {"chunks out of order", fixture::withJpegProfile(jpeg, profile, 200, ChunkDamage::OutOfOrder)},
        {"a chunk missing", fixture::withJpegProfile(jpeg, profile, 200, ChunkDamage::Missing)},
        {"chunk count changes", fixture::withJpegProfile(jpeg, profile, 200, ChunkDamage::CountChanges)},
        {"a chunk repeated", fixture::withJpegProfile(jpeg, profile, 200, ChunkDamage::Repeated)},
        {"garbage", fixture::withJpegProfile(jpeg, Bytes(600, 0x5A))},
    };
    if (!png.empty()) {
        rows.push_back({"PNG truncated", fixture::withPngProfile(png, fixture::truncatedProfile(profile))});
        rows.push_back({"PNG claims 4 GB", fixture::withPngProfile(png, fixture::withDeclaredSize(profile, 0xFFFFFFFF))});
    }
    // The declared size is wrong here too, so the check on it is exercised for a profile that
    // arrives through another container than JPEG.
    const Bytes webpDamaged = webp.empty() ? webp : fixture::withWebPProfile(webp, fixture::withDeclaredSize(profile, 0xFFFFFFFF));
    if (!webpDamaged.empty())
        rows.push_back({"WebP claims 4 GB", webpDamaged});
    for (const Row& row : rows)
        for (const Mode& mode : kModes) {
            CAPTURE(row.name);
            CAPTURE(std::string(mode.name));
            CHECK(convertAlone(folder.path(), row.file, mode.options, true)
                  == convertAlone(folder.path(), row.file, mode.options, false));
        }
}

TEST_CASE("a CMYK JPEG converts through its CMYK profile")
{
    const fixture::TemporaryFolder folder;
    // Stored CMYK (inverted) numbers; the profile reads them as the plain rule with red and green exchanged.
    const std::vector<std::array<std::uint8_t, 4>> inks{{255, 0, 0, 255}, {0, 255, 255, 255}, {255, 255, 0, 255},
                                                        {255, 255, 255, 255}, {255, 255, 255, 128}, {128, 255, 255, 255}};
    // Six inks side by side give 192 x 32 pixels of four samples. A pixel's ink is x / 32, so
    // columns 0 to 31 take the first one.
    fixture::Image cmyk{int(inks.size()) * kPatch, kPatch, 4, {}};
    cmyk.samples.resize(std::size_t(cmyk.width) * std::size_t(cmyk.height) * 4);
    for (int y = 0; y < cmyk.height; ++y)
        for (int x = 0; x < cmyk.width; ++x)
            std::memcpy(cmyk.at(x, y), inks[std::size_t(x / kPatch)].data(), 4);
    const Bytes plain = fixture::encodeJpeg(cmyk, 100);
    const Bytes profiled = fixture::withJpegProfile(plain, fixture::swappedCmykProfile());
    for (const bool smooth : {false, true}) {
        CAPTURE(smooth);
        const fixture::Image converted
            = fixture::decodeJpeg(convertAlone(folder.path(), profiled, percent(smooth ? 50 : 100, smooth), true));
        // With colour conversion off the embedded profile is left aside and the plain ink rule
        // applies, which makes this output the reference for the other.
        const fixture::Image kept
            = fixture::decodeJpeg(convertAlone(folder.path(), profiled, percent(smooth ? 50 : 100, smooth), false));
        for (std::size_t i = 0; i < inks.size(); ++i) {
            // The third ink at half size is read at x = (64 + 16) * 50 / 100 = 40 and y = 16 * 50
            // / 100 = 8.
            const int x = (int(i) * kPatch + kPatch / 2) * (smooth ? 50 : 100) / 100;
            const int y = kPatch / 2 * (smooth ? 50 : 100) / 100;
            const std::uint8_t* rule = kept.at(x, y);
            const std::uint8_t* through = converted.at(x, y);
            CAPTURE(i);
            // Red and green of the reference are exchanged to get the expected colour. The first
            // ink, 255, 0, 0, 255, comes out red by the plain rule and so has to come out green
            // through the profile.
            CHECK(fixture::deltaE2000({through[0], through[1], through[2]}, {rule[1], rule[0], rule[2]}) <= 2.0);
        }
    }
}

TEST_CASE("small pictures show the colours an output has")
{
    const fixture::RgbaPicture encoded = fixture::encodePicture(srgbPatches(), fixture::displayP3Profile());
    for (const Format& format : kFormats) {
        const Bytes file = format.write(encoded, fixture::displayP3Profile());
        if (file.empty())
            continue;
        CAPTURE(std::string(format.name));
        // The decoder is opened on the bytes in memory, and file outlives it within the loop body.
        // The check that follows guards the dereference below.
        const std::unique_ptr<velmora::PictureDecoder> decoder = velmora::openPictureDecoder(file);
        REQUIRE(decoder);
        const velmora::SmallPicture small = velmora::drawSmallPicture(*decoder, {64, 64}, {});
        // The sums below need this width: 128 x 64 fitted into 64 x 64 becomes 64 x 32, so a patch
        // is 16 pixels wide and its centre lies 8 pixels in. Colour 5 is read at (24, 24).
        REQUIRE(small.picture.width() == 64);
        for (std::size_t i = 0; i < kColours.size(); ++i) {
            const velmora::Rgb shown = small.picture.pixel(int(i % kColumns) * 16 + 8, int(i / kColumns) * 16 + 8);
            CAPTURE(i);
            CHECK(fixture::deltaE2000({shown.r, shown.g, shown.b}, kColours[i]) <= 2.0);
        }
    }
}

TEST_CASE("a profile is read from a JPEG's chunks only when their set is whole and in order")
{
    const Bytes profile = fixture::adobeRgbProfile();
    const Bytes jpeg = fixture::encodeJpeg(fixture::solid(16, 16, 10, 20, 30));
    using fixture::ChunkDamage;
    CHECK(velmora::readJpegIccProfile(fixture::withJpegProfile(jpeg, profile)) == profile);
    // Chunks of 100 bytes force the reader to join several segments, and the result has to equal
    // the original profile byte for byte.
    CHECK(velmora::readJpegIccProfile(fixture::withJpegProfile(jpeg, profile, 100)) == profile);
    for (const ChunkDamage damage :
         {ChunkDamage::OutOfOrder, ChunkDamage::Missing, ChunkDamage::CountChanges, ChunkDamage::Repeated}) {
        CAPTURE(int(damage));
        CHECK(velmora::readJpegIccProfile(fixture::withJpegProfile(jpeg, profile, 100, damage)).empty());
    }
    // No profile gives the same empty result as a broken set, so a caller needs just one test for
    // both.
    CHECK(velmora::readJpegIccProfile(jpeg).empty());
}

TEST_CASE("transparency of a profiled picture is laid on the background's own colour")
{
    const fixture::TemporaryFolder folder;
    const Bytes profile = fixture::displayP3Profile();
    // The bottom right quadrant is fully transparent.
    const fixture::RgbaPicture encoded = fixture::encodePicture(fixture::rgbaQuadrants(64, 64, true), profile);
    const Bytes png = fixture::pngFile(encoded, fixture::PngKind::Rgba8);
    if (png.empty())
        return;
    const Bytes file = fixture::withPngProfile(png, profile);
    for (const bool smooth : {false, true}) {
        CAPTURE(smooth);
        velmora::ConversionOptions options = percent(smooth ? 50 : 100, smooth);
        // The background is given in sRGB. Laid down before the colour conversion, it would be
        // taken for Display P3 numbers and come out shifted.
        options.background = {10, 200, 90};
        const fixture::Image output = fixture::decodeJpeg(convertAlone(folder.path(), file, options, true));
        // Seven eighths along both sides is (56, 56) at full size and (28, 28) at half, well
        // inside the transparent quadrant, which starts at the middle.
        const std::uint8_t* corner = output.at(output.width * 7 / 8, output.height * 7 / 8);
        CHECK(fixture::deltaE2000({corner[0], corner[1], corner[2]}, {10, 200, 90}) <= 2.0);
    }
}
