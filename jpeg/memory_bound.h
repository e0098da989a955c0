#pragma once
// One bound on the memory a conversion may take, and the rules every JPEG decode of the
// program follows. The conversion, a batch that keeps several conversions in flight and the
// thumbnail decoder all use these and no limits of their own.

#include <cstdint>

#include "jpeg/jpeg_header.h"

namespace velmora {

// A quarter of the machine's physical memory, and in a 32-bit build no more than half of what
// the process can address (its own code and libraries live in the rest).
std::uint64_t conversionMemoryBound();

// The machine's physical memory in bytes (0 where the system does not say).
std::uint64_t physicalMemoryBytes();

// libjpeg's whole-image coefficient buffer of a multi-scan file (0 for a single scan), at
// bytesPerBlock for each 8 x 8 block: kAllCoefficients when all 64 coefficients are kept.
inline constexpr std::uint64_t kAllCoefficients = 64 * 2;
std::uint64_t jpegCoefficientBytes(const JpegHeader& header, std::uint64_t bytesPerBlock);

// libjpeg's row buffers (and the caller's own rows) for output rows of outputWidth pixels.
std::uint64_t jpegRowBytes(const JpegHeader& header, std::uint64_t outputWidth);

// Everything libjpeg allocates for a full-size decode.
std::uint64_t jpegDecodeBytes(const JpegHeader& header);

// a + b, saturating instead of wrapping, for sums of sizes taken from untrusted headers.
std::uint64_t addBytes(std::uint64_t a, std::uint64_t b);
std::uint64_t multiplyBytes(std::uint64_t a, std::uint64_t b);

// What is left of limit once used is taken (0 when nothing is).
std::uint64_t remainingBytes(std::uint64_t limit, std::uint64_t used);

} // namespace velmora
