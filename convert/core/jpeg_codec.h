#pragma once
// libjpeg decode and encode for the conversion. Failures come out as ConversionError
// ("JPEG error #<libjpeg message number>", or the out-of-resources error when libjpeg runs out of
// memory, would need more than it is allowed, or meets more than kMaxJpegScans scans).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "convert/core/geometry.h"
#include "convert/core/memory_bound.h"
#include "convert/core/raster.h"
#include "convert/core/scaled_draw.h"

namespace velmora {

// The picture's size, components and scans from the JPEG headers, without decoding any pixels.
JpegHeader readJpegHeader(std::span<const std::uint8_t> data);

// The scans (SOS markers) of the stream up to its end marker, found by walking its marker
// segments and entropy-coded data without decoding: a file of endless scans is known at once.
int countJpegScans(std::span<const std::uint8_t> data);

// What a decode has done so far, for callers that watch the work.
struct DecodeProgress {
    int scansStarted = 0;
};

// Decodes the whole picture at full size (floating-point IDCT, smooth chroma upsampling, warnings
// ignored) and hands its rows to the sink as RGB: greyscale through libjpeg's one-pass quantiser
// (236 levels, Floyd-Steinberg), CMYK and YCCK as red = k * c / 255 and so on, on the samples as stored.
// libjpeg may allocate no more than memoryLimit bytes.
void decodeJpeg(std::span<const std::uint8_t> data, SourceRowSink& sink, std::uint64_t memoryLimit,
                DecodeProgress* progress = nullptr);

struct EncodedJpeg {
    struct Release {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t, Release> bytes;
    std::size_t size = 0;
};

// Baseline JFIF 1.01 (density unit 0, 1:1), quality scaling with baseline forced, floating-point
// DCT, 4:2:0, standard Huffman tables, no restart markers, no other markers. The encoded
// stream may take no more than memoryLimit bytes while it grows.
EncodedJpeg encodeJpeg(const Raster& canvas, int quality, std::uint64_t memoryLimit);

} // namespace velmora
