#pragma once
// Small pictures of every format, written with each format's own library (libpng, giflib, libtiff,
// libwebp, libheif's encoder) and BMP by hand; no code under test in them. A format whose library
// this build lacks writes nothing (an empty vector), and its tests are left out.

#include <cstdint>
#include <span>
#include <vector>

namespace fixture {

struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;   // 4 bytes a pixel, rows top to bottom
    std::uint8_t* at(int x, int y) { return pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4; }
    const std::uint8_t* at(int x, int y) const
    {
        return pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
};

// Four quadrants: red at the top left, green at the top right, blue at the bottom left, and at the
// bottom right black, fully transparent where transparentCorner asks (opaque otherwise).
RgbaPicture rgbaQuadrants(int width, int height, bool transparentCorner);

enum class PngKind { Rgba8, Rgb8, Grey8, Palette, Rgba16 };
// exifOrientation 0 writes no eXIf chunk.
std::vector<std::uint8_t> pngFile(const RgbaPicture& picture, PngKind kind, bool interlaced = false,
                                  int exifOrientation = 0);
// The picture's colours as a palette (at most 256); a fully transparent pixel takes the transparent index.
std::vector<std::uint8_t> gifFile(const RgbaPicture& picture, bool interlaced = false);
std::vector<std::uint8_t> tiffFile(const RgbaPicture& picture, bool alpha);
// exifOrientation 0 writes no EXIF chunk; another is written only with libwebpmux (empty without).
std::vector<std::uint8_t> webpFile(const RgbaPicture& picture, bool lossless, int exifOrientation = 0);
// Two frames; empty without libwebpmux.
std::vector<std::uint8_t> animatedWebPFile(const RgbaPicture& first, const RgbaPicture& second);
// The picture turned by the file's own orientation (libheif writes irot/imir) and an EXIF block
// claiming exifOrientation (0: none); a stored thumbnail fitting thumbnailBox (0: none); an ICC
// profile when one is given. Empty without libheif or an HEVC encoder.
std::vector<std::uint8_t> heicFile(const RgbaPicture& picture, int orientation = 1, int exifOrientation = 0,
                                   int thumbnailBox = 0, std::span<const std::uint8_t> profile = {});
// 24 bits, 32 bits with bit fields and an alpha mask, or 8 bits with a palette.
std::vector<std::uint8_t> bmpFile(const RgbaPicture& picture, int bits);
// Run-length encoded, 8 bits (RLE8) or 4 bits (RLE4), with a palette of the picture's colours (at
// most 16 for 4 bits; alpha left out): repeats as runs, other stretches of 3 or more as absolute
// runs, an end of line after each row but the last, which ends the picture.
std::vector<std::uint8_t> bmpRleFile(const RgbaPicture& picture, int bits);
// A run-length encoded BMP of that size around runs written by hand; palette entries as 0xRRGGBB.
std::vector<std::uint8_t> bmpRleFile(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                                     const std::vector<std::uint8_t>& runs);

} // namespace fixture
