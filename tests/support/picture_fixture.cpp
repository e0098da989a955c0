/*
 * Turns RGBA pixels held in memory into complete image files, each returned as a byte vector. A
 * caller makes an RgbaPicture, by hand or with rgbaQuadrants, and hands it to one writer, which
 * converts the pixels to its format's layout and collects the encoded bytes. The PNG, GIF and HEIC
 * libraries append to the vector through callbacks, TIFF makes a detour through a temporary file,
 * and BMP is assembled field by field with put16 and put32. The writers keep no state between
 * calls, so they can be called in any order.
 */
#include "picture_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef VELMORA_READS_PNG
#include <png.h>
#endif
#ifdef VELMORA_READS_GIF
#include <gif_lib.h>
#endif
#ifdef VELMORA_READS_TIFF
#include <tiffio.h>
#endif
#ifdef VELMORA_READS_WEBP
#include <webp/encode.h>
#ifdef VELMORA_FIXTURE_WEBPMUX
#include <webp/mux.h>
#endif
#endif
#ifdef VELMORA_READS_HEIC
#include <libheif/heif.h>
#endif

namespace fixture {

namespace {

// An EXIF block (TIFF header first, little-endian) holding only the orientation.
[[maybe_unused]] std::vector<std::uint8_t> exifBlock(int orientation)
{
    // The orientation fills only the low byte of its field, which little-endian order puts first;
    // the zeros after it complete the field and the block. The PNG, WebP and HEIC writers share
    // these bytes, and only HEIC has to put something in front of them.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
            std::uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
}

// Low byte first, and bits above the sixteenth are dropped, which put32 relies on: 2835 (0x0B13)
// is written as 13 0B.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

// The low half goes first, so the four bytes come out little-endian: 0x00FF0000 is written as 00
// 00 FF 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

RgbaPicture rgbaQuadrants(int width, int height, bool transparentCorner)
{
    RgbaPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.at(x, y);
            // The halves are cut by integer division, so an odd size gives the extra column or row
            // to the right or bottom: width 5 has columns 0 and 1 on the left and 2 to 4 on the
            // right. At width 1 the left half is empty.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            p[0] = !right && !bottom ? 255 : 0;
            p[1] = right && !bottom ? 255 : 0;
            p[2] = !right && bottom ? 255 : 0;
            p[3] = right && bottom && transparentCorner ? 0 : 255;
        }
    return picture;
}

#ifdef VELMORA_READS_PNG
namespace {
// libpng calls this for each piece it writes; the I/O pointer is the vector that pngFile
// registered with png_set_write_fn.
void appendData(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
} // namespace
#endif

std::vector<std::uint8_t> pngFile(const RgbaPicture& picture, PngKind kind, bool interlaced, int exifOrientation)
{
    std::vector<std::uint8_t> out;
#ifdef VELMORA_READS_PNG
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, appendData, nullptr);
    const int type = kind == PngKind::Rgba8 || kind == PngKind::Rgba16 ? PNG_COLOR_TYPE_RGBA
                     : kind == PngKind::Rgb8                        ? PNG_COLOR_TYPE_RGB
                     : kind == PngKind::Grey8                       ? PNG_COLOR_TYPE_GRAY
                                                                    : PNG_COLOR_TYPE_PALETTE;
    // Palette indices take a whole byte as well, however few colours there are, so the row loop
    // below can push one byte a pixel for them.
    const int depth = kind == PngKind::Rgba16 ? 16 : 8;
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::map<std::uint32_t, int> indexOf;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    // Entries are numbered by first appearance: emplace succeeds only for a colour not seen yet,
    // whose index is the palette's size before it grows. Alpha is part of the key, so equal
    // colours with different alphas get separate entries and alphas stays parallel to palette.
    // Quadrants of at least 2 by 2 pixels give red 0, green 1, blue 2 and black 3, with alphas
    // 255, 255, 255, 0 when the corner is transparent.
    if (kind == PngKind::Palette) {
        for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
            const std::uint8_t* p = &picture.pixels[i];
            const std::uint32_t key = std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
            if (indexOf.emplace(key, int(palette.size())).second) {
                palette.push_back({p[0], p[1], p[2]});
                alphas.push_back(p[3]);
            }
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
#ifdef PNG_eXIf_SUPPORTED
    std::vector<std::uint8_t> exif = exifBlock(exifOrientation);
    if (exifOrientation > 0)
        png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
#endif
    // This writes the chunks that come before the image data, so size, palette, transparency and
    // EXIF have to be set on info by now.
    png_write_info(png, info);
    const int channels = type == PNG_COLOR_TYPE_RGBA ? 4 : type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    std::vector<std::vector<png_byte>> rows(std::size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        std::vector<png_byte>& row = rows[std::size_t(y)];
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (kind == PngKind::Palette) {
                // The key must be put together exactly as in the palette loop. Every pixel was
                // entered there, so the lookup finds an entry and adds none.
                row.push_back(png_byte(indexOf[std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]]));
            } else if (kind == PngKind::Grey8) {
                // The weights add up to 1000, so white stays 255 and black 0. The division rounds
                // down: pure red gives 76, green 149 and blue 29. Alpha is left out.
                row.push_back(png_byte((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000));
            } else {
                // With 3 channels the loop stops before alpha. At depth 16 both bytes of a sample
                // are equal (0x80 becomes 0x8080), so it makes no difference which one the format
                // stores first.
                for (int c = 0; c < channels; ++c) {
                    row.push_back(p[c]);
                    if (depth == 16)
                        row.push_back(p[c]);   // 8-bit v as 16-bit v * 257
                }
            }
        }
    }
    // The pointers are taken only once every row is filled, since a row that still grew could move
    // its bytes.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    // libpng gets the whole picture at once and makes the Adam7 passes itself, so the rows are in
    // plain top-to-bottom order even when interlaced.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
#else
    (void)picture, (void)kind, (void)interlaced, (void)exifOrientation;
#endif
    return out;
}

#ifdef VELMORA_READS_GIF
namespace {
// giflib compares the returned count with the length it passed, and takes a smaller one as a
// failed write.
int appendGif(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}
} // namespace
#endif

std::vector<std::uint8_t> gifFile(const RgbaPicture& picture, bool interlaced)
{
    std::vector<std::uint8_t> out;
#ifdef VELMORA_READS_GIF
    std::map<std::uint32_t, int> indexOf;
    std::vector<GifColorType> colours;
    int transparent = -1;
    std::vector<GifPixelType> indices;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            // Fully transparent pixels share one key whatever their colour. It can't clash with a
            // colour, as those keys end at 0x00FFFFFF, so transparent black and opaque black get
            // separate entries. Any alpha from 1 to 255 counts as opaque.
            const std::uint32_t key = p[3] == 0 ? 0xFFFFFFFF : std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            const auto [entry, isNew] = indexOf.emplace(key, int(colours.size()));
            if (isNew) {
                colours.push_back({p[0], p[1], p[2]});
                // This happens once at most, for the first transparent pixel; the later ones find
                // the entry already there.
                if (p[3] == 0)
                    transparent = entry->second;
            }
            indices.push_back(GifPixelType(entry->second));
        }
    // A GIF colour table has a power of two as its size, at least 2 here: 1 colour gives 2, 4 stay
    // 4, and 5 give 8. The resize below fills the unused entries with black.
    int size = 2;
    while (size < int(colours.size()))
        size *= 2;
    colours.resize(std::size_t(size));
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    // The transparent index needs the GIF89a version, and EGifPutScreenDesc writes the signature,
    // so the version has to be chosen before it.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
    // A graphics control extension applies to the image that follows it, so it goes out before the
    // image descriptor. Its other settings stay zero.
    if (transparent >= 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = transparent;
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block);
    }
    EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, interlaced, nullptr);
    // giflib stores lines in the order they come, so the four interlace passes are made here. For
    // a height of 10 they send rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9: each row
    // once. Without interlacing a single pass takes the rows in order.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? kStart[pass] : 0; y < picture.height; y += interlaced ? kStep[pass] : 1)
            EGifPutLine(gif, indices.data() + std::size_t(y) * std::size_t(picture.width), picture.width);
    // Closing writes the trailer into out and frees gif. The colour map made above is still ours,
    // so it is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
#else
    (void)picture, (void)interlaced;
#endif
    return out;
}

std::vector<std::uint8_t> tiffFile(const RgbaPicture& picture, bool alpha)
{
    std::vector<std::uint8_t> out;
#ifdef VELMORA_READS_TIFF
    char name[] = "/tmp/velmora-fixture-XXXXXX";
#ifdef _WIN32
    std::tmpnam(name);
#else
    // mkstemp replaces the X's in place, hence the writable array, and creates the file. Its
    // descriptor isn't needed, because TIFFOpen opens the file again by name.
    const int descriptor = mkstemp(name);
    if (descriptor < 0)
        throw std::runtime_error("no temporary file for the TIFF fixture");
    close(descriptor);
#endif
    TIFF* tiff = TIFFOpen(name, "w");
    // Without alpha only red, green and blue are stored, so a transparent pixel shows up as its
    // plain colour.
    const int channels = alpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // A picture of more than 16 rows is split into several strips: 40 rows make strips of 16, 16
    // and 8.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // Declares the fourth sample as alpha that is not multiplied into the colours, which matches
    // the pixels copied unchanged below.
    if (alpha) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // One row buffer is reused for all rows. Each pixel gives its first 3 or 4 bytes, so with 3
    // channels pixel 5 starts at byte 15.
    std::vector<std::uint8_t> row(std::size_t(picture.width) * std::size_t(channels));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            std::memcpy(&row[std::size_t(x) * std::size_t(channels)], picture.at(x, y), std::size_t(channels));
        TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0);
    }
    // Closing writes out the last strip and the directory, so the file is complete only after this
    // and must not be read back earlier.
    TIFFClose(tiff);
    if (FILE* file = std::fopen(name, "rb")) {
        std::uint8_t buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            out.insert(out.end(), buffer, buffer + got);
        std::fclose(file);
    }
    // Reached even when the file could not be opened for reading; the vector is then empty.
    std::remove(name);
#else
    (void)picture, (void)alpha;
#endif
    return out;
}

std::vector<std::uint8_t> webpFile(const RgbaPicture& picture, bool lossless, int exifOrientation)
{
    std::vector<std::uint8_t> out;
#ifdef VELMORA_READS_WEBP
    std::uint8_t* encoded = nullptr;
    const int stride = picture.width * 4;
    // Both encoders return the number of bytes and allocate the buffer, which is copied and then
    // released with WebPFree. A failed encode returns 0. The 95 is the quality of the lossy form,
    // so its pixels come back only approximately.
    const std::size_t size = lossless
                                 ? WebPEncodeLosslessRGBA(picture.pixels.data(), picture.width, picture.height, stride, &encoded)
                                 : WebPEncodeRGBA(picture.pixels.data(), picture.width, picture.height, stride, 95, &encoded);
    out.assign(encoded, encoded + size);
    WebPFree(encoded);
#ifdef VELMORA_FIXTURE_WEBPMUX
    if (exifOrientation > 0) {
        const WebPData image{out.data(), out.size()};
        // The 1 makes the mux keep its own copy of the image, so out can be overwritten while the
        // mux still exists.
        WebPMux* mux = WebPMuxCreate(&image, 1);
        const std::vector<std::uint8_t> exif = exifBlock(exifOrientation);
        const WebPData chunk{exif.data(), exif.size()};
        WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
        WebPData assembled{};
        WebPMuxAssemble(mux, &assembled);
        // The assembled file belongs to the caller: it is copied into out before WebPDataClear
        // frees it.
        out.assign(assembled.bytes, assembled.bytes + assembled.size);
        WebPDataClear(&assembled);
        WebPMuxDelete(mux);
    }
#else
    // Without libwebpmux no EXIF chunk can be added: no file, rather than one without the orientation.
    if (exifOrientation > 0)
        out.clear();
#endif
#else
    (void)picture, (void)lossless, (void)exifOrientation;
#endif
    return out;
}

std::vector<std::uint8_t> animatedWebPFile(const RgbaPicture& first, const RgbaPicture& second)
{
    std::vector<std::uint8_t> out;
#if defined(VELMORA_READS_WEBP) && defined(VELMORA_FIXTURE_WEBPMUX)
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // The canvas takes the first picture's size, and the encoder accepts only frames of that size,
    // so both pictures must have the same dimensions.
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(first.width, first.height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const RgbaPicture* frame : {&first, &second}) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Lossless encoding works on ARGB pixels. The flag has to be set before the import, which
        // allocates and fills the buffer it selects.
        picture.use_argb = 1;
        picture.width = frame->width;
        picture.height = frame->height;
        WebPPictureImportRGBA(&picture, frame->pixels.data(), frame->width * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A frame lasts until the next timestamp, so the last one needs this closing call without a
    // picture. The frames start at 0 and 100 and the end is 200, which gives each 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData assembled{};
    WebPAnimEncoderAssemble(encoder, &assembled);
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPAnimEncoderDelete(encoder);
#else
    (void)first, (void)second;
#endif
    return out;
}

#ifdef VELMORA_READS_HEIC
namespace {
// userdata is the vector that heicFile passes to heif_context_write.
heif_error appendHeif(heif_context*, const void* data, size_t size, void* userdata)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}
} // namespace
#endif

std::vector<std::uint8_t> heicFile(const RgbaPicture& picture, int orientation, int exifOrientation, int thumbnailBox,
                                   std::span<const std::uint8_t> profile)
{
    std::vector<std::uint8_t> out;
#ifdef VELMORA_READS_HEIC
    // libheif can be present without an HEVC encoder. Asking before anything is allocated leaves
    // nothing to release on this return.
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return out;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(picture.width, picture.height, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // libheif chooses the stride, which may be larger than width * 4, so the rows are copied one
    // by one.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(plane + std::size_t(y) * std::size_t(stride), picture.at(0, y), std::size_t(picture.width) * 4);
    // The profile belongs to the image, so it has to be attached before the image is encoded.
    if (!profile.empty())
        heif_image_set_raw_color_profile(image, "prof", profile.data(), profile.size());
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The pixels themselves are not turned; the encoder only records the orientation. It is
    // independent of exifOrientation, so a file can carry two that disagree.
    options->image_orientation = heif_orientation(orientation);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, image, encoder, options, &handle);
    // libheif makes no thumbnail when the picture already fits the box, and the handle then stays
    // null.
    if (thumbnailBox > 0) {
        heif_image_handle* thumbnail = nullptr;
        heif_context_encode_thumbnail(context, image, handle, encoder, options, thumbnailBox, &thumbnail);
        if (thumbnail)
            heif_image_handle_release(thumbnail);
    }
    // The metadata is attached to the encoded image's handle, so this comes after the encode and
    // before the context is written.
    if (exifOrientation > 0) {
        // HEIF's EXIF item starts with the offset of the TIFF header, here 0.
        std::vector<std::uint8_t> exif{0, 0, 0, 0};
        const std::vector<std::uint8_t> block = exifBlock(exifOrientation);
        exif.insert(exif.end(), block.begin(), block.end());
        heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size()));
    }
    heif_writer writer{1, appendHeif};
    heif_context_write(context, &writer, &out);
    heif_encoding_options_free(options);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
#else
    (void)picture, (void)orientation, (void)exifOrientation, (void)thumbnailBox, (void)profile;
#endif
    return out;
}

std::vector<std::uint8_t> bmpFile(const RgbaPicture& picture, int bits)
{
    std::vector<std::uint8_t> palette;
    std::map<std::uint32_t, int> indexOf;
    // Colours are numbered by first appearance and stored as blue, green, red, 0. Alpha is not
    // part of the key. Each index is written as one byte, so the picture may have at most 256
    // colours.
    if (bits == 8) {
        for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
            const std::uint32_t key = std::uint32_t(picture.pixels[i]) << 16 | picture.pixels[i + 1] << 8 | picture.pixels[i + 2];
            if (indexOf.emplace(key, int(indexOf.size())).second) {
                palette.insert(palette.end(), {picture.pixels[i + 2], picture.pixels[i + 1], picture.pixels[i], 0});
            }
        }
    }
    const bool fields = bits == 32;
    // The 32-bit form has four masks of 4 bytes after the usual 40, which makes 56.
    const std::uint32_t infoBytes = fields ? 56 : 40;
    // Rows are rounded up to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes for 15 of data.
    const std::uint32_t stride = (std::uint32_t(picture.width) * std::uint32_t(bits) + 31) / 32 * 4;
    // The pixels follow the 14-byte file header, the info header and the palette: 54 at 24 bits,
    // 70 at 32 bits, and also 70 at 8 bits with 4 colours.
    const std::uint32_t pixelsAt = 14 + infoBytes + std::uint32_t(palette.size());
    std::vector<std::uint8_t> out{'B', 'M'};
    put32(out, pixelsAt + stride * std::uint32_t(picture.height));
    put32(out, 0);
    put32(out, pixelsAt);
    put32(out, infoBytes);
    put32(out, std::uint32_t(picture.width));
    put32(out, std::uint32_t(picture.height));   // bottom-up
    put16(out, 1);
    put16(out, std::uint32_t(bits));
    put32(out, fields ? 3 : 0);
    put32(out, stride * std::uint32_t(picture.height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, bits == 8 ? std::uint32_t(palette.size() / 4) : 0);
    put32(out, 0);
    if (fields) {
        // Masks for red, green, blue and alpha. Read as a little-endian number, a pixel has blue
        // in its lowest byte, which fits the order blue, green, red, alpha written below.
        put32(out, 0x00FF0000);
        put32(out, 0x0000FF00);
        put32(out, 0x000000FF);
        put32(out, 0xFF000000);
    }
    out.insert(out.end(), palette.begin(), palette.end());
    // A positive height means the bottom row comes first, so the rows are walked backwards.
    for (int y = picture.height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (bits == 8)
                out.push_back(std::uint8_t(indexOf[std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]]));
            else
                out.insert(out.end(), {p[2], p[1], p[0]});
            if (bits == 32)
                out.push_back(p[3]);
        }
        // Pads the row with zeros up to the stride: 3 pixels at 24 bits are 9 bytes and become 12.
        out.resize(start + stride, 0);
    }
    return out;
}


// The runs are copied as they are and not compared with width, height or palette, so a test can
// store any sequence, even one that doesn't fit the picture. Only the size fields are derived from
// them.
std::vector<std::uint8_t> bmpRleFile(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                                     const std::vector<std::uint8_t>& runs)
{
    const std::uint32_t pixelsAt = 14 + 40 + std::uint32_t(palette.size()) * 4;
    std::vector<std::uint8_t> out{'B', 'M'};
    put32(out, pixelsAt + std::uint32_t(runs.size()));
    put32(out, 0);
    put32(out, pixelsAt);
    put32(out, 40);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));   // bottom-up, as run-length encoding must be
    put16(out, 1);
    put16(out, std::uint32_t(bits));
    put32(out, bits == 8 ? 1 : 2);
    put32(out, std::uint32_t(runs.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, std::uint32_t(palette.size()));
    put32(out, 0);
    // The low byte goes first, so 0xFF0000 is stored as 00 00 FF 00: blue, green, red and a zero.
    for (const std::uint32_t colour : palette)
        out.insert(out.end(), {std::uint8_t(colour), std::uint8_t(colour >> 8), std::uint8_t(colour >> 16), 0});
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

std::vector<std::uint8_t> bmpRleFile(const RgbaPicture& picture, int bits)
{
    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, std::uint8_t> indexOf;
    std::vector<std::uint8_t> indices;
    for (int y = picture.height - 1; y >= 0; --y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            const std::uint32_t key = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            const auto [entry, added] = indexOf.emplace(key, std::uint8_t(palette.size()));
            if (added)
                palette.push_back(key);
            indices.push_back(entry->second);
        }
    const bool four = bits == 4;
    std::vector<std::uint8_t> runs;
    for (int row = 0; row < picture.height; ++row) {
        const std::uint8_t* line = indices.data() + std::size_t(row) * std::size_t(picture.width);
        int x = 0;
        while (x < picture.width) {
            int same = 1;
            // The count has to fit one byte, so 300 equal pixels become runs of 255 and 45.
            while (x + same < picture.width && same < 255 && line[x + same] == line[x])
                ++same;
            if (same >= 2) {
                // A 4-bit run alternates between the two halves of its byte, so both hold the same
                // index: index 3 is written as 0x33. The count is in pixels at either depth.
                runs.insert(runs.end(), {std::uint8_t(same), std::uint8_t(four ? line[x] << 4 | line[x] : line[x])});
                x += same;
                continue;
            }
            // A stretch without repeats, up to the next pair of equal indices.
            int length = 1;
            // Stops before a pixel that equals its successor, so that pair starts a run of its
            // own. For indices 1 2 3 3 3 the stretch is 1 2, and the next round encodes the three
            // 3s. The row's last pixel has no successor and joins the stretch.
            while (x + length < picture.width && length < 254
                   && !(x + length + 1 < picture.width && line[x + length] == line[x + length + 1]))
                ++length;
            // After a zero byte the values 0, 1 and 2 are escape codes, not counts, so a stretch
            // of 1 or 2 pixels is written as runs of one. At 4 bits such a run uses only the upper
            // half of its byte.
            if (length < 3) {
                for (int i = 0; i < length; ++i)
                    runs.insert(runs.end(), {1, std::uint8_t(four ? line[x + i] << 4 : line[x + i])});
            } else {
                runs.insert(runs.end(), {0, std::uint8_t(length)});
                const std::size_t start = runs.size();
                // At 4 bits two pixels share a byte, the first in the upper half: 1 2 3 4 5
                // becomes 12 34 50. The odd number of bytes then gets a zero, as an absolute run
                // must end on an even count of data bytes.
                for (int i = 0; i < length; ++i) {
                    if (!four)
                        runs.push_back(line[x + i]);
                    else if (i % 2 == 0)
                        runs.push_back(std::uint8_t(line[x + i] << 4));
                    else
                        runs.back() |= line[x + i];
                }
                if ((runs.size() - start) % 2)
                    runs.push_back(0);
            }
            x += length;
        }
        runs.insert(runs.end(), {0, std::uint8_t(row + 1 == picture.height ? 1 : 0)});
    }
    return bmpRleFile(picture.width, picture.height, bits, palette, runs);
}

} // namespace fixture
