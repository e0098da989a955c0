#pragma once
// What a JPEG's headers say, read without decoding any pixels.

#include <cstdint>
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
};

// The picture's size, components and scans as libjpeg reads them; throws JpegError.
JpegHeader readJpegHeader(std::span<const std::uint8_t> data);

// The scans (SOS markers) of the stream up to its end marker, found by walking its marker
// segments and entropy-coded data without decoding: a file of endless scans is known at once.
int countJpegScans(std::span<const std::uint8_t> data);

} // namespace velmora
