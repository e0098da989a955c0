/*
 * Blends rows with alpha onto one colour, stops a decode by exception when it is too large or
 * cancelled, and brings both forms of EXIF block to the prefixed one before reading the
 * orientation.
 */
#include "picture/format_support.h"

#include <cstring>

#include "jpeg/exif_orientation.h"

namespace velmora {

void flattenRow(const std::uint8_t* rgba, std::uint8_t* rgb, int width, Rgb background)
{
    const std::uint8_t under[3] = {background.r, background.g, background.b};
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3];
        // Adding 127 rounds to nearest: 200 at alpha 127 over black is 25400 / 255 = 99.6, which
        // comes out as 100.
        for (int c = 0; c < 3; ++c)
            rgb[c] = std::uint8_t((rgba[c] * a + under[c] * (255 - a) + 127) / 255);
    }
}

void requireDecodeFits(std::uint64_t bytes, const ExecutionContext& context)
{
    if (bytes > context.memoryLimit)
        throw JpegError(JpegError::Kind::OutOfResources, 0, "Out of system resources");
    stopIfCancelled(context);
}

void stopIfCancelled(const ExecutionContext& context)
{
    if (context.cancelled())
        throw JpegError(JpegError::Kind::Cancelled, 0, "Cancelled");
}

int orientationOfExifBlock(std::span<const std::uint8_t> exif)
{
    static constexpr std::uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    if (exif.size() >= sizeof kPrefix && std::memcmp(exif.data(), kPrefix, sizeof kPrefix) == 0)
        return exifOrientation(exif);
    // A bare TIFF header gets the prefix in a copy, so exifOrientation sees the same layout either
    // way.
    std::vector<std::uint8_t> payload(std::begin(kPrefix), std::end(kPrefix));
    payload.insert(payload.end(), exif.begin(), exif.end());
    return exifOrientation(payload);
}

} // namespace velmora
