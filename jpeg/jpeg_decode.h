#pragma once
// Full-size decoding of a JPEG held in memory, as the conversion defines its pixels.

#include <atomic>
#include <cstdint>
#include <span>

#include "jpeg/jpeg_color.h"
#include "jpeg/jpeg_error.h"
#include "jpeg/jpeg_header.h"

namespace velmora {

// Receives decoded rows, top to bottom, as RGB (3 bytes per pixel). Called from inside
// libjpeg, so neither may throw.
class JpegRowSink {
public:
    virtual bool needsRow(int row) const noexcept = 0;
    virtual void drawRow(int row, const std::uint8_t* rgb) noexcept = 0;

protected:
    ~JpegRowSink() = default;
};

// What a decode has done so far, for callers that watch the work.
struct DecodeProgress {
    int scansStarted = 0;
};

// The reductions libjpeg's DCT scaling offers a decode: 1/1, 1/2, 1/4 and 1/8 of each side.
inline constexpr int kDecodeReductions[] = {1, 2, 4, 8};

// A side of the picture decoded at 1/reduction, as libjpeg rounds it (up).
constexpr std::int64_t reducedSide(std::int64_t side, int reduction)
{
    return (side + reduction - 1) / reduction;
}

// How a decode trades the conversion's defined pixels for speed, for a picture that is to be
// made smaller anyway.
struct DecodeSettings {
    int reduction = 1;          // one of kDecodeReductions: libjpeg's scaled inverse DCT
    bool exact = true;          // floating-point inverse DCT; otherwise libjpeg's accurate integer one
    bool smoothChroma = true;   // smooth (fancy) chroma upsampling; otherwise each chroma sample repeated
    const CmykConversion* cmyk = nullptr;  // CMYK samples through a colour profile; null: the one rule
};

// Decodes the whole picture (by default at full size, floating-point IDCT, smooth chroma
// upsampling, as the conversion defines its pixels; warnings ignored) and hands its rows to the
// sink as RGB: greyscale through libjpeg's one-pass quantiser (236 levels, Floyd-Steinberg), CMYK
// and YCCK as red = k * c / 255 and so on, on the samples as stored. libjpeg may allocate no more
// than memoryLimit bytes. Throws JpegError: out of resources for more than kMaxJpegScans scans or
// a coefficient buffer beyond memoryLimit; cancelled at the next row read or decoded once *cancel
// is set.
void decodeJpeg(std::span<const std::uint8_t> data, JpegRowSink& sink, std::uint64_t memoryLimit,
                DecodeProgress* progress = nullptr, const std::atomic<bool>* cancel = nullptr,
                const DecodeSettings& settings = {});

} // namespace velmora
