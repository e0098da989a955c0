#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

#include "convert/core/conversion.h"
#include "convert/core/errors.h"
#include "convert/core/file_io.h"
#include "convert/core/geometry.h"
#include "convert/core/quality_search.h"
#include "convert/core/rotation.h"
#include "jpeg/jpeg_encode.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"
#include "picture/colour_profile.h"
#include "picture/jpeg_picture.h"
#include "picture/picture_error.h"
#include "picture/nearest_draw.h"
#include "picture/raster.h"
#include "picture/smooth_draw.h"
#include "picture/turn.h"

namespace velmora {

namespace {

constexpr Rgb kOutline{0, 0, 0};
// The encoder's own rows: a band of 16 rows per component at a few stages.
constexpr std::uint64_t kEncoderRowBytesPerPixel = 3 * 16 * 4;

Raster paintCanvas(ImageSize size, const ConversionOptions& options)
{
    Raster canvas(size.width, size.height);
    canvas.fill(options.background);
    if (options.outline)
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

// What the plan needs of a source, whatever its format: its header, the memory its decoder
// takes, the reductions it decodes at, and whether it scales to any size instead.
struct SourceTraits {
    PictureHeader header;
    std::uint64_t decodeBytes = 0;
    std::span<const int> reductions;
    bool scalesFreely = false;
};

SourceTraits traitsOf(const PictureDecoder& decoder)
{
    return {decoder.header(), decoder.decodeBytes(), decoder.reductions(), decoder.scalesFreely()};
}

SourceTraits traitsOf(const JpegHeader& jpeg)
{
    SourceTraits traits;
    traits.header = {PictureFormat::Jpeg, {jpeg.width, jpeg.height}, jpeg.orientation};
    traits.decodeBytes = jpegDecodeBytes(jpeg);
    traits.reductions = kDecodeReductions;
    return traits;
}

// Whether the picture is decoded whole and turned before it is drawn: only when asked to follow
// an orientation tag that turns anything. Otherwise the decoded rows go straight into the canvas.
bool turnsSource(const PictureHeader& header, const ConversionOptions& options)
{
    return options.autoOrient && header.orientation >= 2 && header.orientation <= 8;
}

ImageSize shownSize(const PictureHeader& header, const ConversionOptions& options)
{
    return turnsSource(header, options) ? orientedSize(header.size, header.orientation) : header.size;
}

// The largest reduction the source decodes at that is no larger than the one asked for.
int offeredReduction(std::span<const int> reductions, int wanted)
{
    int chosen = 1;
    for (const int reduction : reductions)
        if (reduction <= wanted)
            chosen = std::max(chosen, reduction);
    return chosen;
}

// How the source becomes the canvas's picture. Exact: decoded at full size and drawn by
// NearestDraw. Smooth, for a picture drawn smaller than its source: decoded at a reduction that
// keeps twice the drawn size, then filtered by SmoothDraw; or, where the decoder scales to any
// size while it decodes, decoded at the drawn size, which costs less than any reduction and the
// filter over it. Drawn at or above its size, a smooth conversion is an exact one.
struct DrawPlan {
    Geometry geometry;
    bool turns = false;
    bool smooth = false;
    bool scaled = false;   // decoded by the decoder's own scaling to `decoded`, not at a reduction
    DecodeSettings decode;
    ImageSize decoded;   // the picture as decoded, before its orientation is applied
    ImageSize drawn;     // the picture the draw reads, after it
};

DrawPlan planDraw(const SourceTraits& source, const ConversionOptions& options)
{
    const PictureHeader& header = source.header;
    DrawPlan plan;
    plan.turns = turnsSource(header, options);
    const ImageSize shown = shownSize(header, options);
    plan.geometry = computeGeometry(shown, options, nativeProductPrecision());
    plan.smooth = options.smooth && drawnSmaller(shown, plan.geometry.destination);
    if (plan.smooth) {
        plan.decode = smoothDecodeSettings(shown, plan.geometry.destination);
        plan.decode.reduction = offeredReduction(source.reductions, plan.decode.reduction);
        plan.scaled = source.scalesFreely;
    }
    if (plan.scaled) {
        plan.decode.reduction = 1;
        // The drawn size is in the picture as shown; the decoder scales it as stored.
        const ImageSize scaled = smoothScaledSize(shown, plan.geometry.destination);
        plan.decoded = plan.turns ? orientedSize(scaled, header.orientation) : scaled;
    } else {
        const int reduction = plan.decode.reduction;
        plan.decoded = {reducedSide(header.size.width, reduction), reducedSide(header.size.height, reduction)};
    }
    plan.drawn = plan.turns ? orientedSize(plan.decoded, header.orientation) : plan.decoded;
    return plan;
}

// What the draw itself holds beside the canvas.
std::uint64_t drawBytes(const DrawPlan& plan)
{
    const Geometry& geometry = plan.geometry;
    return plan.smooth ? SmoothDraw::memoryBytes(geometry.canvas, plan.drawn, geometry.destination)
                       : drawMapBytes(geometry.canvas);
}

bool rotates(const ConversionOptions& options)
{
    return options.rotation / 90 != 0;
}

// With a size limit the search holds the best stream that fits beside the one being encoded.
std::uint64_t heldStreamBytes(ImageSize canvas, const ConversionOptions& options)
{
    if (options.maxKb <= 0)
        return 0;
    const std::uint64_t pixels = multiplyBytes(side(canvas.width), side(canvas.height));
    return std::min(std::uint64_t(options.maxKb) * 1024, pixels / 2 + 4096);
}

// The file and the canvas live through the decode; the rotation holds two canvases; the
// encoder the canvas and the stream (two streams while a size limit is searched for). The
// largest of the three is what the conversion needs. A picture turned by its orientation is
// first decoded whole beside the file, then turned (a second picture for the orientations that
// exchange its sides), then drawn into the canvas.
std::uint64_t peakBytes(const SourceTraits& source, std::uint64_t fileBytes, const DrawPlan& plan,
                        const ConversionOptions& options)
{
    const PictureHeader& header = source.header;
    const Geometry& geometry = plan.geometry;
    const std::uint64_t canvas = workingImageBytes(geometry.canvas.width, geometry.canvas.height);
    const std::uint64_t drawing = addBytes(canvas, drawBytes(plan));
    std::uint64_t decoding = addBytes(addBytes(fileBytes, source.decodeBytes), drawing);
    std::uint64_t turning = 0;
    if (plan.turns) {
        const std::uint64_t picture = workingImageBytes(plan.decoded.width, plan.decoded.height);
        decoding = addBytes(addBytes(fileBytes, source.decodeBytes), addBytes(picture, drawMapBytes(plan.decoded)));
        turning = std::max(orientationSwapsSides(header.orientation) ? multiplyBytes(picture, 2) : picture,
                           addBytes(picture, drawing));
    }
    const std::uint64_t rotating = rotates(options) ? multiplyBytes(canvas, 2) : 0;
    const std::uint64_t encoding
        = addBytes(addBytes(canvas, encodeBytes(geometry.canvas)), heldStreamBytes(geometry.canvas, options));
    return std::max({decoding, turning, rotating, encoding});
}

void stopIfCancelled(const std::atomic<bool>* cancel)
{
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw ConversionCancelled();
}

// Where the source's colours are converted to sRGB. CMYK samples become sRGB in the decoder. RGB
// ones are converted after an exact draw, which only picks pixels, so only the canvas's pixels
// cost a conversion; a smooth draw mixes pixels, so its rows are converted before it.
struct ColourPlan {
    const ColourConversion* rgb = nullptr;
    const ColourConversion* cmyk = nullptr;

    explicit ColourPlan(const ColourConversion* conversion)
    {
        if (conversion)
            (conversion->samples() == ProfileSamples::Cmyk ? cmyk : rgb) = conversion;
    }
    bool beforeDraw(const DrawPlan& plan) const { return rgb && plan.smooth; }
    bool afterDraw(const DrawPlan& plan) const { return rgb && !plan.smooth; }
};

// Decodes into sink, through the colour conversion where it comes before the draw.
void decodeInto(PictureDecoder& source, JpegRowSink& sink, DecodeSettings settings, const DrawPlan& plan,
                const ColourPlan& colours, const ExecutionContext& context)
{
    settings.cmyk = colours.cmyk;
    if (colours.beforeDraw(plan)) {
        ConvertedRows converted(sink, *colours.rgb, plan.decoded.width);
        source.decode(converted, settings, context);
    } else {
        source.decode(sink, settings, context);
    }
}

// The source drawn straight from the decoder's rows. It is decoded even when the canvas is
// empty: a damaged or empty source still fails.
void drawSource(PictureDecoder& source, const DrawPlan& plan, const ColourPlan& colours, Raster& canvas,
                const ExecutionContext& context)
{
    const Rect& rect = plan.geometry.destination;
    if (plan.smooth) {
        SmoothDraw draw(canvas, plan.drawn, rect);
        decodeInto(source, draw, plan.decode, plan, colours, context);
    } else {
        NearestDraw draw(canvas, plan.drawn, rect);
        decodeInto(source, draw, {}, plan, colours, context);
        if (colours.afterDraw(plan))
            convertRegion(canvas, rect, *colours.rgb);
    }
}

// The whole picture as stored, decoded at the plan's reduction.
Raster decodeWhole(PictureDecoder& source, const DrawPlan& plan, const ColourPlan& colours,
                   const ExecutionContext& context)
{
    const ImageSize size = plan.decoded;
    Raster picture(size.width, size.height);
    NearestDraw copy(picture, size, Rect{0, 0, size.width, size.height});
    decodeInto(source, copy, plan.decode, plan, colours, context);
    return picture;
}

// The same draw as from the decoder, fed the turned picture's rows.
template <class Draw>
void drawRows(const Raster& picture, const Rect& rect, Raster& canvas)
{
    Draw draw(canvas, {picture.width(), picture.height()}, rect);
    for (int y = 0; y < picture.height(); ++y)
        if (draw.needsRow(y))
            draw.drawRow(y, picture.row(y));
}

void drawPicture(const Raster& picture, const DrawPlan& plan, Raster& canvas)
{
    if (plan.smooth)
        drawRows<SmoothDraw>(picture, plan.geometry.destination, canvas);
    else
        drawRows<NearestDraw>(picture, plan.geometry.destination, canvas);
}

EncodedJpeg encode(const std::filesystem::path& source, const ConversionOptions& options, const ExecutionContext& context)
{
    const std::uint64_t memoryLimit = context.memoryLimit;
    const std::atomic<bool>* cancel = context.cancel;
    stopIfCancelled(cancel);
    ByteBlock contents = readWholeFile(source, memoryLimit);
    // The decoder the content asks for. A file of no format read here, or one that only starts
    // like one and whose header its library cannot read, is no picture: it fails as libjpeg reads it.
    std::unique_ptr<PictureDecoder> decoder;
    try {
        decoder = openPictureDecoder(contents.bytes());
    } catch (const PictureDamaged&) {
    }
    if (!decoder)
        decoder = openJpegPicture(contents.bytes());
    PictureDecoder& sourcePicture = *decoder;
    const auto* jpeg = dynamic_cast<const JpegPicture*>(decoder.get());
    const SourceTraits traits = traitsOf(sourcePicture);
    const std::unique_ptr<ColourConversion> conversion
        = options.convertColours ? colourConversionOf(sourcePicture) : nullptr;
    const ColourPlan colours(conversion.get());
    // Transparency is laid on the background in the profile's numbers, which the conversion then
    // turns back into the background's own colour. A JPEG has no transparency.
    sourcePicture.setBackground(colours.rgb && !jpeg ? srgbColourIn(sourcePicture.colourProfile(), options.background)
                                                     : options.background);
    const PictureHeader& header = traits.header;
    // The decodes below may use what is left of the limit once the file and the pictures are held.
    const auto within = [&](std::uint64_t held) {
        return ExecutionContext{cancel, {}, remainingBytes(memoryLimit, held)};
    };
    if (jpeg && jpeg->jpegHeader().scans > kMaxJpegScans)
        throw ConversionError(errors::kOutOfResources);
    const DrawPlan plan = planDraw(traits, options);
    const Geometry& geometry = plan.geometry;
    // The encoder would refuse an output too large for JPEG only once it has been drawn; its
    // sides are known now, whatever memory the machine has.
    requireEncodableSize(geometry.canvas.width, geometry.canvas.height);
    if (peakBytes(traits, contents.size, plan, options) > memoryLimit)
        throw ConversionError(errors::kOutOfResources);
    // The draw is built for the planned size: a decoder that gave another would overrun its rows.
    if (plan.scaled && sourcePicture.reduceTo(plan.decoded) != plan.decoded)
        throw std::logic_error("the decoder did not scale to the size it offered");
    if (jpeg)
        requireJpegData(jpeg->jpegHeader(), contents.size);
    else
        sourcePicture.requireData(contents.size);
    Raster canvas;
    if (plan.turns) {
        const std::uint64_t held = addBytes(addBytes(contents.size, workingImageBytes(plan.decoded.width, plan.decoded.height)),
                                            drawMapBytes(plan.decoded));
        Raster picture = decodeWhole(sourcePicture, plan, colours, within(held));
        contents = {};
        stopIfCancelled(cancel);
        applyOrientation(picture, header.orientation);
        canvas = paintCanvas(geometry.canvas, options);
        drawPicture(picture, plan, canvas);
        if (colours.afterDraw(plan))
            convertRegion(canvas, geometry.destination, *colours.rgb);
    } else {
        canvas = paintCanvas(geometry.canvas, options);
        const std::uint64_t held
            = addBytes(addBytes(contents.size, workingImageBytes(canvas.width(), canvas.height())), drawBytes(plan));
        drawSource(sourcePicture, plan, colours, canvas, within(held));
        contents = {};
    }
    const std::uint64_t canvasBytes = workingImageBytes(canvas.width(), canvas.height());
    stopIfCancelled(cancel);
    // The turn lets messages run once per column; a cancel is looked at there too.
    const MessagePump pumpOrStop = [&] {
        stopIfCancelled(cancel);
        context.letMessagesRun();
    };
    rotateCanvas(canvas, options.rotation, pumpOrStop);
    const RgbPicture picture{canvas.width(), canvas.height(), canvas.row(0), canvas.stride()};
    const auto encodeAt = [&](int quality, std::uint64_t held) {
        return encodeJpeg(picture, quality, remainingBytes(memoryLimit, addBytes(canvasBytes, held)), cancel);
    };
    if (options.maxKb <= 0)
        return encodeAt(options.quality, 0);
    return encodeWithinLimit(options.quality, std::uint64_t(options.maxKb) * 1024, encodeAt);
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
    } catch (const PictureDamaged& error) {
        throw ConversionError(errors::damagedPicture(error.format(), error.what()));
    } catch (const JpegError& error) {
        if (error.kind() == JpegError::Kind::Cancelled)
            throw ConversionCancelled();
        if (error.kind() != JpegError::Kind::Damaged)
            throw ConversionError(errors::kOutOfResources);
        throw ConversionError(errors::jpegError(error.messageCode()), error.what());
    }
}

std::uint64_t estimateFromTraits(const SourceTraits& traits, std::uint64_t fileBytes,
                                 const ConversionOptions& options)
{
    const DrawPlan plan = planDraw(traits, options);
    // An output too large for JPEG is refused before anything is allocated.
    if (tooLargeForJpeg(plan.geometry.canvas.width, plan.geometry.canvas.height))
        return 0;
    return peakBytes(traits, fileBytes, plan, options);
}

} // namespace

std::uint64_t estimateConversionMemory(const JpegHeader& header, std::uint64_t fileBytes,
                                       const ConversionOptions& options)
{
    return estimateFromTraits(traitsOf(header), fileBytes, options);
}

std::uint64_t estimateConversionMemory(const PictureDecoder& source, std::uint64_t fileBytes,
                                       const ConversionOptions& options)
{
    return estimateFromTraits(traitsOf(source), fileBytes, options);
}

EncodedJpeg encodeConversion(const std::filesystem::path& source, const ConversionOptions& options,
                             const ExecutionContext& context)
{
    return withResourceErrors([&] { return encode(source, options, context); });
}

void writeConversion(const std::filesystem::path& destination, const EncodedJpeg& encoded)
{
    withResourceErrors([&] { replaceFile(destination, encoded.bytes.get(), encoded.size); });
}

void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  const ConversionOptions& options, const ExecutionContext& context)
{
    writeConversion(destination, encodeConversion(source, options, context));
}

} // namespace velmora
