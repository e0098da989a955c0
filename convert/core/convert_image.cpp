#include <new>
#include <span>

#include "convert/core/conversion.h"
#include "convert/core/errors.h"
#include "convert/core/file_io.h"
#include "convert/core/geometry.h"
#include "convert/core/jpeg_codec.h"
#include "convert/core/raster.h"
#include "convert/core/rotation.h"
#include "convert/core/scaled_draw.h"

namespace velmora {

namespace {

constexpr Rgb kOutline{0, 0, 0};

Raster paintCanvas(ImageSize size, Rgb background)
{
    Raster canvas(size.width, size.height);
    canvas.fill(background);
    canvas.drawOutline(kOutline);
    return canvas;
}

// The source is decoded even when the canvas is empty: a damaged or empty source still fails.
void drawSource(std::span<const std::uint8_t> data, ImageSize size, const Rect& rect, Raster& canvas)
{
    ScaledDraw draw(canvas, size, rect);
    decodeJpeg(data, draw);
}

void convert(const std::filesystem::path& source, const std::filesystem::path& destination,
             const ConversionOptions& options, const MessagePump& pump)
{
    ByteBlock contents = readWholeFile(source);
    // An empty file has no header; it counts as 0 x 0 and fails later, where the size is used.
    const ImageSize size = contents.size == 0 ? ImageSize{} : readJpegSize(contents.bytes());
    const Geometry geometry = computeGeometry(size, options, nativeProductPrecision());
    Raster canvas = paintCanvas(geometry.canvas, options.background);
    drawSource(contents.bytes(), size, geometry.destination, canvas);
    contents = {};
    rotateCanvas(canvas, options.rotation, pump);
    const EncodedJpeg encoded = encodeJpeg(canvas, options.quality);
    canvas = Raster();
    replaceFile(destination, encoded.bytes.get(), encoded.size);
}

} // namespace

void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  const ConversionOptions& options, const MessagePump& pump)
{
    try {
        convert(source, destination, options, pump);
    } catch (const std::bad_alloc&) {
        throw ConversionError(errors::kOutOfResources);
    }
}

} // namespace velmora
