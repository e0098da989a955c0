#include "convert/core/batch_memory.h"
#include "convert/core/batch_system.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "convert/core/errors.h"
#include "convert/core/geometry.h"

namespace velmora {

namespace {

// When the system does not say how much memory it has: as if it had 4 GB.
constexpr std::uint64_t kAssumedPhysicalMemory = std::uint64_t(4) << 30;
// What a 32-bit process may count on finding in one piece, well short of its 2 to 4 GB of address space.
constexpr std::uint64_t kThirtyTwoBitBudget = std::uint64_t(1) << 30;

constexpr std::uint64_t kBytesPerCoefficientBlock = 64 * 2;
constexpr std::uint64_t kCanvasBytesPerPixel = 3;
// libjpeg's row buffers for a file decoded in one pass, per column and component: a few MCU rows.
constexpr std::uint64_t kStreamingBytesPerColumn = 64;

struct ComponentSampling {
    int horizontal = 1;
    int vertical = 1;
};

// What the header says of the picture: its size, its components' sampling, and whether libjpeg
// will keep the whole picture's coefficients (progressive files, and sequential ones whose first
// scan does not hold every component).
struct FrameHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<ComponentSampling> components;
    bool severalScans = false;
};

std::optional<int> readWord(std::istream& in)
{
    const int high = in.get();
    const int low = in.get();
    if (high < 0 || low < 0)
        return std::nullopt;
    return high << 8 | low;
}

bool isFrameMarker(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressiveFrame(int marker)
{
    return marker == 0xC2 || marker == 0xCA;
}

// Reads the frame header's fields after its length; the stream then stands at the segment's end.
bool readFrame(std::istream& in, int marker, int length, FrameHeader& frame)
{
    in.get();   // sample precision
    const std::optional<int> height = readWord(in);
    const std::optional<int> width = readWord(in);
    const int count = in.get();
    if (!height || !width || count <= 0)
        return false;
    frame.height = *height;
    frame.width = *width;
    for (int component = 0; component < count; ++component) {
        in.get();
        const int sampling = in.get();
        in.get();
        if (sampling < 0)
            return false;
        frame.components.push_back({std::max(1, sampling >> 4), std::max(1, sampling & 15)});
    }
    frame.severalScans = isProgressiveFrame(marker);
    const int rest = length - 8 - 3 * count;
    return rest >= 0 && in.seekg(rest, std::ios::cur);
}

std::optional<FrameHeader> readFrameHeader(std::istream& in)
{
    if (in.get() != 0xFF || in.get() != 0xD8)
        return std::nullopt;
    FrameHeader frame;
    for (;;) {
        if (in.get() != 0xFF)
            return std::nullopt;
        int marker = in.get();
        while (marker == 0xFF)
            marker = in.get();
        if (marker < 0 || marker == 0xD9)
            return std::nullopt;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        const std::optional<int> length = readWord(in);
        if (!length || *length < 2)
            return std::nullopt;
        if (isFrameMarker(marker) && frame.components.empty()) {
            if (!readFrame(in, marker, *length, frame))
                return std::nullopt;
        } else if (marker == 0xDA) {
            const int inFirstScan = in.get();
            if (frame.components.empty() || inFirstScan <= 0)
                return std::nullopt;
            frame.severalScans = frame.severalScans || std::size_t(inFirstScan) < frame.components.size();
            return frame;
        } else if (!in.seekg(*length - 2, std::ios::cur)) {
            return std::nullopt;
        }
    }
}

std::uint64_t blocks(std::int64_t samples, int factor, int largestFactor)
{
    const std::uint64_t componentSamples = std::uint64_t((samples * factor + largestFactor - 1) / largestFactor);
    const std::uint64_t inBlocks = (componentSamples + 7) / 8;
    return (inBlocks + std::uint64_t(factor) - 1) / std::uint64_t(factor) * std::uint64_t(factor);
}

std::uint64_t decoderBytes(const FrameHeader& frame)
{
    if (!frame.severalScans)
        return std::uint64_t(frame.width) * kStreamingBytesPerColumn * frame.components.size();
    int largestHorizontal = 1;
    int largestVertical = 1;
    for (const ComponentSampling& component : frame.components) {
        largestHorizontal = std::max(largestHorizontal, component.horizontal);
        largestVertical = std::max(largestVertical, component.vertical);
    }
    std::uint64_t total = 0;
    for (const ComponentSampling& component : frame.components)
        total += blocks(frame.width, component.horizontal, largestHorizontal)
                 * blocks(frame.height, component.vertical, largestVertical) * kBytesPerCoefficientBlock;
    return total;
}

} // namespace

std::uint64_t defaultBatchMemoryBudget()
{
    const std::uint64_t physical = physicalMemoryBytes();
    const std::uint64_t quarter = (physical > 0 ? physical : kAssumedPhysicalMemory) / 4;
    if constexpr (sizeof(void*) < 8)
        return std::min(quarter, kThirtyTwoBitBudget);
    return quarter;
}

std::uint64_t estimateConversionMemory(const std::filesystem::path& source, const ConversionOptions& options)
{
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(source, error);
    const std::uint64_t fileBytes = error ? 0 : std::uint64_t(fileSize);
    std::ifstream in(source, std::ios::binary);
    const std::optional<FrameHeader> frame = readFrameHeader(in);
    if (!frame)
        return fileBytes;
    try {
        const Geometry geometry =
            computeGeometry({frame->width, frame->height}, options, nativeProductPrecision());
        const std::uint64_t canvas = std::uint64_t(std::max<std::int64_t>(0, geometry.canvas.width))
                                     * std::uint64_t(std::max<std::int64_t>(0, geometry.canvas.height))
                                     * kCanvasBytesPerPixel;
        return fileBytes + decoderBytes(*frame) + 2 * canvas;
    } catch (const ConversionError&) {
        return fileBytes;
    }
}

} // namespace velmora
