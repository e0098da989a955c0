/*
 * Draws a picture fitted into a box by passing decoded rows through a chain of sinks: an RGB
 * colour conversion where one applies, then a plain copy or the smooth filter into a raster, which
 * is turned last. For a JPEG source the chain is built inside the decoder's callbacks; for an
 * opened decoder it is built here before the decode starts. Both entries turn exceptions into a
 * result without a picture.
 */
#include "picture/small_picture.h"

#include <cstring>
#include <optional>

#include "picture/colour_profile.h"
#include "picture/smooth_draw.h"
#include "picture/turn.h"

namespace velmora {

namespace {

// Rows that already have the picture's size, copied as they come.
class CopyRows final : public JpegRowSink {
public:
    explicit CopyRows(Raster& picture) : picture_(picture) {}
    bool needsRow(int row) const noexcept override { return row < picture_.height(); }
    void drawRow(int row, const std::uint8_t* rgb) noexcept override
    {
        // Copies the raster's stride, not the row's own length, so the incoming row must be at
        // least as wide as the raster.
        std::memcpy(picture_.row(row), rgb, picture_.stride());
    }

private:
    Raster& picture_;
};

// Owns the raster and the sinks that write into it by reference, so it has to outlive the decode.
// The call to cover must come before start, which sizes the raster from the fit_ stored there.
class SmallTarget final : public ScaledJpegTarget {
public:
    SmallTarget(ImageSize box, const ColourConversion* colours) : box_(box), colours_(colours) {}

    void cover(std::uint32_t width, std::uint32_t height, int orientation, int* coverWidth,
               int* coverHeight) noexcept override
    {
        // The box bounds the picture as shown; as stored, its sides are exchanged where the turn does.
        fit_ = fitInside({width, height}, orientedSize(box_, orientation));
        *coverWidth = int(fit_.width);
        *coverHeight = int(fit_.height);
    }

    JpegRowSink* start(int width, int height) noexcept override
    {
        if (fit_.empty())
            return nullptr;
        // An exception leaving a noexcept function would end the program, so a failed allocation
        // is reported as a null sink.
        try {
            picture_ = Raster(fit_.width, fit_.height);
            JpegRowSink* sink = nullptr;
            if (width == fit_.width && height == fit_.height)
                sink = &copy_.emplace(picture_);
            else
                sink = &smooth_.emplace(picture_, ImageSize{width, height}, Rect{0, 0, fit_.width, fit_.height});
            // The conversion wraps the drawing sink and so sees each row first, at the decoded
            // width rather than the fitted one.
            if (colours_ && colours_->samples() == ProfileSamples::Rgb)
                sink = &converted_.emplace(*sink, *colours_, width);
            return sink;
        } catch (...) {
            return nullptr;
        }
    }

    const CmykConversion* cmykConversion() const noexcept override
    {
        // Only CMYK profiles are offered here; RGB ones are applied by the sink in start, so no
        // profile is used twice.
        return colours_ && colours_->samples() == ProfileSamples::Cmyk ? colours_ : nullptr;
    }

    Raster& picture() { return picture_; }

private:
    ImageSize box_;
    const ColourConversion* colours_;
    ImageSize fit_;
    Raster picture_;
    std::optional<CopyRows> copy_;
    std::optional<SmoothDraw> smooth_;
    std::optional<ConvertedRows> converted_;
};

} // namespace

SmallPicture drawSmallPicture(PictureSource& source, ImageSize box, const ExecutionContext& context, bool autoOrient,
                              const ColourConversion* colours)
{
    SmallPicture result;
    try {
        SmallTarget target(box, colours);
        const ScaledJpeg decoded = decodeScaledJpeg(source, target, context.cancel, autoOrient);
        // Filled in before the check for a decoded picture, so a failed or cancelled decode still
        // reports the size.
        result.fullSize = orientedSize({decoded.width, decoded.height}, decoded.orientation);
        result.cancelled = decoded.cancelled;
        if (!decoded.decoded)
            return result;
        applyOrientation(target.picture(), decoded.orientation);
        result.picture = std::move(target.picture());
    } catch (...) {
        // Out of memory while turning: no picture, the size as the header told it.
        result.picture = {};
    }
    return result;
}

SmallPicture drawSmallPicture(PictureDecoder& source, ImageSize box, const ExecutionContext& context, bool autoOrient)
{
    SmallPicture result;
    const PictureHeader& header = source.header();
    const int orientation = autoOrient ? header.orientation : 1;
    // Set outside the try block, so it survives any failure below.
    result.fullSize = orientedSize(header.size, orientation);
    try {
        const ImageSize fit = fitInside(header.size, orientedSize(box, orientation));
        if (fit.empty())
            return result;
        // Must precede the decode, since it settles the size of the rows to come and with it the
        // choice of sink.
        const ImageSize decoded = source.reduceTo(fit);
        Raster picture(fit.width, fit.height);
        const std::unique_ptr<ColourConversion> colours = colourConversionOf(source);
        PictureDecodeSettings settings;
        // The settings hold a bare pointer; colours keeps the conversion alive until the decode
        // has returned.
        if (colours && colours->samples() == ProfileSamples::Cmyk)
            settings.cmyk = colours.get();
        std::optional<CopyRows> copy;
        std::optional<SmoothDraw> smooth;
        JpegRowSink* sink = nullptr;
        // If the fit is 200 x 150, a 200 x 150 decode is copied, while a 400 x 300 one is halved
        // by the filter.
        if (decoded == fit)
            sink = &copy.emplace(picture);
        else
            sink = &smooth.emplace(picture, decoded, Rect{0, 0, fit.width, fit.height});
        std::optional<ConvertedRows> converted;
        if (colours && colours->samples() == ProfileSamples::Rgb)
            sink = &converted.emplace(*sink, *colours, decoded.width);
        source.decode(*sink, settings, context);
        applyOrientation(picture, orientation);
        // Moved out only after the turn, so a failure part way never hands out a half-drawn
        // picture.
        result.picture = std::move(picture);
    } catch (const JpegError& error) {
        result.cancelled = error.kind() == JpegError::Kind::Cancelled;
    } catch (...) {
        // Damaged, or beyond the memory bound: no picture, the size as the header told it.
    }
    return result;
}

} // namespace velmora
