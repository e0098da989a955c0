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

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// All libjpeg calls of one job, with trivially destructible locals only.
bool encodeRaw(const Image& image, int quality, unsigned char** out, unsigned long* size)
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
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.at(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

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
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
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
            const auto* c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            std::copy(c, c + 3, image.at(x, y));
        }
    return image;
}

std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality)
{
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = encodeRaw(image, quality, &out, &size);
    std::vector<std::uint8_t> bytes;
    if (ok)
        bytes.assign(out, out + size);
    std::free(out);
    if (!ok)
        throw std::runtime_error("fixture: JPEG encoding failed");
    return bytes;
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
