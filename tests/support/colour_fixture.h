#pragma once
// Pictures with embedded colour profiles for the colour conversion's tests: Display P3 and Adobe
// RGB built with Little CMS from their published primaries, white and curves; sRGB colours
// encoded into them; the profile put into a JPEG's APP2 chunks, a PNG's iCCP chunk, a WebP's ICCP
// chunk or an HEIC's colour box; and the colour difference the tests measure.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "jpeg_fixture.h"
#include "picture_fixture.h"

namespace fixture {

using Colour = std::array<std::uint8_t, 3>;

std::vector<std::uint8_t> displayP3Profile();
std::vector<std::uint8_t> adobeRgbProfile();
// Little CMS's own sRGB, as most programs write it.
std::vector<std::uint8_t> srgbProfile();
// A CMYK profile whose CMYK numbers (stored inverted, as Adobe writes them) mean the colours of
// the plain rule (red = k x c / 255 ...) with red and green exchanged: unmistakable in a test.
std::vector<std::uint8_t> swappedCmykProfile();

// The numbers that show the sRGB colour in the profile's space (relative colorimetric).
Colour encodeColour(const Colour& srgb, std::span<const std::uint8_t> profile);

// Flat patches of patchSide pixels, columns of them a row, opaque.
RgbaPicture patches(std::span<const Colour> colours, int columns, int patchSide);
// The picture's colours without its alpha, as a JPEG encodes them.
Image opaqueImage(const RgbaPicture& picture);
// The same picture with every pixel's colour encoded into the profile's space.
RgbaPicture encodePicture(const RgbaPicture& srgb, std::span<const std::uint8_t> profile);

// How a JPEG's chunk set is spoiled.
enum class ChunkDamage { None, OutOfOrder, Missing, CountChanges, Repeated };
// The profile in APP2 "ICC_PROFILE" chunks of at most chunkBytes each, right after SOI.
std::vector<std::uint8_t> withJpegProfile(const std::vector<std::uint8_t>& jpeg, std::span<const std::uint8_t> profile,
                                          std::size_t chunkBytes = 65519, ChunkDamage damage = ChunkDamage::None);
// An iCCP chunk written by hand after IHDR, so that damaged profiles get in too.
std::vector<std::uint8_t> withPngProfile(const std::vector<std::uint8_t>& png, std::span<const std::uint8_t> profile);
// An sRGB chunk after IHDR.
std::vector<std::uint8_t> withPngSrgbChunk(const std::vector<std::uint8_t>& png);
// Empty without libwebpmux.
std::vector<std::uint8_t> withWebPProfile(const std::vector<std::uint8_t>& webp, std::span<const std::uint8_t> profile);
// Empty without libheif's HEVC encoder.
std::vector<std::uint8_t> heicFileWithProfile(const RgbaPicture& picture, std::span<const std::uint8_t> profile);

// An uncompressed RGB TIFF with the ICC profile tag, written by hand.
std::vector<std::uint8_t> tiffFileWithProfile(const RgbaPicture& picture, std::span<const std::uint8_t> profile);

// Damaged copies of a profile.
std::vector<std::uint8_t> truncatedProfile(std::vector<std::uint8_t> profile);       // half of it, header intact
std::vector<std::uint8_t> withDeclaredSize(std::vector<std::uint8_t> profile, std::uint32_t size);

// CIEDE2000 between two sRGB colours.
double deltaE2000(const Colour& a, const Colour& b);

} // namespace fixture
