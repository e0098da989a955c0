#pragma once
// The picture type: a true-colour picture, 3 bytes per pixel (red, green, blue), rows stored top to bottom.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture/large_buffer.h"

namespace velmora {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Throws PictureTooLarge unless a width x height working image fits in the
// conversion's memory bound and in 32-bit sides.
void requireWorkingImageFits(std::int64_t width, std::int64_t height);

// The bytes of a width x height working image (saturating for absurd sizes).
std::uint64_t workingImageBytes(std::int64_t width, std::int64_t height);

class Raster {
public:
    static constexpr int kBytesPerPixel = 3;

    Raster() = default;
    // Pixels start undefined. A side of 0 or less gives the empty raster.
    Raster(std::int64_t width, std::int64_t height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0; }
    std::size_t stride() const { return std::size_t(width_) * kBytesPerPixel; }

    std::uint8_t* row(int y) { return pixels_.get() + std::size_t(y) * stride(); }
    const std::uint8_t* row(int y) const { return pixels_.get() + std::size_t(y) * stride(); }

    Rgb pixel(int x, int y) const;
    void setPixel(int x, int y, Rgb colour);

    void fill(Rgb colour);
    // Columns 0 and width - 1, rows 0 and height - 1.
    void drawOutline(Rgb colour);

private:
    int width_ = 0;
    int height_ = 0;
    LargeBuffer pixels_;
};

} // namespace velmora
