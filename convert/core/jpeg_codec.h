#pragma once
// libjpeg decode and encode for the conversion. Failures come out as ConversionError
// ("JPEG error #<libjpeg message number>", or the out-of-resources error when libjpeg runs out of memory).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "convert/core/geometry.h"
#include "convert/core/raster.h"
#include "convert/core/scaled_draw.h"

namespace velmora {

// The picture size from the JPEG header, without decoding any pixels.
ImageSize readJpegSize(std::span<const std::uint8_t> data);

// Decodes the whole picture at full size (floating-point IDCT, smooth chroma upsampling, warnings
// ignored) and hands its rows to the sink as RGB: greyscale through libjpeg's one-pass quantiser
// (236 levels, Floyd-Steinberg), CMYK and YCCK as red = k * c / 255 and so on, on the samples as stored.
void decodeJpeg(std::span<const std::uint8_t> data, SourceRowSink& sink);

struct EncodedJpeg {
    struct Release {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t, Release> bytes;
    std::size_t size = 0;
};

// Baseline JFIF 1.01 (density unit 0, 1:1), quality scaling with baseline forced, floating-point
// DCT, 4:2:0, standard Huffman tables, no restart markers, no other markers.
EncodedJpeg encodeJpeg(const Raster& canvas, int quality);

} // namespace velmora
