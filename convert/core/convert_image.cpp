#include <algorithm>
#include <new>
#include <span>

#include "convert/core/conversion.h"
#include "convert/core/errors.h"
#include "convert/core/file_io.h"
#include "convert/core/geometry.h"
#include "convert/core/raster.h"
#include "convert/core/rotation.h"
#include "convert/core/scaled_draw.h"
#include "jpeg/jpeg_decode.h"
#include "jpeg/jpeg_encode.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"

namespace velmora {

namespace {

constexpr Rgb kOutline{0, 0, 0};
// The encoder's own rows: a band of 16 rows per component at a few stages.
constexpr std::uint64_t kEncoderRowBytesPerPixel = 3 * 16 * 4;

Raster paintCanvas(ImageSize size, Rgb background)
{
    Raster canvas(size.width, size.height);
    canvas.fill(background);
    canvas.drawOutline(kOutline);
    return canvas;
}

std::uint64_t side(std::int64_t pixels)
{
    return std::uint64_t(std::max<std::int64_t>(pixels, 0));
}

// The draw's maps hold one source index per canvas column and row, the row list two.
std::uint64_t drawMapBytes(ImageSize canvas)
{
    return side(canvas.width) * 4 + side(canvas.height) * 12;
}

// The stream starts at half a byte a pixel (see encodeJpeg) beside the encoder's rows.
std::uint64_t encodeBytes(ImageSize canvas)
{
    const std::uint64_t pixels = multiplyBytes(side(canvas.width), side(canvas.height));
    return addBytes(pixels / 2 + 4096, multiplyBytes(side(canvas.width), kEncoderRowBytesPerPixel));
}

// The file and the canvas live through the decode; the rotation holds two canvases; the
// encoder the canvas and the stream. The largest of the three is what the conversion needs.
std::uint64_t peakBytes(const JpegHeader& header, std::uint64_t fileBytes, const Geometry& geometry, bool rotates)
{
    const std::uint64_t canvas = workingImageBytes(geometry.canvas.width, geometry.canvas.height);
    const std::uint64_t decoding
        = addBytes(addBytes(fileBytes, jpegDecodeBytes(header)), addBytes(canvas, drawMapBytes(geometry.canvas)));
    const std::uint64_t rotating = rotates ? multiplyBytes(canvas, 2) : 0;
    const std::uint64_t encoding = addBytes(canvas, encodeBytes(geometry.canvas));
    return std::max({decoding, rotating, encoding});
}

bool rotates(const ConversionOptions& options)
{
    return options.rotation / 90 != 0;
}

// The source is decoded even when the canvas is empty: a damaged or empty source still fails.
void drawSource(std::span<const std::uint8_t> data, ImageSize size, const Rect& rect, Raster& canvas,
                std::uint64_t memoryLimit, const std::atomic<bool>* cancel)
{
    ScaledDraw draw(canvas, size, rect);
    decodeJpeg(data, draw, memoryLimit, nullptr, cancel);
}

void stopIfCancelled(const std::atomic<bool>* cancel)
{
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw ConversionCancelled();
}

EncodedJpeg encode(const std::filesystem::path& source, const ConversionOptions& options, const MessagePump& pump,
                   std::uint64_t memoryLimit, const std::atomic<bool>* cancel)
{
    stopIfCancelled(cancel);
    ByteBlock contents = readWholeFile(source, memoryLimit);
    // An empty file has no header; it counts as 0 x 0 and fails later, where the size is used.
    const JpegHeader header = contents.size == 0 ? JpegHeader{} : readJpegHeader(contents.bytes());
    if (header.scans > kMaxJpegScans)
        throw ConversionError(errors::kOutOfResources);
    const ImageSize size{header.width, header.height};
    const Geometry geometry = computeGeometry(size, options, nativeProductPrecision());
    if (peakBytes(header, contents.size, geometry, rotates(options)) > memoryLimit)
        throw ConversionError(errors::kOutOfResources);
    requireJpegData(header, contents.size);
    Raster canvas = paintCanvas(geometry.canvas, options.background);
    const std::uint64_t canvasBytes = workingImageBytes(canvas.width(), canvas.height());
    const std::uint64_t held = addBytes(addBytes(contents.size, canvasBytes), drawMapBytes(geometry.canvas));
    drawSource(contents.bytes(), size, geometry.destination, canvas, remainingBytes(memoryLimit, held), cancel);
    contents = {};
    stopIfCancelled(cancel);
    // The turn lets messages run once per column; a cancel is looked at there too.
    const MessagePump pumpOrStop = [&] {
        stopIfCancelled(cancel);
        if (pump)
            pump();
    };
    rotateCanvas(canvas, options.rotation, pumpOrStop);
    const RgbPicture picture{canvas.width(), canvas.height(), canvas.row(0), canvas.stride()};
    return encodeJpeg(picture, options.quality, remainingBytes(memoryLimit, canvasBytes), cancel);
}

// libjpeg and the rasters report a failed allocation as std::bad_alloc; the user sees the system's
// words. A JPEG failure is shown by libjpeg's message number, its text kept for tools that say more.
template <class Step>
auto withResourceErrors(Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw ConversionError(errors::kOutOfResources);
    } catch (const JpegError& error) {
        if (error.kind() == JpegError::Kind::Cancelled)
            throw ConversionCancelled();
        if (error.kind() != JpegError::Kind::Damaged)
            throw ConversionError(errors::kOutOfResources);
        throw ConversionError(errors::jpegError(error.messageCode()), error.what());
    }
}

} // namespace

std::uint64_t estimateConversionMemory(const JpegHeader& header, std::uint64_t fileBytes,
                                       const ConversionOptions& options)
{
    const Geometry geometry = computeGeometry({header.width, header.height}, options, nativeProductPrecision());
    return peakBytes(header, fileBytes, geometry, rotates(options));
}

EncodedJpeg encodeConversion(const std::filesystem::path& source, const ConversionOptions& options,
                             const MessagePump& pump, std::uint64_t memoryLimit, const std::atomic<bool>* cancel)
{
    return withResourceErrors([&] { return encode(source, options, pump, memoryLimit, cancel); });
}

void writeConversion(const std::filesystem::path& destination, const EncodedJpeg& encoded)
{
    withResourceErrors([&] { replaceFile(destination, encoded.bytes.get(), encoded.size); });
}

void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  const ConversionOptions& options, const MessagePump& pump, std::uint64_t memoryLimit)
{
    writeConversion(destination, encodeConversion(source, options, pump, memoryLimit));
}

} // namespace velmora
