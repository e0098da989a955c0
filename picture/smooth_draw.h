#pragma once
// Smooth drawing of a source picture into a rectangle of the canvas, for pictures drawn smaller
// than they are: a separable Lanczos-3 filter (as libvips and ImageMagick resample photographs)
// fed one source row at a time as the decoder produces them, so the picture is never held whole.

#include <cstdint>
#include <vector>

#include "picture/image_size.h"
#include "picture/raster.h"
#include "jpeg/jpeg_decode.h"

namespace velmora {

// Whether the picture is drawn smaller than the source along either side: only then does the
// smooth drawing differ from the exact one.
bool drawnSmaller(ImageSize source, const Rect& rect);

// How to decode a source that is drawn smaller into rect: at the largest reduction that still
// leaves at least twice the drawn size along both sides, so that the filter, not the decoder's
// block scaling, makes the final picture (libvips' shrink-on-load); with the integer inverse DCT;
// and, where the picture is drawn at half its size or less along both sides, so that the
// chroma's own resolution is no lower than the output's, with plain chroma upsampling.
DecodeSettings smoothDecodeSettings(ImageSize source, const Rect& rect);

// How large a decoder that scales to any size (PictureDecoder::scalesFreely) is to decode a source
// drawn smaller into rect: at the drawn size along each side drawn smaller, the source's along
// the others, as libvips' shrink-on-load does; the filter then only picks along both sides.
ImageSize smoothScaledSize(ImageSize source, const Rect& rect);

// The full source extent covers `rect` exactly, as in NearestDraw (an inside-out rectangle mirrors,
// whatever falls outside the canvas is clipped). Along a side the picture is drawn smaller than
// the source, each canvas pixel is the Lanczos-3 weighted sum of the source pixels under the
// filter's reach (three of its own pixels either side); along a side drawn at or above its size
// it takes the source pixel under its centre, as the exact drawing does.
class SmoothDraw final : public JpegRowSink {
public:
    // Throws PictureTooLarge for a source side beyond what a JPEG can state or a
    // rectangle beyond 32-bit coordinates.
    SmoothDraw(Raster& canvas, ImageSize source, const Rect& rect);

    // The most memory a SmoothDraw of these sizes holds (its filters, running sums and rows),
    // known before it is built.
    static std::uint64_t memoryBytes(ImageSize canvas, ImageSize source, const Rect& rect);
    // What this one holds.
    std::uint64_t heldBytes() const;

    bool needsRow(int sourceRow) const noexcept override;
    void drawRow(int sourceRow, const std::uint8_t* rgb) noexcept override;

private:
    // The source pixels one canvas pixel is made of, and their weights (kWeightOne in all).
    struct Window {
        std::int32_t target = 0;     // canvas column or row
        std::int32_t start = 0;      // first source column or row
        std::int32_t end = 0;        // one past the last
        std::uint32_t weights = 0;   // index of its first weight
    };
    struct Axis {
        std::vector<Window> windows;       // in increasing source order
        std::vector<std::int16_t> weights;
        bool filtered = false;             // drawn smaller than the source: Lanczos-3, else a pick
    };
    static Axis buildAxis(std::int64_t from, std::int64_t to, std::int64_t canvasExtent, std::int64_t sourceExtent);

    void filterColumns(std::uint8_t* out) const noexcept;
    void accumulate(const Window& row, int sourceRow, const std::uint8_t* rgb) noexcept;
    void finishRow(const Window& row) noexcept;
    void sumKeptRows(const Window& row) noexcept;

    Raster& canvas_;
    Axis columns_;
    Axis rows_;
    std::int32_t firstColumn_ = 0;     // the source columns any canvas column reads: [first, last)
    std::int32_t lastColumn_ = 0;
    // Rows drawn smaller are made either from the last keptRows_ source rows, kept whole, or,
    // where a canvas row takes more source rows than that, from running sums.
    std::size_t keptRows_ = 0;
    std::vector<std::uint8_t> kept_;   // keptRows_ rows of (lastColumn_ - firstColumn_) * 3
    std::size_t openSlots_ = 0;        // running sums kept at once, one per canvas row under way
    std::vector<std::int32_t> sums_;   // openSlots_ rows of (lastColumn_ - firstColumn_) * 3
    std::vector<std::uint8_t> filteredRow_;   // the source columns read, and a little padding
    std::size_t nextToOpen_ = 0;       // rows_.windows[nextToClose_, nextToOpen_) are under way
    std::size_t nextToClose_ = 0;
};

} // namespace velmora
