#include "convert/core/rotation.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

// Columns copied together: reading a run of neighbouring source pixels per row keeps the
// copy cache-friendly, while the pump still runs once for each of those columns.
constexpr int kColumnsPerBlock = 16;

void runPump(const MessagePump& pump, int times)
{
    if (!pump)
        return;
    for (int i = 0; i < times; ++i)
        pump();
}

void copyColumnBlock(const Raster& canvas, Raster& turned, int firstColumn, int columns, bool clockwise)
{
    const int width = canvas.width();
    const int height = canvas.height();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = canvas.row(y) + std::size_t(firstColumn) * Raster::kBytesPerPixel;
        const std::size_t targetColumn = std::size_t(clockwise ? height - 1 - y : y) * Raster::kBytesPerPixel;
        for (int i = 0; i < columns; ++i) {
            const int x = firstColumn + i;
            std::uint8_t* target = turned.row(clockwise ? x : width - 1 - x) + targetColumn;
            std::memcpy(target, source + std::size_t(i) * Raster::kBytesPerPixel, Raster::kBytesPerPixel);
        }
    }
}

} // namespace

int parseRotation(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

Raster quarterTurn(const Raster& canvas, bool clockwise, const MessagePump& pump)
{
    Raster turned(canvas.height(), canvas.width());
    for (int x = 0; x < canvas.width(); x += kColumnsPerBlock) {
        const int columns = std::min(kColumnsPerBlock, canvas.width() - x);
        runPump(pump, columns);
        copyColumnBlock(canvas, turned, x, columns, clockwise);
    }
    return turned;
}

void rotateCanvas(Raster& canvas, int angle, const MessagePump& pump)
{
    if (canvas.empty())
        return;
    const std::int64_t turns = std::abs(std::int64_t(angle)) / 90;
    for (std::int64_t i = 0; i < turns; ++i)
        canvas = quarterTurn(canvas, angle > 0, pump);
}

} // namespace velmora
