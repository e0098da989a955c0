// Writes the fuzzers' seed corpus: small pictures of every kind the decoders meet, shaped as real
// cameras and editors write them — EXIF APP1 with an orientation and an embedded JPEG thumbnail
// (little- and big-endian), restart markers, progressive scripts of several shapes, 4:2:0, 4:2:2,
// 4:4:0, 4:4:4 and 4:1:1 sampling, grey, Adobe CMYK and YCCK, arithmetic coding, sizes that are no
// multiple of the block, cut short, a header far larger than its data, ICC profiles in APP2
// chunks (whole, out of order, claiming 4 GB; a CMYK one). The conversion's seeds
// start with the option bytes it reads.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "colour_fixture.h"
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

// How one seed is encoded, beyond the picture and its quality.
struct Shape {
    int hLuma = 2, vLuma = 2;          // luma sampling factors; chroma stays 1 x 1
    int restartRows = 0;               // a restart marker every this many MCU rows
    int restartBlocks = 0;             // or every this many MCUs
    const jpeg_scan_info* scans = nullptr;
    int scanCount = 0;
    bool progressive = false;          // libjpeg's own progression
    bool arithmetic = false;
    bool ycck = false;                 // a CMYK picture stored as YCCK
    bool jfif = true;                  // cameras writing EXIF leave JFIF out
    Bytes app1;                        // written as an APP1 segment right after SOI (and JFIF)
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// All libjpeg calls of one encoding, with trivially destructible locals only.
bool encodeRaw(const fixture::Image& image, int quality, const Shape& shape, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = image.components;
    cinfo.in_color_space = image.components == 1 ? JCS_GRAYSCALE : image.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (shape.ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (cinfo.jpeg_color_space == JCS_YCbCr) {
        cinfo.comp_info[0].h_samp_factor = shape.hLuma;
        cinfo.comp_info[0].v_samp_factor = shape.vLuma;
    }
    cinfo.restart_in_rows = shape.restartRows;
    cinfo.restart_interval = JDIMENSION(shape.restartBlocks);
    cinfo.arith_code = shape.arithmetic;
    if (!shape.jfif)
        cinfo.write_JFIF_header = FALSE;
    if (shape.progressive)
        jpeg_simple_progression(&cinfo);
    if (shape.scans) {
        cinfo.scan_info = shape.scans;
        cinfo.num_scans = shape.scanCount;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!shape.app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, shape.app1.data(), unsigned(shape.app1.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.at(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

Bytes encode(const fixture::Image& image, int quality, const Shape& shape = {})
{
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (!encodeRaw(image, quality, shape, &out, &size)) {
        std::fprintf(stderr, "cannot encode a seed\n");
        std::exit(1);
    }
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// An EXIF block as cameras write it: IFD0 with the orientation and a pointer to an (empty)
// EXIF sub-IFD, IFD1 describing the JPEG thumbnail that follows the IFDs.
class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : big_(bigEndian) {}
    void u16(unsigned value) { put(value, 2); }
    void u32(unsigned value) { put(value, 4); }
    void entry(unsigned tag, unsigned type, unsigned count, unsigned value)
    {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {    // a SHORT sits in the first half of the value field
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
    Bytes bytes;

private:
    void put(unsigned value, int width)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = big_ ? 8 * (width - 1 - i) : 8 * i;
            bytes.push_back(std::uint8_t(value >> shift));
        }
    }
    bool big_;
};

Bytes exifWithThumbnail(bool bigEndian, unsigned orientation, const Bytes& thumbnail)
{
    constexpr unsigned kShort = 3, kLong = 4;
    TiffWriter tiff(bigEndian);
    tiff.bytes = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    tiff.u32(8);
    // IFD0 at 8: two entries; the EXIF sub-IFD at 38 (no entries); IFD1 at 44; thumbnail after it.
    tiff.u16(2);
    tiff.entry(0x0112, kShort, 1, orientation);
    tiff.entry(0x8769, kLong, 1, 38);
    tiff.u32(44);
    tiff.u16(0);
    tiff.u32(0);
    const unsigned thumbnailAt = 44 + 2 + 3 * 12 + 4;
    tiff.u16(3);
    tiff.entry(0x0103, kShort, 1, 6);
    tiff.entry(0x0201, kLong, 1, thumbnailAt);
    tiff.entry(0x0202, kLong, 1, unsigned(thumbnail.size()));
    tiff.u32(0);
    Bytes app1{'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.bytes.begin(), tiff.bytes.end());
    app1.insert(app1.end(), thumbnail.begin(), thumbnail.end());
    return app1;
}

// A script of the kind editors write: DC alone per component, then spectral bands without
// successive approximation.
constexpr jpeg_scan_info kSpectralScript[] = {
    {1, {0}, 0, 0, 0, 0},  {1, {1}, 0, 0, 0, 0},   {1, {2}, 0, 0, 0, 0},   {1, {0}, 1, 5, 0, 0},
    {1, {0}, 6, 63, 0, 0}, {1, {1}, 1, 63, 0, 0},  {1, {2}, 1, 63, 0, 0},
};
// Successive approximation on DC and AC, refinements in several passes.
constexpr jpeg_scan_info kRefiningScript[] = {
    {3, {0, 1, 2}, 0, 0, 0, 2}, {1, {0}, 1, 63, 0, 3}, {1, {1}, 1, 63, 0, 1}, {1, {2}, 1, 63, 0, 1},
    {3, {0, 1, 2}, 0, 0, 2, 1}, {1, {0}, 1, 63, 3, 2}, {1, {0}, 1, 63, 2, 1}, {1, {1}, 1, 63, 1, 0},
    {1, {2}, 1, 63, 1, 0},      {3, {0, 1, 2}, 0, 0, 1, 0}, {1, {0}, 1, 63, 1, 0},
};

std::vector<Seed> seeds()
{
    using fixture::ScanLayout;
    const fixture::Image photo = fixture::gradient(64, 48);
    const fixture::Image odd = fixture::gradient(53, 37);    // no multiple of any MCU size
    const Bytes baseline = encode(photo, 90);
    const Bytes thumbnail = encode(fixture::gradient(16, 12), 70);

    Shape exifLittle;
    exifLittle.jfif = false;
    exifLittle.app1 = exifWithThumbnail(false, 6, thumbnail);
    Shape exifMirrored = exifLittle;      // mirrored across the diagonal: turned and sides exchanged
    exifMirrored.app1 = exifWithThumbnail(false, 7, thumbnail);
    Shape exifUpsideDown = exifLittle;
    exifUpsideDown.app1 = exifWithThumbnail(true, 3, thumbnail);
    exifUpsideDown.progressive = true;
    Shape exifBare = exifLittle;          // no thumbnail: the only frame header is the picture's
    exifBare.app1 = exifWithThumbnail(false, 6, {});
    Shape exifBig = exifLittle;
    exifBig.app1 = exifWithThumbnail(true, 8, thumbnail);
    exifBig.hLuma = 2;
    exifBig.vLuma = 1;
    Shape restartRows;
    restartRows.restartRows = 1;
    Shape restartBlocks;
    restartBlocks.restartBlocks = 3;
    restartBlocks.progressive = true;
    Shape spectral;
    spectral.scans = kSpectralScript;
    spectral.scanCount = int(std::size(kSpectralScript));
    Shape refining;
    refining.scans = kRefiningScript;
    refining.scanCount = int(std::size(kRefiningScript));
    refining.hLuma = 1;
    refining.vLuma = 1;
    auto sampled = [](int h, int v) {
        Shape shape;
        shape.hLuma = h;
        shape.vLuma = v;
        return shape;
    };
    Shape arithmetic;
    arithmetic.arithmetic = true;
    Shape arithmeticProgressive = arithmetic;
    arithmeticProgressive.progressive = true;
    Shape ycck;
    ycck.ycck = true;
    Shape cmykProgressive;
    cmykProgressive.progressive = true;

    return {
        {"baseline", baseline},
        {"grey", encode(grey(48, 32), 80)},
        {"grey-progressive", encode(grey(45, 29), 80, cmykProgressive)},
        {"cmyk-adobe", encode(cmyk(40, 40), 80)},
        {"ycck-adobe", encode(cmyk(36, 28), 80, ycck)},
        {"cmyk-progressive", encode(cmyk(33, 27), 75, cmykProgressive)},
        {"progressive", fixture::encodeJpeg(fixture::gradient(120, 90), 85, ScanLayout::Progressive)},
        {"progressive-spectral", encode(odd, 85, spectral)},
        {"progressive-refining", encode(odd, 85, refining)},
        {"scan-per-component", fixture::encodeJpeg(fixture::gradient(80, 60), 85, ScanLayout::ComponentPerScan)},
        {"exif-thumbnail-le", encode(photo, 88, exifLittle)},
        {"exif-thumbnail-be-422", encode(odd, 88, exifBig)},
        {"exif-transverse", encode(odd, 88, exifMirrored)},
        {"exif-upside-down-progressive", encode(photo, 88, exifUpsideDown)},
        {"exif-huge-header", fixture::withFrameSize(encode(fixture::gradient(32, 32), 80, exifBare), 9000, 7000)},
        {"restart-rows", encode(odd, 85, restartRows)},
        {"restart-blocks-progressive", encode(odd, 85, restartBlocks)},
        {"sampling-444", encode(odd, 85, sampled(1, 1))},
        {"sampling-422", encode(odd, 85, sampled(2, 1))},
        {"sampling-440", encode(odd, 85, sampled(1, 2))},
        {"sampling-411", encode(odd, 85, sampled(4, 1))},
        {"arithmetic", encode(odd, 85, arithmetic)},
        {"arithmetic-progressive", encode(odd, 85, arithmeticProgressive)},
        {"progressive-large", fixture::encodeJpeg(fixture::quadrants(1600, 1200), 50, ScanLayout::Progressive)},
        {"cut-short", Bytes(baseline.begin(), baseline.begin() + std::ptrdiff_t(baseline.size() / 2))},
        {"huge-header", fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(32, 32), 80, ScanLayout::Progressive),
                                               9000, 9000)},
        {"icc-display-p3", fixture::withJpegProfile(baseline, fixture::displayP3Profile(), 200)},
        {"icc-out-of-order", fixture::withJpegProfile(baseline, fixture::adobeRgbProfile(), 200,
                                                      fixture::ChunkDamage::OutOfOrder)},
        {"icc-claims-4gb", fixture::withJpegProfile(baseline, fixture::withDeclaredSize(fixture::displayP3Profile(), 0xFFFFFFFF))},
        {"icc-cmyk", fixture::withJpegProfile(encode(cmyk(40, 40), 80), fixture::swappedCmykProfile())},
    };
}

// Fixed size 320 x 240 with centring; percentage 50 % on a square turned a quarter; fit to width;
// the first two again following the EXIF orientation.
const std::vector<Bytes> kOptionPrefixes = {
    {0x22, 0x00, 14, 10, 45, 80},
    {0x73, 0x01, 0, 0, 45, 60},
    {0x00, 0x00, 40, 40, 0, 90},
    {0x22, 0x08, 14, 10, 45, 80},
    {0x73, 0x0B, 0, 0, 45, 60},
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
        // The thumbnail target follows the orientation for a file of an odd size: each seed
        // comes in both sizes, the byte after its end being ignored by the decoder.
        Bytes padded = seed.jpeg;
        padded.push_back(0);
        write(folder / "thumbnail" / (seed.name + ".jpg"), seed.jpeg);
        write(folder / "thumbnail" / (seed.name + "-padded.jpg"), padded);
        for (std::size_t i = 0; i < kOptionPrefixes.size(); ++i) {
            Bytes input = kOptionPrefixes[i];
            input.insert(input.end(), seed.jpeg.begin(), seed.jpeg.end());
            write(folder / "convert" / (seed.name + "-" + std::to_string(i)), input);
        }
    }
    return 0;
}
