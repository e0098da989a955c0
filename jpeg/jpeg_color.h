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

// Another way from CMYK samples, as stored, to RGB: a CMYK colour profile's, supplied by a layer
// above. Called from inside libjpeg, so it may not throw.
class CmykConversion {
public:
    virtual void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const noexcept = 0;

protected:
    ~CmykConversion() = default;
};

inline void cmykToRgb(const CmykConversion* conversion, const std::uint8_t* cmyk, std::uint8_t* rgb,
                      std::size_t pixels)
{
    if (conversion)
        conversion->cmykToRgb(cmyk, rgb, pixels);
    else
        cmykToRgb(cmyk, rgb, pixels);
}

} // namespace velmora
