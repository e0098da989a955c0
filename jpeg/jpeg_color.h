#pragma once
// The one rule that turns CMYK and YCCK samples into RGB, for outputs and thumbnails alike:
// red = k x c div 255 and so on, on the samples as stored. That reads them as Adobe writes
// them, inverted (255 = no ink), which is how nearly every CMYK JPEG is written.

#include <cstddef>
#include <cstdint>

namespace velmora {

inline void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[0] = std::uint8_t(k * cmyk[0] / 255);
        rgb[1] = std::uint8_t(k * cmyk[1] / 255);
        rgb[2] = std::uint8_t(k * cmyk[2] / 255);
    }
}

} // namespace velmora
