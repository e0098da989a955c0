// Writes the picture fuzzer's seed corpus: every variant of every format the build reads, as
// each format's own library writes it, with orientation tags, transparency, an animation and a
// HEIC with a stored thumbnail and its own turn, BMPs run-length encoded, and pictures with embedded
// colour profiles, whole and damaged (truncated, a wrong or 4 GB size field, chunks out of order or
// missing).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "jpeg_fixture.h"
#include "picture_fixture.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const fixture::RgbaPicture picture = fixture::rgbaQuadrants(37, 23, true);
    const fixture::RgbaPicture opaque = fixture::rgbaQuadrants(37, 23, false);
    const std::vector<std::uint8_t> p3 = fixture::displayP3Profile();
    const std::vector<std::uint8_t> jpeg = fixture::encodeJpeg(fixture::quadrants(37, 23), 90);
    fixture::Image cmyk{37, 23, 4, std::vector<std::uint8_t>(37 * 23 * 4, 180)};
    const std::vector<std::uint8_t> png = fixture::pngFile(opaque, fixture::PngKind::Rgb8);
    const std::vector<std::uint8_t> webp = fixture::webpFile(opaque, false);
    using fixture::ChunkDamage;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } seeds[] = {
        {"rgba.png", fixture::pngFile(picture, fixture::PngKind::Rgba8, false, 6)},
        {"grey.png", fixture::pngFile(picture, fixture::PngKind::Grey8)},
        {"palette.png", fixture::pngFile(picture, fixture::PngKind::Palette)},
        {"deep-interlaced.png", fixture::pngFile(picture, fixture::PngKind::Rgba16, true)},
        {"plain.gif", fixture::gifFile(picture)},
        {"interlaced.gif", fixture::gifFile(picture, true)},
        {"rgba.tif", fixture::tiffFile(picture, true)},
        {"rgb.tif", fixture::tiffFile(picture, false)},
        {"lossless.webp", fixture::webpFile(picture, true, 3)},
        {"lossy.webp", fixture::webpFile(picture, false)},
        {"animated.webp", fixture::animatedWebPFile(picture, opaque)},
        {"turned.heic", fixture::heicFile(picture, 6, 8, 16)},
        {"bits24.bmp", fixture::bmpFile(picture, 24)},
        {"bits32.bmp", fixture::bmpFile(picture, 32)},
        {"palette.bmp", fixture::bmpFile(picture, 8)},
        {"rle8.bmp", fixture::bmpRleFile(picture, 8)},
        {"rle4.bmp", fixture::bmpRleFile(picture, 4)},
        // Every escape by hand: an odd absolute run and its padding, a move, an early end of line.
        {"rle8-escapes.bmp", fixture::bmpRleFile(9, 4, 8, {0xFF0000, 0x00FF00, 0x0000FF},
                                                 {3, 0, 0, 3, 1, 2, 0, 0, 0, 2, 2, 1, 4, 1, 0, 0, 0, 5, 2, 1, 0, 1, 2, 0, 0, 1})},
        {"rle4-escapes.bmp", fixture::bmpRleFile(9, 4, 4, {0xFF0000, 0x00FF00, 0x0000FF},
                                                 {5, 0x01, 0, 5, 0x12, 0x01, 0x20, 0, 0, 0, 0, 2, 1, 1, 3, 0x22, 0, 1})},
        {"p3.jpg", fixture::withJpegProfile(jpeg, p3, 200)},
        {"p3-chunks-out-of-order.jpg", fixture::withJpegProfile(jpeg, p3, 200, ChunkDamage::OutOfOrder)},
        {"p3-chunk-missing.jpg", fixture::withJpegProfile(jpeg, p3, 200, ChunkDamage::Missing)},
        {"p3-truncated.jpg", fixture::withJpegProfile(jpeg, fixture::truncatedProfile(p3))},
        {"p3-claims-4gb.jpg", fixture::withJpegProfile(jpeg, fixture::withDeclaredSize(p3, 0xFFFFFFFF))},
        {"cmyk-profiled.jpg", fixture::withJpegProfile(fixture::encodeJpeg(cmyk, 90), fixture::swappedCmykProfile())},
        {"adobe-rgb.png", png.empty() ? png : fixture::withPngProfile(png, fixture::adobeRgbProfile())},
        {"wrong-size.png", png.empty() ? png : fixture::withPngProfile(png, fixture::withDeclaredSize(p3, 4000))},
        {"p3.webp", webp.empty() ? webp : fixture::withWebPProfile(webp, p3)},
        {"p3.heic", fixture::heicFileWithProfile(opaque, p3)},
#ifdef VELMORA_READS_TIFF
        {"p3.tif", fixture::tiffFileWithProfile(opaque, p3)},
        {"p3-truncated.tif", fixture::tiffFileWithProfile(opaque, fixture::truncatedProfile(p3))},
#endif
    };
    int written = 0;
    for (const auto& seed : seeds)
        if (!seed.bytes.empty()) {
            fixture::writeFile((folder / seed.name).string(), seed.bytes);
            ++written;
        }
    std::printf("%d picture seeds written\n", written);
    return 0;
}
