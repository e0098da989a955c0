#pragma once
// Decoding a JPEG at a reduced scale for a small picture of it (a thumbnail): libjpeg's DCT
// scaling (1/8 to 8/8), and for a 1/8 scale of a multi-scan file only the DC coefficients.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "jpeg/jpeg_decode.h"

namespace velmora {

// Where a scaled decode reads the file from. Called from inside libjpeg,
// so no member may throw.
class ScaledJpegIo {
public:
    // Up to capacity bytes of the file from where the last read ended; 0 or less at its end or
    // on an error.
    virtual long read(std::uint8_t* into, long capacity) noexcept = 0;
    virtual void skip(long count) noexcept = 0;
    // The bytes from where reading starts to the end of the file; 0 where that is not known.
    virtual std::uint64_t size() const noexcept = 0;

protected:
    ~ScaledJpegIo() = default;
};

// Where a scaled decode's rows go, chosen once the header has been read. Called from inside
// libjpeg, so no member may throw.
class ScaledJpegTarget {
public:
    // The smallest size the decoded picture must cover, for a picture stored at width x height
    // that its orientation (the EXIF tag's when asked to follow it, otherwise 1) is to turn.
    virtual void cover(std::uint32_t width, std::uint32_t height, int orientation, int* coverWidth,
                       int* coverHeight) noexcept = 0;
    // The sink for the decoded rows, as RGB, at the size the decode chose; null when they
    // cannot be held.
    virtual JpegRowSink* start(int width, int height) noexcept = 0;
    // How CMYK samples become RGB: through the file's CMYK profile, or by the one rule (null).
    virtual const CmykConversion* cmykConversion() const noexcept { return nullptr; }

protected:
    ~ScaledJpegTarget() = default;
};

struct ScaledJpeg {
    std::uint32_t width = 0;   // as the header states it; 0 x 0 when even the header could not be read
    std::uint32_t height = 0;
    bool decoded = false;      // false: damaged, beyond the memory bound, refused, or cancelled
    bool cancelled = false;
    // The EXIF orientation the caller is to apply to the decoded pixels: the tag's value when
    // asked to follow it, otherwise 1 (as stored).
    int orientation = 1;
};

// Decodes at the smallest DCT scale whose output still covers what the target asks for, reading
// no further than the decode needs (fast integer IDCT, plain upsampling), and hands the rows to
// the target's sink as RGB, CMYK by the one rule of jpeg_color.h. The memory bound and the scan
// limit hold as for a full decode; setting *cancel makes a decode give up at its next step. A
// file cut short is shown as far as it arrived, unless it is far too short to hold its declared
// picture: then it counts as damaged. With autoOrient the target learns the tag's orientation,
// so the scale is chosen for the turned picture; the sizes stay those of the pixels as stored.
ScaledJpeg decodeScaledJpeg(ScaledJpegIo& io, ScaledJpegTarget& target, const std::atomic<bool>* cancel,
                            bool autoOrient = false);

} // namespace velmora
