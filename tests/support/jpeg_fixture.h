#pragma once
// Small images for tests, encoded and decoded with libjpeg directly so that a fixture
// never depends on the code it is used to test.

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct Image {
    int width = 0;
    int height = 0;
    int components = 3;             // 1 grey, 3 RGB, 4 CMYK (stored inverted, as Adobe writes it)
    std::vector<std::uint8_t> samples;

    std::uint8_t* at(int x, int y) { return &samples[(std::size_t(y) * width + x) * components]; }
    const std::uint8_t* at(int x, int y) const { return &samples[(std::size_t(y) * width + x) * components]; }
};

Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// A smooth RGB gradient: red grows along x, green along y, blue constant.
Image gradient(int width, int height);
// Four solid quadrants (red, green / blue, yellow): corners survive any nearest-neighbour scaling.
Image quadrants(int width, int height);

// How the encoded data is split into scans.
enum class ScanLayout {
    Single,              // one sequential scan (baseline)
    Progressive,         // libjpeg's own progression
    ComponentPerScan,    // sequential, one scan for each component
    Arithmetic,          // one sequential scan, arithmetic-coded
};

std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality = 95, ScanLayout layout = ScanLayout::Single);

// The same stream with a frame header that claims another size, the data left as it is:
// the picture ends early, as far as the decoder can tell.
std::vector<std::uint8_t> withFrameSize(std::vector<std::uint8_t> jpeg, int width, int height);
// The stream with its last scan written `times` times in all.
std::vector<std::uint8_t> withLastScanRepeated(const std::vector<std::uint8_t>& jpeg, int times);
// The number of scans (SOS markers) in a stream.
int scanCount(const std::vector<std::uint8_t>& jpeg);
Image decodeJpeg(const std::vector<std::uint8_t>& bytes);   // always RGB

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeJpeg(const std::string& path, const Image& image, int quality = 95);

} // namespace fixture
