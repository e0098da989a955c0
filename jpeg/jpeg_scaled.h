#pragma once
// Decoding a JPEG at a reduced scale for a small picture of it (a thumbnail): libjpeg's DCT
// scaling (1/8 to 8/8), and for a 1/8 scale of a multi-scan file only the DC coefficients.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size a picture of fullSize takes when fitted inside box, aspect kept, never enlarged
// (0 x 0 when either is empty).
PixelSize fitInside(PixelSize fullSize, PixelSize box);

// Where a scaled decode reads the file from and puts its pixels. Called from inside libjpeg,
// so no member may throw.
class ScaledJpegIo {
public:
    // Up to capacity bytes of the file from where the last read ended; 0 or less at its end or
    // on an error.
    virtual long read(std::uint8_t* into, long capacity) noexcept = 0;
    virtual void skip(long count) noexcept = 0;
    // The bytes from where reading starts to the end of the file; 0 where that is not known.
    virtual std::uint64_t size() const noexcept = 0;
    // Storage for width x height pixels of 4 bytes, rows stride bytes apart; null when there is none.
    virtual std::uint8_t* allocate(int width, int height, std::ptrdiff_t* stride) noexcept = 0;

protected:
    ~ScaledJpegIo() = default;
};

// How the 4 bytes of each decoded pixel are laid out.
enum class ScaledPixels {
    Rgb32,          // one native-endian 32-bit word 0xFFRRGGBB
    Cmyk,           // c, m, y, k bytes as stored, 0 = full ink
    InvertedCmyk,   // c, m, y, k bytes as Adobe writes them, 255 = full ink
};

struct ScaledJpeg {
    PixelSize fullSize;        // as the header states it; 0 x 0 when even the header could not be read
    PixelSize decodedSize;     // the size allocated, at the smallest scale that still fills the fit
    ScaledPixels pixels = ScaledPixels::Rgb32;
    bool decoded = false;      // false: damaged, beyond the memory bound, or cancelled
    bool cancelled = false;
};

// Decodes at the smallest DCT scale whose output still covers fitInside(fullSize, box), reading
// no further than the decode needs (fast integer IDCT, plain upsampling). The memory bound and
// the scan limit hold as for a full decode; setting *cancel makes a decode give up at its next
// step. A file cut short is shown as far as it arrived, unless it is far too short to hold its
// declared picture: then it counts as damaged.
ScaledJpeg decodeScaledJpeg(ScaledJpegIo& io, PixelSize box, const std::atomic<bool>* cancel);

} // namespace velmora
