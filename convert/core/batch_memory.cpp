#include "convert/core/batch_memory.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "convert/core/conversion.h"
#include "convert/core/errors.h"
#include "convert/core/memory_bound.h"

namespace velmora {

namespace {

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
bool readFrame(std::istream& in, int marker, int length, JpegHeader& frame)
{
    in.get();   // sample precision
    const std::optional<int> height = readWord(in);
    const std::optional<int> width = readWord(in);
    const int count = in.get();
    if (!height || !width || count <= 0)
        return false;
    frame.height = std::uint32_t(*height);
    frame.width = std::uint32_t(*width);
    for (int component = 0; component < count; ++component) {
        in.get();
        const int sampling = in.get();
        in.get();
        if (sampling < 0)
            return false;
        frame.components.push_back({std::max(1, sampling >> 4), std::max(1, sampling & 15)});
    }
    frame.multiScan = isProgressiveFrame(marker);
    const int rest = length - 8 - 3 * count;
    return rest >= 0 && in.seekg(rest, std::ios::cur);
}

// The frame header and whether the first scan holds every component; the scans are not counted.
std::optional<JpegHeader> readFrameHeader(std::istream& in)
{
    if (in.get() != 0xFF || in.get() != 0xD8)
        return std::nullopt;
    JpegHeader frame;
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
            frame.multiScan = frame.multiScan || std::size_t(inFirstScan) < frame.components.size();
            return frame;
        } else if (!in.seekg(*length - 2, std::ios::cur)) {
            return std::nullopt;
        }
    }
}

} // namespace

std::uint64_t conversionMemoryOfFile(const std::filesystem::path& source, const ConversionOptions& options)
{
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(source, error);
    const std::uint64_t fileBytes = error ? 0 : std::uint64_t(fileSize);
    std::ifstream in(source, std::ios::binary);
    const std::optional<JpegHeader> header = readFrameHeader(in);
    if (!header)
        return fileBytes;
    try {
        return estimateConversionMemory(*header, fileBytes, options);
    } catch (const ConversionError&) {
        return fileBytes;
    }
}

} // namespace velmora
