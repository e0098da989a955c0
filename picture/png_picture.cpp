#include "picture/png_picture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/memory_bound.h"
#include "picture/format_support.h"

namespace velmora {

namespace {

constexpr const char* kName = "PNG";
// zlib's deflate cannot pack more than 1032 bytes into one: a file smaller than its rows over
// that ends before its picture does.
constexpr std::uint64_t kDeflateRatio = 1032;
// zlib's window and libpng's own state.
constexpr std::uint64_t kLibraryBytes = 256 * 1024;

struct Reader {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
    char message[200] = {};
};

void readData(png_structp png, png_bytep into, png_size_t count)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (count > reader->data.size() - reader->position)
        png_error(png, "Not enough image data");
    std::memcpy(into, reader->data.data() + reader->position, count);
    reader->position += count;
}

void onError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng's structures, freed however the read ends.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reader reader;

    explicit PngRead(std::span<const std::uint8_t> data)
    {
        reader.data = data;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
        if (png)
            info = png_create_info_struct(png);
        if (!png || !info)
            throw std::bad_alloc();
        png_set_read_fn(png, &reader, readData);
        // The chunk CRCs are not the picture: a photograph with one wrong byte in a text chunk still shows.
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    }
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;
};

struct PngInfo {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0, channels = 0;
    int orientation = 1;
};

// The header chunks up to the first IDAT, and the eXIf orientation where it stands before it.
// Only plain data crosses setjmp: nothing here has a destructor.
bool readInfo(PngRead& read, PngInfo& out)
{
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    png_read_info(read.png, read.info);
    png_get_IHDR(read.png, read.info, &out.width, &out.height, &out.bitDepth, &out.colourType, &out.interlace,
                 nullptr, nullptr);
    out.channels = png_get_channels(read.png, read.info);
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(read.png, read.info, &exifLength, &exif) && exif)
        out.orientation = orientationOfExifBlock({exif, exifLength});
#endif
    return true;
}

// Sets libpng to hand out 8-bit RGBA rows, whatever the file stores.
bool setRgba(PngRead& read)
{
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    png_set_expand(read.png);
    png_set_scale_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_add_alpha(read.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);
    return true;
}

enum class RowsEnd { Done, Failed, Cancelled };

// Rows one at a time into row, handed out as they come; for an interlaced file every pass goes
// into whole, whose rows are handed out at the end.
RowsEnd readRows(PngRead& read, png_uint_32 height, bool interlaced, png_bytep row, png_bytepp whole,
                 JpegRowSink& sink, std::uint8_t* rgb, int width, Rgb background, const ExecutionContext* context)
{
    if (setjmp(png_jmpbuf(read.png)))
        return RowsEnd::Failed;
    if (interlaced) {
        for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) {
                if (context->cancelled())
                    return RowsEnd::Cancelled;
                png_read_row(read.png, whole[y], nullptr);
            }
        for (png_uint_32 y = 0; y < height; ++y)
            if (sink.needsRow(int(y))) {
                flattenRow(whole[y], rgb, width, background);
                sink.drawRow(int(y), rgb);
            }
        return RowsEnd::Done;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        if (context->cancelled())
            return RowsEnd::Cancelled;
        png_read_row(read.png, row, nullptr);
        if (sink.needsRow(int(y))) {
            flattenRow(row, rgb, width, background);
            sink.drawRow(int(y), rgb);
        }
    }
    return RowsEnd::Done;
}

class PngPicture final : public PictureDecoder {
public:
    explicit PngPicture(std::span<const std::uint8_t> data)
        : data_(data)
    {
        PngRead read(data);
        if (!readInfo(read, info_))
            throw PictureDamaged(kName, read.reader.message);
        header_.format = PictureFormat::Png;
        header_.size = {info_.width, info_.height};
        header_.orientation = info_.orientation;
        // An sRGB chunk says the colours are sRGB's whatever else stands beside it; gAMA and cHRM
        // alone are left as unprofiled pictures have always been read.
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (!png_get_valid(read.png, read.info, PNG_INFO_sRGB)
            && png_get_iCCP(read.png, read.info, &name, &compression, &profile, &length) && profile)
            profile_.assign(profile, profile + length);
    }

    std::span<const std::uint8_t> colourProfile() const override { return profile_; }

    const PictureHeader& header() const override { return header_; }
    std::span<const int> reductions() const override { return kNoReduction; }

    std::uint64_t decodeBytes() const override
    {
        const std::uint64_t row = multiplyBytes(info_.width, 4);
        // An interlaced picture is whole before its first row is final.
        const std::uint64_t rows = info_.interlace != PNG_INTERLACE_NONE ? multiplyBytes(row, info_.height) : row;
        return addBytes(addBytes(rows, multiplyBytes(info_.width, 3)), kLibraryBytes);
    }

    void requireData(std::uint64_t fileBytes) const override
    {
        const std::uint64_t bitsPerRow = multiplyBytes(multiplyBytes(info_.width, info_.channels), info_.bitDepth);
        const std::uint64_t stored = multiplyBytes(bitsPerRow / 8 + 2, info_.height);
        if (stored / kDeflateRatio > fileBytes)
            throw PictureDamaged(kName, "Not enough image data");
    }

    void decode(PictureRowSink& sink, const PictureDecodeSettings&, const ExecutionContext& context) override
    {
        requireDecodeFits(decodeBytes(), context);
        PngRead read(data_);
        PngInfo info;
        if (!readInfo(read, info) || !setRgba(read))
            throw PictureDamaged(kName, read.reader.message);
        const bool interlaced = info.interlace != PNG_INTERLACE_NONE;
        const std::size_t rowBytes = std::size_t(info.width) * 4;
        std::vector<std::uint8_t> row(interlaced ? 0 : rowBytes);
        std::vector<std::uint8_t> rgb(std::size_t(info.width) * 3);
        LargeBuffer whole;
        std::vector<png_bytep> wholeRows;
        if (interlaced) {
            whole = allocateLargeBuffer(std::size_t(rowBytes) * info.height);
            wholeRows.resize(info.height);
            for (png_uint_32 y = 0; y < info.height; ++y)
                wholeRows[y] = whole.get() + std::size_t(y) * rowBytes;
        }
        switch (readRows(read, info.height, interlaced, row.data(), wholeRows.data(), sink, rgb.data(),
                         int(info.width), background(), &context)) {
        case RowsEnd::Done:
            return;
        case RowsEnd::Cancelled:
            stopIfCancelled(context);
            return;
        case RowsEnd::Failed:
            throw PictureDamaged(kName, read.reader.message);
        }
    }

private:
    static constexpr int kNoReduction[] = {1};
    std::span<const std::uint8_t> data_;
    PngInfo info_;
    PictureHeader header_;
    std::vector<std::uint8_t> profile_;
};

} // namespace

std::unique_ptr<PictureDecoder> openPngPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<PngPicture>(data);
}

} // namespace velmora
