#pragma once
// The EXIF orientation tag, read from the bytes of a JPEG's APP1 segment without libjpeg.

#include <cstdint>
#include <span>

namespace velmora {

// The tag's values 1 to 8 name how the stored picture is turned for showing; 1 is "as stored".
inline constexpr int kOrientationAsStored = 1;

// The orientation (0x0112) of IFD0 in an APP1 payload that starts with "Exif\0\0" followed by a
// TIFF header in either byte order. Anything missing, damaged or out of range gives
// kOrientationAsStored: a tag that cannot be trusted leaves the picture as it is stored.
int exifOrientation(std::span<const std::uint8_t> app1Payload);

} // namespace velmora
