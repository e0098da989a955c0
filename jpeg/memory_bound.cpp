/*
 * Estimates from the header alone what memory a JPEG decode takes, and sets the bound to hold it
 * against. jpegDecodeBytes adds the coefficient store to the row buffers, both sized from the
 * largest sampling factors. Byte totals go through addBytes and multiplyBytes, which stick at the
 * largest 64-bit value, so a huge total compares as too big instead of wrapping to a small number.
 */
#include "jpeg/memory_bound.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace velmora {

namespace {

constexpr std::uint64_t kBlockSide = 8;
// The decoder's row buffers hold a few rows of every component at each stage (entropy output,
// context rows for upsampling, colour conversion): a generous count of rows per block row.
constexpr std::uint64_t kRowBuffersPerBlockRow = 6;
constexpr std::uint64_t kFallbackPhysicalMemory = std::uint64_t(4) << 30;

// multiple must not be 0. roundUp(13, 2) is 14 / 2 * 2 = 14.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

struct LargestSampling {
    std::uint64_t horizontal = 1;
    std::uint64_t vertical = 1;
};

// Starts at 1 and lifts smaller factors to 1, so the results can serve as divisors even for a
// header without components.
LargestSampling largestSampling(const JpegHeader& header)
{
    LargestSampling largest;
    for (const JpegSampling& sampling : header.components) {
        largest.horizontal = std::max<std::uint64_t>(largest.horizontal, std::uint64_t(std::max(sampling.horizontal, 1)));
        largest.vertical = std::max<std::uint64_t>(largest.vertical, std::uint64_t(std::max(sampling.vertical, 1)));
    }
    return largest;
}

} // namespace

std::uint64_t addBytes(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t multiplyBytes(std::uint64_t a, std::uint64_t b)
{
    // Dividing first finds the overflow before it happens; the test for 0 keeps that division
    // valid.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::uint64_t remainingBytes(std::uint64_t limit, std::uint64_t used)
{
    return limit > used ? limit - used : 0;
}

std::uint64_t conversionMemoryBound()
{
    const std::uint64_t physical = physicalMemoryBytes();
    // 16 GB of memory gives 4 GB; where the system reports 0, the fallback gives 1 GB.
    const std::uint64_t quarter = (physical != 0 ? physical : kFallbackPhysicalMemory) / 4;
    const std::uint64_t addressable = std::uint64_t(std::numeric_limits<std::size_t>::max()) / 2;
    return std::min(quarter, addressable);
}

// As libjpeg sizes it: each component's blocks, rounded up to whole MCUs.
std::uint64_t jpegCoefficientBytes(const JpegHeader& header, std::uint64_t bytesPerBlock)
{
    if (!header.multiScan)
        return 0;
    const LargestSampling largest = largestSampling(header);
    std::uint64_t total = 0;
    for (const JpegSampling& sampling : header.components) {
        const std::uint64_t horizontal = std::uint64_t(std::max(sampling.horizontal, 1));
        const std::uint64_t vertical = std::uint64_t(std::max(sampling.vertical, 1));
        // For 100 x 100 pixels with luma 2 x 2 and two chroma components 1 x 1, luma is (200 + 15)
        // / 16 = 13 blocks wide, rounded up to 14, and chroma 7: 14 * 14 + 2 * 7 * 7 = 294 blocks.
        const std::uint64_t blocksWide = (header.width * horizontal + largest.horizontal * kBlockSide - 1)
            / (largest.horizontal * kBlockSide);
        const std::uint64_t blocksHigh = (header.height * vertical + largest.vertical * kBlockSide - 1)
            / (largest.vertical * kBlockSide);
        const std::uint64_t blocks = roundUp(blocksWide, horizontal) * roundUp(blocksHigh, vertical);
        total = addBytes(total, multiplyBytes(blocks, bytesPerBlock));
    }
    return total;
}

std::uint64_t jpegRowBytes(const JpegHeader& header, std::uint64_t outputWidth)
{
    const LargestSampling largest = largestSampling(header);
    const std::uint64_t paddedWidth = roundUp(std::max<std::uint64_t>(outputWidth, header.width),
                                              largest.horizontal * kBlockSide);
    // Never fewer than 3, since decodeScaledJpeg puts out RGB even for a grey file.
    const std::uint64_t channels = std::max<std::uint64_t>(header.components.size(), 3);
    return multiplyBytes(paddedWidth, channels * largest.vertical * kBlockSide * kRowBuffersPerBlockRow);
}

std::uint64_t jpegDecodeBytes(const JpegHeader& header)
{
    return addBytes(jpegCoefficientBytes(header, kAllCoefficients), jpegRowBytes(header, header.width));
}

} // namespace velmora
