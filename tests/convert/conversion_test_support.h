#pragma once
// Helpers shared by the conversion tests: readable failures for colours, and JPEG marker access.

#include <doctest/doctest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "convert/core/conversion.h"
#include "convert/core/geometry.h"

namespace velmora {

// Lets a failed check print a colour or a rectangle.
inline std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    return out << "Rgb(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}

inline std::ostream& operator<<(std::ostream& out, const Rect& rect)
{
    return out << "Rect{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

// The options with the four values the window hands over beside them.
inline ConversionOptions withArguments(ConversionOptions options, int width, int height, int quality, bool centre)
{
    options.width = width;
    options.height = height;
    options.quality = quality;
    options.centre = centre;
    return options;
}

} // namespace velmora

namespace conversion_test {

struct Segment {
    std::uint8_t marker = 0;
    std::size_t offset = 0;              // of the 0xFF that starts the marker
    std::vector<std::uint8_t> payload;   // after the two length bytes
};

// The marker segments of a JPEG stream, from SOI up to and including the first SOS.
inline std::vector<Segment> headerSegments(const std::vector<std::uint8_t>& jpeg)
{
    std::vector<Segment> segments;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        Segment segment;
        segment.marker = jpeg[at + 1];
        segment.offset = at;
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        segment.payload.assign(jpeg.begin() + std::ptrdiff_t(at + 4), jpeg.begin() + std::ptrdiff_t(at + 2 + length));
        segments.push_back(segment);
        at += 2 + length;
        if (segment.marker == 0xDA)
            break;
    }
    return segments;
}

inline std::optional<Segment> findSegment(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker)
{
    for (const Segment& segment : headerSegments(jpeg))
        if (segment.marker == marker)
            return segment;
    return std::nullopt;
}

} // namespace conversion_test
