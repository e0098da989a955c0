// libFuzzer target for the conversion core: the first bytes choose the options, the rest is the
// source file. The output goes to a temporary folder of the process.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "convert/core/conversion.h"
#include "slow_by_nature.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOptionBytes = 6;
// Small enough that any input finishes in moments, large enough for every option on small pictures.
constexpr std::uint64_t kMemoryLimit = std::uint64_t(64) << 20;

int between(std::uint8_t byte, int low, int high)
{
    return low + byte % (high - low + 1);
}

velmora::ConversionOptions optionsFrom(const std::uint8_t* bytes)
{
    static constexpr int kAngles[] = {0, 90, 180, 270, -90, -180, -270, 45};
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode(bytes[0] % 4);
    options.square = bytes[0] & 0x10;
    options.centre = bytes[0] & 0x20;
    options.rotation = kAngles[(bytes[0] >> 6) | ((bytes[1] & 1) << 2)];
    // Sides and percentages step through their ranges coarsely: the byte is scaled to the range.
    options.width = velmora::kSideRange.low + bytes[2] * (velmora::kSideRange.high - velmora::kSideRange.low) / 255;
    options.height = velmora::kSideRange.low + bytes[3] * (velmora::kSideRange.high - velmora::kSideRange.low) / 255;
    options.percent = between(bytes[4], velmora::kPercentRange.low, velmora::kPercentRange.high);
    options.quality = between(bytes[5], velmora::kQualityRange.low, velmora::kQualityRange.high);
    options.background = {bytes[1], bytes[2], bytes[3]};
    // Smooth drawing, and a limit small enough that the quality search runs on small pictures too.
    options.smooth = bytes[1] & 0x02;
    options.maxKb = (bytes[1] & 0x04) ? between(bytes[5], 1, 64) : 0;
    // Following the EXIF orientation: the whole-picture decode, the eight turns and the sides' exchange.
    options.autoOrient = bytes[1] & 0x08;
    return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fixture::TemporaryFolder workspace;
    if (size < kOptionBytes || fuzzing::isLargeArithmeticJpeg(data + kOptionBytes, size - kOptionBytes))
        return 0;
    const fs::path source = workspace / "in.jpg";
    const fs::path destination = workspace / "NEW_in.jpg";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + kOptionBytes), std::streamsize(size - kOptionBytes));
    }
    try {
        velmora::convertImage(source, destination, optionsFrom(data), {.memoryLimit = kMemoryLimit});
    } catch (const velmora::ConversionError&) {
        // Refusing a file is an answer; only crashes, leaks and undefined behaviour are findings.
    }
    return 0;
}
