/*
 * Reads a TIFF from memory through libtiff and hands it on as rows of opaque RGB. The constructor
 * opens the data once, to have libtiff confirm that its RGBA reader can take it and to copy out
 * the size and ICC profile. A decode opens the data afresh under the caller's memory limit, reads
 * the whole picture into one raster, then blends each row the sink wants over the background. The
 * data is only referred to, so it must outlive the decoder.
 */
#include "picture/tiff_picture.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg/memory_bound.h"
#include "picture/format_support.h"

namespace velmora {

namespace {

constexpr const char* kName = "TIFF";
// The RGBA picture libtiff fills, and its strip or tile buffers beside it.
constexpr std::uint64_t kBytesPerPixel = 8;
constexpr std::uint64_t kLibraryBytes = 1024 * 1024;

// What one open handle works on: the callbacks receive it as their handle and the error handler as
// its user pointer. It must outlive the TiffHandle, hence its declaration first wherever both are
// locals.
struct Memory {
    std::span<const std::uint8_t> data;
    std::uint64_t position = 0;
    // An empty string means that no error was reported; a later error overwrites an earlier one.
    char message[300] = {};
};

// Gives a short count near the end and 0 at or past it: with 100 bytes and position 90, a request
// for 20 copies 10. Testing the position first keeps the unsigned subtraction from wrapping.
tmsize_t readProc(thandle_t handle, void* into, tmsize_t count)
{
    auto* memory = static_cast<Memory*>(handle);
    if (count < 0 || memory->position >= memory->data.size())
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(count), memory->data.size() - memory->position);
    std::memcpy(into, memory->data.data() + memory->position, n);
    memory->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t)
{
    return -1;
}

// The offset is unsigned, so a step backwards arrives as a huge value and the addition wraps to
// the right place. A position past the end is accepted here, and readProc then returns 0.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* memory = static_cast<Memory*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = memory->position;
    else if (whence == SEEK_END)
        base = memory->data.size();
    memory->position = base + offset;
    return memory->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<Memory*>(handle)->data.size();
}

// Returning 0 declines mapping, as the "m" in the open mode does, so all data comes through
// readProc.
int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Returning 1 marks the error as handled, which keeps libtiff from passing it to its global
// handler.
int onError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto* memory = static_cast<Memory*>(user);
    std::vsnprintf(memory->message, sizeof memory->message, format, arguments);
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

// Opens the data with libtiff's allocations held within limit (0: its own default).
TiffHandle openTiff(Memory& memory, std::uint64_t limit)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &memory);
    // This caps each single allocation, not their sum. tmsize_t is signed, hence the clamp.
    if (limit > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<std::uint64_t>(limit, INT64_MAX)));
    TiffHandle tiff(TIFFClientOpenExt("picture", "rm", &memory, readProc, writeProc, seekProc, closeProc, sizeProc,
                                      mapProc, unmapProc, options));
    // libtiff has taken what it needs by now, and freeing before the check covers a failed open
    // too.
    TIFFOpenOptionsFree(options);
    if (!tiff)
        throw PictureDamaged(kName, memory.message[0] ? memory.message : "Not a TIFF file");
    return tiff;
}

class TiffPicture final : public PictureDecoder {
public:
    explicit TiffPicture(std::span<const std::uint8_t> data)
        : data_(data)
    {
        Memory memory{data};
        TiffHandle tiff = openTiff(memory, 0);
        std::uint32_t width = 0, height = 0;
        if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
            throw PictureDamaged(kName, "No picture size");
        char reason[1024] = {};
        if (!TIFFRGBAImageOK(tiff.get(), reason))
            throw PictureDamaged(kName, reason);
        header_.format = PictureFormat::Tiff;
        header_.size = {width, height};
        std::uint32_t profileBytes = 0;
        const void* profile = nullptr;
        // The profile's bytes belong to the handle, which closes when the constructor ends, so
        // they are copied.
        if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileBytes, &profile) && profile)
            profile_.assign(static_cast<const std::uint8_t*>(profile),
                            static_cast<const std::uint8_t*>(profile) + profileBytes);
    }

    std::span<const std::uint8_t> colourProfile() const override { return profile_; }

    const PictureHeader& header() const override { return header_; }
    std::span<const int> reductions() const override { return kNoReduction; }

    std::uint64_t decodeBytes() const override
    {
        return addBytes(multiplyBytes(multiplyBytes(std::uint64_t(header_.size.width), std::uint64_t(header_.size.height)),
                                      kBytesPerPixel),
                        kLibraryBytes);
    }

    void decode(PictureRowSink& sink, const PictureDecodeSettings&, const ExecutionContext& context) override
    {
        requireDecodeFits(decodeBytes(), context);
        Memory memory{data_};
        TiffHandle tiff = openTiff(memory, context.memoryLimit);
        const int width = int(header_.size.width), height = int(header_.size.height);
        LargeBuffer pixels = allocateLargeBuffer(std::size_t(width) * std::size_t(height) * 4);
        auto* raster = reinterpret_cast<std::uint32_t*>(pixels.get());
        // The top-left orientation makes row 0 the top one, as the row arithmetic below expects.
        // The final 0 lets libtiff carry on past damaged strips or tiles.
        if (!TIFFReadRGBAImageOriented(tiff.get(), std::uint32_t(width), std::uint32_t(height), raster,
                                       ORIENTATION_TOPLEFT, 0))
            throw PictureDamaged(kName, memory.message[0] ? memory.message : "Damaged file");
        stopIfCancelled(context);
        // libtiff's pixels carry their alpha multiplied in.
        const Rgb under = background();
        std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y) {
            if (!sink.needsRow(y))
                continue;
            const std::uint32_t* from = raster + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = from[x];
                const unsigned a = TIFFGetA(p);
                // Adds the background's share, rounded, to a colour already multiplied by alpha.
                // With c = 100, a = 128 and b = 255 the share is 127 and the result 227. The cap
                // matters where a colour exceeds its alpha: c = 200 with a = 100 would give 355.
                const auto lay = [a](unsigned c, unsigned b) {
                    return std::uint8_t(std::min(255u, c + (b * (255 - a) + 127) / 255));
                };
                rgb[std::size_t(x) * 3] = lay(TIFFGetR(p), under.r);
                rgb[std::size_t(x) * 3 + 1] = lay(TIFFGetG(p), under.g);
                rgb[std::size_t(x) * 3 + 2] = lay(TIFFGetB(p), under.b);
            }
            sink.drawRow(y, rgb.data());
        }
    }

private:
    static constexpr int kNoReduction[] = {1};
    std::span<const std::uint8_t> data_;
    PictureHeader header_;
    std::vector<std::uint8_t> profile_;
};

} // namespace

std::unique_ptr<PictureDecoder> openTiffPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<TiffPicture>(data);
}

} // namespace velmora
