#pragma once
// Nearest-neighbour drawing of a source picture into a rectangle of the canvas, fed one
// source row at a time as the decoder produces them, so the decoded picture is never held whole.

#include <cstdint>
#include <vector>

#include "picture/image_size.h"
#include "picture/raster.h"
#include "jpeg/jpeg_decode.h"

namespace velmora {

// The full source extent covers `rect` exactly, without keeping the aspect ratio; an inside-out
// rectangle (right < left, bottom < top) mirrors the picture; whatever falls outside the canvas
// is clipped. Each canvas pixel takes the source pixel under its centre, so nothing is averaged.
class NearestDraw final : public JpegRowSink {
public:
    // Throws PictureTooLarge for a source side beyond what a JPEG can state or a
    // rectangle beyond 32-bit coordinates.
    NearestDraw(Raster& canvas, ImageSize source, const Rect& rect);

    bool needsRow(int sourceRow) const noexcept override;
    void drawRow(int sourceRow, const std::uint8_t* rgb) noexcept override;

private:
    struct AxisMap {
        int firstVisible = 0;              // first canvas column or row the picture covers
        std::vector<std::int32_t> source;  // source index for each covered column or row, in canvas order
    };
    static AxisMap mapAxis(std::int64_t from, std::int64_t to, std::int64_t canvasExtent, std::int64_t sourceExtent);

    Raster& canvas_;
    AxisMap columns_;
    std::vector<int> targetRows_;          // covered canvas rows, in increasing source row order
    std::vector<std::int32_t> sourceRows_; // their source rows (non-decreasing)
    std::size_t nextRow_ = 0;
};

} // namespace velmora
