#include "picture/nearest_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "picture/draw_limits.h"
#include "picture/picture_error.h"

namespace velmora {

// The picture runs from `from` towards `to`; its pixel k (0 at `from`) samples the source at the
// centre of k, ((2k + 1) * sourceExtent) / (2 * span). 32-bit coordinates and a source side
// of 16 bits keep this inside int64.
NearestDraw::AxisMap NearestDraw::mapAxis(std::int64_t from, std::int64_t to, std::int64_t canvasExtent,
                                        std::int64_t sourceExtent)
{
    AxisMap map;
    const std::int64_t span = std::abs(to - from);
    if (span == 0 || sourceExtent <= 0)
        return map;
    const bool mirrored = to < from;
    const std::int64_t low = std::max<std::int64_t>(std::min(from, to), 0);
    const std::int64_t high = std::min(std::max(from, to), canvasExtent);
    map.firstVisible = int(low);
    if (high > low)
        map.source.reserve(std::size_t(high - low));
    for (std::int64_t position = low; position < high; ++position) {
        const std::int64_t k = mirrored ? from - 1 - position : position - from;
        map.source.push_back(std::int32_t(((2 * k + 1) * sourceExtent) / (2 * span)));
    }
    return map;
}

NearestDraw::NearestDraw(Raster& canvas, ImageSize source, const Rect& rect)
    : canvas_(canvas)
{
    requireDrawable(source, rect);
    columns_ = mapAxis(rect.left, rect.right, canvas.width(), source.width);
    const AxisMap rows = mapAxis(rect.top, rect.bottom, canvas.height(), source.height);
    if (columns_.source.empty() || rows.source.empty())
        return;
    // A mirrored draw meets the source rows bottom to top; the decoder delivers them top to bottom.
    const bool mirrored = rect.bottom < rect.top;
    const std::size_t count = rows.source.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = mirrored ? count - 1 - i : i;
        targetRows_.push_back(rows.firstVisible + int(index));
        sourceRows_.push_back(rows.source[index]);
    }
}

bool NearestDraw::needsRow(int sourceRow) const noexcept
{
    return nextRow_ < sourceRows_.size() && sourceRows_[nextRow_] == sourceRow;
}

void NearestDraw::drawRow(int sourceRow, const std::uint8_t* rgb) noexcept
{
    if (!needsRow(sourceRow))
        return;
    const std::size_t offset = std::size_t(columns_.firstVisible) * Raster::kBytesPerPixel;
    std::uint8_t* first = canvas_.row(targetRows_[nextRow_]) + offset;
    std::uint8_t* out = first;
    for (const std::int32_t column : columns_.source) {
        std::memcpy(out, rgb + std::size_t(column) * Raster::kBytesPerPixel, Raster::kBytesPerPixel);
        out += Raster::kBytesPerPixel;
    }
    const std::size_t bytes = columns_.source.size() * Raster::kBytesPerPixel;
    // Enlarging repeats source rows: the sampled row is copied whole to the others.
    for (++nextRow_; nextRow_ < sourceRows_.size() && sourceRows_[nextRow_] == sourceRow; ++nextRow_)
        std::memcpy(canvas_.row(targetRows_[nextRow_]) + offset, first, bytes);
}

} // namespace velmora
