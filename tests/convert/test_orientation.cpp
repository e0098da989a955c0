// A tagged photograph converted with the choice on, against the same picture turned for real, and
// the memory its turn takes.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "convert/core/conversion.h"
#include "picture/turn.h"
#include "jpeg/jpeg_header.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

using namespace velmora;

namespace {

// 6 x 4 blocks of 8 x 8 pixels, each block one colour of its own. A block of one colour is
// a lone DC coefficient, which JPEG stores and decodes exactly, so encoding at quality 100 with
// full chroma commutes with every turn and mirror of the block grid: the decoded pixels of the
// physically turned file are exactly the decoded pixels of the tagged file, turned. (Pictures
// with detail inside the blocks do not commute with the transposing orientations: the float
// IDCT's two passes then round in another order.)
fixture::Image blockPicture()
{
    fixture::Image image{48, 32, 3, std::vector<std::uint8_t>(48 * 32 * 3)};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int block = (y / 8) * 6 + x / 8;
            std::uint8_t* p = image.at(x, y);
            p[0] = std::uint8_t(20 + block * 9);
            p[1] = std::uint8_t(240 - block * 7);
            p[2] = std::uint8_t((block * 53) % 256);
        }
    return image;
}

// The picture as the tag says it is meant to be seen, turned pixel by pixel.
fixture::Image turned(const fixture::Image& stored, int orientation)
{
    const bool swaps = orientation >= 5;
    fixture::Image shown{swaps ? stored.height : stored.width, swaps ? stored.width : stored.height, 3,
                         std::vector<std::uint8_t>(stored.samples.size())};
    const int w = stored.width, h = stored.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = h - 1 - y; sy = x; break;
            case 7: sx = h - 1 - y; sy = w - 1 - x; break;
            case 8: sx = y; sy = w - 1 - x; break;
            default: break;
            }
            std::copy_n(stored.at(x, y), 3, shown.at(sx, sy));
        }
    return shown;
}

std::vector<std::uint8_t> encodeFullChroma(const fixture::Image& image)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.at(0, int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// An EXIF APP1 segment, big-endian, with a width entry and the orientation, put after SOI;
// an XMP APP1 before it, which the reader must step over.
std::vector<std::uint8_t> withOrientationTag(std::vector<std::uint8_t> jpeg, int orientation)
{
    const std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2,
                                         0x01, 0x00, 0, 4, 0, 0, 0, 1, 0, 0, 0, 48,
                                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(orientation), 0, 0,
                                         0, 0, 0, 0};
    const std::string xmpText = "http://ns.adobe.com/xap/1.0/";
    std::vector<std::uint8_t> xmp(xmpText.begin(), xmpText.end());
    xmp.push_back(0);
    xmp.insert(xmp.end(), 40, ' ');
    std::vector<std::uint8_t> segments;
    for (const std::vector<std::uint8_t>* payload : {static_cast<const std::vector<std::uint8_t>*>(&xmp), &exif}) {
        const std::size_t length = payload->size() + 2;
        segments.insert(segments.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
        segments.insert(segments.end(), payload->begin(), payload->end());
    }
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

std::vector<std::uint8_t> converted(const fixture::TemporaryFolder& folder, const std::vector<std::uint8_t>& source,
                                    const ConversionOptions& options)
{
    fixture::writeFile((folder / "source.jpg").string(), source);
    convertImage(folder / "source.jpg", folder / "NEW_source.jpg", options);
    return fixture::readFile((folder / "NEW_source.jpg").string());
}

ConversionOptions optionSet(int which)
{
    ConversionOptions options;
    switch (which) {
    case 0: options.mode = SizingMode::Percentage; options.percent = 100; break;   // one to one
    case 1: options.mode = SizingMode::FitWidth; options.width = 50; options.square = true; break;
    case 2: options.mode = SizingMode::FixedSize; options.width = 70; options.height = 50; options.rotation = 90; break;
    default: options.mode = SizingMode::FitHeight; options.height = 60; options.square = true; options.centre = false;
             options.rotation = -180; break;
    }
    options.quality = 95;
    return options;
}

} // namespace

TEST_CASE("a tagged photo with the choice on converts as the same photo turned for real")
{
    fixture::TemporaryFolder folder;
    const fixture::Image stored = blockPicture();
    const std::vector<std::uint8_t> plainStored = encodeFullChroma(stored);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::vector<std::uint8_t> tagged = withOrientationTag(plainStored, orientation);
        REQUIRE(readJpegHeader(tagged).orientation == orientation);
        const std::vector<std::uint8_t> physicallyTurned = encodeFullChroma(turned(stored, orientation));
        for (int set = 0; set < 4; ++set) {
            CAPTURE(orientation);
            CAPTURE(set);
            ConversionOptions on = optionSet(set);
            on.autoOrient = true;
            const ConversionOptions off = optionSet(set);
            const std::vector<std::uint8_t> output = converted(folder, tagged, on);
            CHECK(output == converted(folder, physicallyTurned, off));
            // With the choice off the tag changes nothing: the output is that of the untagged file.
            CHECK(converted(folder, tagged, off) == converted(folder, plainStored, off));
            // The output is a plain JFIF stream: no APP1, so no EXIF.
            for (std::size_t i = 2; i + 1 < output.size() && !(output[i] == 0xFF && output[i + 1] == 0xDA); ++i)
                CHECK_FALSE((output[i] == 0xFF && output[i + 1] == 0xE1));
        }
    }
}

TEST_CASE("the memory estimate counts the whole picture and, for a transposing tag, its turned copy")
{
    const std::vector<std::uint8_t> plain = encodeFullChroma(blockPicture());
    ConversionOptions options = optionSet(0);
    const JpegHeader untagged = readJpegHeader(plain);
    const std::uint64_t streaming = estimateConversionMemory(untagged, plain.size(), options);
    const std::uint64_t picture = workingImageBytes(48, 32);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        CAPTURE(orientation);
        const JpegHeader header = readJpegHeader(withOrientationTag(plain, orientation));
        options.autoOrient = false;
        CHECK(estimateConversionMemory(header, plain.size(), options) == streaming);
        options.autoOrient = true;
        const std::uint64_t estimate = estimateConversionMemory(header, plain.size(), options);
        if (orientation == 1)
            CHECK(estimate == streaming);
        else
            CHECK(estimate >= (orientation >= 5 ? 2 * picture : picture + workingImageBytes(48, 32)));
    }
}
