// write_comparison_fixtures DIR: writes the JPEGs that ci/test_windows.sh converts with the
// native and the Windows build of velmora-convert and compares byte for byte, and a PNG with
// transparency, a lossy and a lossless WebP and an HEIC where this build writes them. Textured
// pictures, so that every DCT coefficient and every colour conversion step takes part.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "colour_fixture.h"
#include "picture_fixture.h"

namespace {

enum class Kind { Rgb, Grey, Cmyk };

struct Fixture {
    const char* name;
    int width;
    int height;
    Kind kind;
    bool progressive = false;
    bool fullChroma = false;   // 4:4:4 instead of libjpeg's default 4:2:0
};

const Fixture kFixtures[] = {
    {"photo 640x480.jpg", 640, 480, Kind::Rgb},
    {"rounding 525x350.jpg", 525, 350, Kind::Rgb},
    {"rounding 1005x350.jpg", 1005, 350, Kind::Rgb},
    {"tiny 10x50.jpg", 10, 50, Kind::Rgb},
    {"tall 333x777.jpg", 333, 777, Kind::Rgb, false, true},
    {"grey 300x200.jpg", 300, 200, Kind::Grey},
    {"cmyk 250x180.jpg", 250, 180, Kind::Cmyk},
    {"progressive 400x300.jpg", 400, 300, Kind::Rgb, true},
};

// Waves of several lengths plus a little deterministic noise, different in every channel.
std::vector<std::uint8_t> texture(int width, int height, int components)
{
    std::vector<std::uint8_t> samples(std::size_t(width) * height * components);
    std::uint32_t noise = 12345;
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double wave = 60 * std::sin(x / (5.0 + 3 * c)) + 45 * std::cos(y / (9.0 + c) + x / 23.0);
                const double value = 128 + wave + int(noise >> 27) - 16;
                samples[i++] = std::uint8_t(std::lround(std::fmin(255, std::fmax(0, value))));
            }
    return samples;
}

struct Compressor {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};

    Compressor()
    {
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

struct MemoryFree {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// libjpeg's default error handling ends the program with a message, which is all a generator needs.
std::vector<std::uint8_t> encode(const Fixture& fixture)
{
    const int components = fixture.kind == Kind::Grey ? 1 : fixture.kind == Kind::Cmyk ? 4 : 3;
    const std::vector<std::uint8_t> samples = texture(fixture.width, fixture.height, components);

    Compressor compressor;
    jpeg_compress_struct& info = compressor.info;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(fixture.width);
    info.image_height = JDIMENSION(fixture.height);
    info.input_components = components;
    info.in_color_space = fixture.kind == Kind::Grey ? JCS_GRAYSCALE : fixture.kind == Kind::Cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (fixture.progressive)
        jpeg_simple_progression(&info);
    if (fixture.fullChroma)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(fixture.width) * components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const std::unique_ptr<unsigned char, MemoryFree> owned(buffer);
    return {buffer, buffer + size};
}

// The texture with an alpha channel that fades across the picture and is fully transparent in a
// band, so the flattening onto the background takes part.
fixture::RgbaPicture texturedRgba(int width, int height)
{
    const std::vector<std::uint8_t> samples = texture(width, height, 3);
    fixture::RgbaPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* from = &samples[(std::size_t(y) * width + x) * 3];
            std::uint8_t* to = picture.at(x, y);
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = y > height / 2 && y < height / 2 + 8 ? 0 : std::uint8_t(255 - x * 200 / width);
        }
    return picture;
}

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: write_comparison_fixtures DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const Fixture& fixture : kFixtures) {
        if (!write(folder / fixture.name, encode(fixture))) {
            std::fprintf(stderr, "write_comparison_fixtures: cannot write %s\n", fixture.name);
            return 1;
        }
    }
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } others[] = {
        {"logo 500x375.png", fixture::pngFile(texturedRgba(500, 375), fixture::PngKind::Rgba8)},
        {"web 480x360.webp", fixture::webpFile(texturedRgba(480, 360), false)},
        {"lossless 300x200.webp", fixture::webpFile(texturedRgba(300, 200), true)},
        {"phone 400x300.heic", fixture::heicFile(texturedRgba(400, 300), 6)},
        {"animated 320x240.webp", fixture::animatedWebPFile(texturedRgba(320, 240), fixture::rgbaQuadrants(320, 240, false))},
        {"paint 320x240.bmp", fixture::bmpRleFile(fixture::rgbaQuadrants(320, 240, false), 8)},
        // Colours through embedded profiles: Little CMS's integer arithmetic must give Windows the same bytes.
        {"wide colour 480x360.jpg",
         fixture::withJpegProfile(encode({"", 480, 360, Kind::Rgb}), fixture::displayP3Profile(), 300)},
        {"press 250x180.jpg", fixture::withJpegProfile(encode({"", 250, 180, Kind::Cmyk}), fixture::swappedCmykProfile())},
        {"adobe 400x300.png", fixture::withPngProfile(fixture::pngFile(texturedRgba(400, 300), fixture::PngKind::Rgb8),
                                                      fixture::adobeRgbProfile())},
        {"wide colour 320x240.webp",
         fixture::withWebPProfile(fixture::webpFile(texturedRgba(320, 240), false), fixture::displayP3Profile())},
    };
    for (const auto& other : others)
        if (!other.bytes.empty() && !write(folder / other.name, other.bytes)) {
            std::fprintf(stderr, "write_comparison_fixtures: cannot write %s\n", other.name);
            return 1;
        }
    return 0;
}
