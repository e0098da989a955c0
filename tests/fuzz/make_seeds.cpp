// Writes the fuzzers' seed corpus from the test fixtures: small pictures of every kind the
// decoders meet (baseline, grey, CMYK, progressive, one scan per component, cut short, a header
// far larger than its data). The conversion's seeds start with the option bytes it reads.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jpeg_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Seed {
    std::string name;
    Bytes jpeg;
};

fixture::Image cmyk(int width, int height)
{
    fixture::Image image{width, height, 4, {}};
    for (int i = 0; i < width * height; ++i)
        image.samples.insert(image.samples.end(), {std::uint8_t(i), 60, std::uint8_t(255 - i), 220});
    return image;
}

fixture::Image grey(int width, int height)
{
    fixture::Image image{width, height, 1, {}};
    for (int i = 0; i < width * height; ++i)
        image.samples.push_back(std::uint8_t(i * 7));
    return image;
}

std::vector<Seed> seeds()
{
    using fixture::ScanLayout;
    const Bytes baseline = fixture::encodeJpeg(fixture::gradient(64, 48), 90);
    return {
        {"baseline", baseline},
        {"grey", fixture::encodeJpeg(grey(48, 32), 80)},
        {"cmyk", fixture::encodeJpeg(cmyk(40, 40), 80)},
        {"progressive", fixture::encodeJpeg(fixture::gradient(120, 90), 85, ScanLayout::Progressive)},
        {"scan-per-component", fixture::encodeJpeg(fixture::gradient(80, 60), 85, ScanLayout::ComponentPerScan)},
        {"progressive-large", fixture::encodeJpeg(fixture::quadrants(1600, 1200), 50, ScanLayout::Progressive)},
        {"cut-short", Bytes(baseline.begin(), baseline.begin() + std::ptrdiff_t(baseline.size() / 2))},
        {"huge-header", fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(32, 32), 80, ScanLayout::Progressive),
                                               9000, 9000)},
    };
}

// Fixed size 320 x 240 with centring; percentage 50 % on a square turned a quarter; fit to width.
const std::vector<Bytes> kOptionPrefixes = {
    {0x22, 0x00, 14, 10, 45, 80},
    {0x73, 0x01, 0, 0, 45, 60},
    {0x00, 0x00, 40, 40, 0, 90},
};

void write(const fs::path& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::perror(path.string().c_str());
    if (file)
        std::fclose(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path folder(argv[1]);
    fs::create_directories(folder / "convert");
    fs::create_directories(folder / "thumbnail");
    for (const Seed& seed : seeds()) {
        write(folder / "thumbnail" / (seed.name + ".jpg"), seed.jpeg);
        for (std::size_t i = 0; i < kOptionPrefixes.size(); ++i) {
            Bytes input = kOptionPrefixes[i];
            input.insert(input.end(), seed.jpeg.begin(), seed.jpeg.end());
            write(folder / "convert" / (seed.name + "-" + std::to_string(i)), input);
        }
    }
    return 0;
}
