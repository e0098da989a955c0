#pragma once
// What a JPEG's headers say, read without decoding any pixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

// Encoders write a handful of scans (libjpeg-turbo's own tools refuse more than 500); a file
// with more is built to keep a decoder busy, every scan being another pass over the picture.
inline constexpr int kMaxJpegScans = 500;

struct JpegSampling {
    int horizontal = 1;
    int vertical = 1;
};

// What a JPEG's headers tell about the memory and the work its decode takes.
struct JpegHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<JpegSampling> components;
    // Progressive, or sequential in several scans: libjpeg keeps every coefficient of the picture.
    bool multiScan = false;
    // The scans of the whole file, each a pass over the picture (0 where the file was not walked).
    int scans = 0;
    // The EXIF orientation tag, 1 to 8; 1 (as stored) when there is none or it cannot be read.
    int orientation = 1;
    // Fewer bytes than this cannot hold the declared picture (0 where there is no such floor).
    std::uint64_t minimumDataBytes = 0;
};

// The picture's size, components, scans and orientation tag as libjpeg reads them; throws JpegError.
JpegHeader readJpegHeader(std::span<const std::uint8_t> data);

// Throws JpegError, damaged with libjpeg's message for data that ends early, when a file of
// dataBytes cannot hold the picture its header declares: decoding it would cost the time of the
// whole declared size for a picture libjpeg would fill in grey beyond the few blocks it holds.
void requireJpegData(const JpegHeader& header, std::uint64_t dataBytes);

// The scans (SOS markers) of the stream up to its end marker, found by walking its marker
// segments and entropy-coded data without decoding: a file of endless scans is known at once.
int countJpegScans(std::span<const std::uint8_t> data);

// Reads up to count bytes of the file at offset; fewer at its end, 0 past it or on an error.
using JpegFileReader = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

// One marker segment of the file's headers.
struct JpegSegment {
    std::uint8_t marker = 0;     // the code after FF: 0xE1 for APP1 (EXIF), 0xC0 for a baseline frame, ...
    std::uint64_t offset = 0;    // where its contents start, after the two length bytes
    std::uint32_t length = 0;    // the contents' length
};

// Walks the marker segments from the start of the image to the first scan header (included),
// stepping over each by its length as libjpeg does, so only markers and lengths are read. visit
// sees each segment that has a length and returns false to end the walk there. Returns false
// when no scan header was reached: no JPEG, cut short, an end of image first, a damaged length.
bool walkJpegSegments(const JpegFileReader& read, const std::function<bool(const JpegSegment&)>& visit);

// The frame header found by walking the segments, wherever it stands after the metadata, and
// from the first scan header whether libjpeg will keep every coefficient; nothing when the walk
// finds no frame header before a scan. The orientation is read from the first EXIF APP1 segment,
// as readJpegHeader reads it. Its scans are not counted (0).
std::optional<JpegHeader> findJpegFrame(const JpegFileReader& read);

// The ICC colour profile the APP2 "ICC_PROFILE" segments carry, joined in their order; empty when
// there are none, or when their set is damaged: a count that changes, a chunk number out of order,
// repeated or missing, an empty chunk. At most 255 chunks of 64 KB each, whatever the file claims.
std::vector<std::uint8_t> readJpegIccProfile(const JpegFileReader& read);
std::vector<std::uint8_t> readJpegIccProfile(std::span<const std::uint8_t> data);

} // namespace velmora
