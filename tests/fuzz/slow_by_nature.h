#pragma once

// Arithmetic-coded JPEG data can stand for gigapixels in a few hundred bytes (thousands of empty
// blocks a bit), and decoding that many pixels takes minutes under the sanitizers. Such a file is
// slow by nature, as a real picture of that size is, not by a fault: the fuzz targets leave out
// arithmetic-coded frames of more than 16 megapixels, as libjpeg-turbo's own fuzzers cap sizes.

#include <cstddef>
#include <cstdint>

namespace fuzzing {

inline bool isLargeArithmeticJpeg(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    for (std::size_t i = 2; i + 8 < size; ++i) {
        if (data[i] != 0xFF)
            continue;
        const std::uint8_t marker = data[i + 1];
        // SOF9 to SOF15, DAC (0xCC) aside: the frames whose data is arithmetic-coded.
        if (marker >= 0xC9 && marker <= 0xCF && marker != 0xCC) {
            const std::uint64_t height = std::uint64_t(data[i + 5]) << 8 | data[i + 6];
            const std::uint64_t width = std::uint64_t(data[i + 7]) << 8 | data[i + 8];
            return width * height > std::uint64_t(16) << 20;
        }
    }
    return false;
}

} // namespace fuzzing
