/*
 * Draws small test images, encodes and decodes them with libjpeg, and edits finished JPEG streams
 * at the byte level. encodeJpeg() and decodeJpeg() wrap encodeRaw() and decodeRaw(), where
 * libjpeg's errors return by longjmp as false; the wrappers turn that into exceptions. This split
 * keeps objects with destructors out of the frames that a jump crosses. The stream editors look
 * for marker bytes and leave the compressed data as it is.
 */
#include "jpeg_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace fixture {

namespace {

// pub must stay the first member: libjpeg hands back a pointer to it, and onError() casts that to
// the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process, and a replacement must not return. This one goes back to
// the setjmp of the running job.
void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Drops warnings and traces, so decoding a damaged stream stays quiet and goes on wherever libjpeg
// can.
void ignoreMessage(j_common_ptr, int) {}

// All libjpeg calls of one job, with trivially destructible locals only.
bool encodeRaw(const Image& image, int quality, ScanLayout layout, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    // cinfo keeps a pointer to this script, so it is declared here and not in the block that fills
    // it.
    jpeg_scan_info scanPerComponent[MAX_COMPONENTS];
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    // Armed before the first libjpeg call that can fail, since onError() needs a valid jump
    // target.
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
    // Reads the input colour space set above and resets the rest, so quality and scan layout must
    // come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (layout == ScanLayout::Progressive)
        jpeg_simple_progression(&cinfo);
    if (layout == ScanLayout::Arithmetic)
        cinfo.arith_code = TRUE;
    if (layout == ScanLayout::ComponentPerScan) {
        // One component, coefficients 0 to 63 and no successive approximation, which makes each
        // scan sequential. An RGB image is stored as YCbCr and so gets three.
        for (int c = 0; c < cinfo.num_components; ++c)
            scanPerComponent[c] = {1, {c}, 0, DCTSIZE2 - 1, 0, 0};
        cinfo.scan_info = scanPerComponent;
        cinfo.num_scans = cinfo.num_components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but compression only reads the row.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(image.at(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The pixels go into the caller's image because a vector local to this frame could be skipped by
// the jump. After a failure the image may be partly filled.
bool decodeRaw(const std::vector<std::uint8_t>& bytes, Image* image)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = ignoreMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between reading the header, which sets a default, and starting, which fixes the
    // choice. Grey files thus also give three components.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output size is final only once decompression has started.
    image->width = int(cinfo.output_width);
    image->height = int(cinfo.output_height);
    image->components = 3;
    image->samples.resize(std::size_t(image->width) * image->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image->at(0, int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Image image{width, height, 3, {}};
    image.samples.resize(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < image.samples.size(); i += 3) {
        image.samples[i] = r;
        image.samples[i + 1] = g;
        image.samples[i + 2] = b;
    }
    return image;
}

Image gradient(int width, int height)
{
    Image image = solid(width, height, 0, 0, 128);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Spans the full range: a width of 5 gives 0, 63, 127, 191, 255. A single column or
            // row gets 0, which avoids dividing by zero.
            image.at(x, y)[0] = std::uint8_t(width > 1 ? x * 255 / (width - 1) : 0);
            image.at(x, y)[1] = std::uint8_t(height > 1 ? y * 255 / (height - 1) : 0);
        }
    return image;
}

Image quadrants(int width, int height)
{
    static const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    Image image = solid(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The lower half adds 2 and the right half 1. Odd sizes give the extra line to the
            // lower or right half: width 5 splits into 2 and 3.
            const auto* c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            std::copy(c, c + 3, image.at(x, y));
        }
    return image;
}

std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality, ScanLayout layout)
{
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = encodeRaw(image, quality, layout, &out, &size);
    std::vector<std::uint8_t> bytes;
    if (ok)
        bytes.assign(out, out + size);
    // jpeg_mem_dest allocates with malloc, so this must be free. It stands before the throw
    // because both outcomes need it.
    std::free(out);
    if (!ok)
        throw std::runtime_error("fixture: JPEG encoding failed");
    return bytes;
}

std::vector<std::uint8_t> withFrameSize(std::vector<std::uint8_t> jpeg, int width, int height)
{
    // Takes the first match after SOI, byte by byte, without stepping over segments.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2 || jpeg[i + 1] == 0xC9)) {
            // Two marker bytes, two of length and one of precision come first, then height before
            // width, each big-endian: 300 is written as 01 2C.
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
    }
    throw std::runtime_error("fixture: no frame header");
}

namespace {

// Entropy-coded data stuffs every 0xFF data byte, so FF DA is always a marker.
std::vector<std::size_t> scanStarts(const std::vector<std::uint8_t>& jpeg)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            starts.push_back(i);
    return starts;
}

} // namespace

std::vector<std::uint8_t> withLastScanRepeated(const std::vector<std::uint8_t>& jpeg, int times)
{
    const std::vector<std::size_t> starts = scanStarts(jpeg);
    if (starts.empty() || jpeg.size() < 2 || jpeg[jpeg.size() - 1] != 0xD9)
        throw std::runtime_error("fixture: no scan to repeat");
    // The last scan runs from its SOS marker to just before the two-byte EOI, which is added back
    // once at the end.
    const auto scanBegin = jpeg.begin() + std::ptrdiff_t(starts.back());
    const auto scanEnd = jpeg.end() - 2;
    std::vector<std::uint8_t> repeated(jpeg.begin(), scanEnd);
    // Starts at 1 because the original scan is already there: times 3 adds two copies, and 1 or
    // less adds none.
    for (int i = 1; i < times; ++i)
        repeated.insert(repeated.end(), scanBegin, scanEnd);
    repeated.insert(repeated.end(), scanEnd, jpeg.end());
    return repeated;
}

int scanCount(const std::vector<std::uint8_t>& jpeg)
{
    return int(scanStarts(jpeg).size());
}

Image decodeJpeg(const std::vector<std::uint8_t>& bytes)
{
    Image image;
    if (!decodeRaw(bytes, &image))
        throw std::runtime_error("fixture: JPEG decoding failed");
    return image;
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("fixture: cannot read " + path);
    // Iterating over the stream buffer skips no whitespace, and an empty file gives an empty
    // vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("fixture: cannot write " + path);
}

void writeJpeg(const std::string& path, const Image& image, int quality)
{
    writeFile(path, encodeJpeg(image, quality));
}

} // namespace fixture
