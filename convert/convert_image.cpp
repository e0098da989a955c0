#include <algorithm>
#include <new>
#include <span>

#include "convert/conversion.h"
#include "convert/errors.h"
#include "convert/file_io.h"
#include "convert/geometry.h"
#include "convert/jpeg_codec.h"
#include "convert/memory_bound.h"
#include "convert/raster.h"
#include "convert/rotation.h"
#include "convert/scaled_draw.h"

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

// The draw's maps hold one source index per canvas column and row, the row list two.
std::uint64_t drawMapBytes(ImageSize canvas)
{
    return std::uint64_t(std::max<std::int64_t>(canvas.width, 0)) * 4
        + std::uint64_t(std::max<std::int64_t>(canvas.height, 0)) * 12;
}

std::uint64_t encodeBytes(ImageSize canvas)
{
    const std::uint64_t pixels = multiplyBytes(std::uint64_t(std::max<std::int64_t>(canvas.width, 0)),
                                               std::uint64_t(std::max<std::int64_t>(canvas.height, 0)));
    return addBytes(pixels / 2 + 4096, multiplyBytes(std::uint64_t(std::max<std::int64_t>(canvas.width, 0)),
                                                     kEncoderRowBytesPerPixel));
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

bool rotates(const SizingSnapshot& options)
{
    return parseRotation(options.rotation) / 90 != 0;
}

// The source is decoded even when the canvas is empty: a damaged or empty source still fails.
void drawSource(std::span<const std::uint8_t> data, ImageSize size, const Rect& rect, Raster& canvas,
                std::uint64_t memoryLimit)
{
    ScaledDraw draw(canvas, size, rect);
    decodeJpeg(data, draw, memoryLimit);
}

void convert(const std::filesystem::path& source, const std::filesystem::path& destination, int width,
             int height, int quality, bool centre, const SizingSnapshot& options, const MessagePump& pump,
             std::uint64_t memoryLimit)
{
    ByteBlock contents = readWholeFile(source, memoryLimit);
    // An empty file has no header; it counts as 0 x 0 and fails later, where the size is used.
    const JpegHeader header = contents.size == 0 ? JpegHeader{} : readJpegHeader(contents.bytes());
    const ImageSize size{header.width, header.height};
    const Geometry geometry = computeGeometry(size, width, height, centre, options, nativeProductPrecision());
    if (peakBytes(header, contents.size, geometry, rotates(options)) > memoryLimit)
        throw ConversionError(errors::kOutOfResources);
    Raster canvas = paintCanvas(geometry.canvas, options.background);
    const std::uint64_t held = addBytes(addBytes(contents.size, workingImageBytes(canvas.width(), canvas.height())),
                                        drawMapBytes(geometry.canvas));
    drawSource(contents.bytes(), size, geometry.destination, canvas, remainingBytes(memoryLimit, held));
    contents = {};
    rotateCanvas(canvas, parseRotation(options.rotation), pump);
    const EncodedJpeg encoded = encodeJpeg(
        canvas, quality, remainingBytes(memoryLimit, workingImageBytes(canvas.width(), canvas.height())));
    canvas = Raster();
    replaceFile(destination, encoded.bytes.get(), encoded.size);
}

} // namespace

std::uint64_t estimateConversionMemory(const JpegHeader& header, std::uint64_t fileBytes, int width, int height,
                                       bool centre, const SizingSnapshot& rest)
{
    const Geometry geometry = computeGeometry({header.width, header.height}, width, height, centre, rest,
                                              nativeProductPrecision());
    return peakBytes(header, fileBytes, geometry, rotates(rest));
}

void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  int width, int height, int quality, bool centre,
                  const SizingSnapshot& rest, const MessagePump& pump, std::uint64_t memoryLimit)
{
    try {
        convert(source, destination, width, height, quality, centre, rest, pump, memoryLimit);
    } catch (const std::bad_alloc&) {
        throw ConversionError(errors::kOutOfResources);
    }
}

} // namespace velmora
