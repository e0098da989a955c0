/*
 * Decodes a WebP from memory through libwebp and hands it on as rows of opaque RGB. The
 * constructor reads the size, orientation and colour profile without decoding pixels. A caller may
 * then choose a smaller size with reduceTo, which has to come before decode. A still picture is
 * decoded, scaled if asked, into one buffer, while an animation yields just its first frame at
 * full size; both end in handOut, which flattens the rows over the background. The data is only
 * referred to, so it must outlive the decoder.
 */
#include "picture/webp_picture.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "jpeg/memory_bound.h"
#include "picture/format_support.h"

namespace velmora {

namespace {

constexpr const char* kName = "WebP";
// The decoded picture at 4 bytes a pixel, and as much again for libwebp's own: a lossless
// picture is decoded whole as 32-bit pixels before it is handed out.
constexpr std::uint64_t kStillBytesPerPixel = 8;
// An animation's canvas is kept twice (this frame and the last) beside the frame being decoded.
constexpr std::uint64_t kAnimationBytesPerPixel = 12;
constexpr std::uint64_t kLibraryBytes = 256 * 1024;

// Falls back to 1, the picture as it is stored, when the container can't be parsed or has no EXIF
// chunk. The chunk is looked up only if the header's flags announce it.
int exifOrientationOf(std::span<const std::uint8_t> data)
{
    const WebPData whole{data.data(), data.size()};
    WebPDemuxState state{};
    WebPDemuxer* demux = WebPDemuxPartial(&whole, &state);
    if (!demux)
        return 1;
    int orientation = 1;
    WebPChunkIterator chunk{};
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) && WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // The chunk's bytes are read while the iterator still holds them; the iterator is released
        // before its demuxer is deleted.
        orientation = orientationOfExifBlock({chunk.chunk.bytes, chunk.chunk.size});
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return orientation;
}

// Returns a copy, so the profile doesn't depend on the demuxer. An empty result stands both for no
// profile and for a container that can't be parsed.
std::vector<std::uint8_t> iccProfileOf(std::span<const std::uint8_t> data)
{
    const WebPData whole{data.data(), data.size()};
    WebPDemuxState state{};
    WebPDemuxer* demux = WebPDemuxPartial(&whole, &state);
    if (!demux)
        return {};
    std::vector<std::uint8_t> profile;
    WebPChunkIterator chunk{};
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return profile;
}

// Called only with a status other than VP8_STATUS_OK; the default covers the codes not listed.
std::string statusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "Out of memory";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "Bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "Unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "Not enough data";
    default:
        return "Invalid parameter";
    }
}

class WebPPicture final : public PictureDecoder {
public:
    explicit WebPPicture(std::span<const std::uint8_t> data)
        : data_(data)
    {
        const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features_);
        if (status != VP8_STATUS_OK)
            throw PictureDamaged(kName, statusText(status));
        header_.format = PictureFormat::WebP;
        header_.size = {features_.width, features_.height};
        header_.orientation = exifOrientationOf(data);
        // Full size also means that reduceTo has chosen nothing, which decode relies on.
        decodedSize_ = header_.size;
        profile_ = iccProfileOf(data);
    }

    std::span<const std::uint8_t> colourProfile() const override { return profile_; }

    const PictureHeader& header() const override { return header_; }
    // A still picture is scaled by libwebp while it decodes, so the smooth mode need not decode
    // the whole picture to shrink it; an animation's frames are decoded at their size.
    std::span<const int> reductions() const override
    {
        return features_.has_animation ? std::span<const int>(kNoReduction) : std::span<const int>(kDecodeReductions);
    }

    std::uint64_t decodeBytes() const override
    {
        // Counts the source's size even after reduceTo has picked a smaller one. A 1000 x 500
        // still picture comes to 4,000,000 + 262,144 bytes, an animation of that size to
        // 6,262,144.
        const std::uint64_t pixels = multiplyBytes(std::uint64_t(header_.size.width), std::uint64_t(header_.size.height));
        return addBytes(multiplyBytes(pixels, features_.has_animation ? kAnimationBytesPerPixel : kStillBytesPerPixel),
                        kLibraryBytes);
    }

    // libwebp scales a still picture to any size while it decodes, row by row, averaging the
    // pixels each output pixel covers in integers: a small picture never holds the large one.
    bool scalesFreely() const override { return !features_.has_animation; }

    // Clamps each side by itself, so nothing is enlarged: a cover of 300 x 900 for an 800 x 600
    // picture gives 300 x 600. For an animation or an empty cover the size stays as it was.
    ImageSize reduceTo(ImageSize cover) override
    {
        if (scalesFreely() && !cover.empty())
            decodedSize_ = {std::min(cover.width, header_.size.width), std::min(cover.height, header_.size.height)};
        return decodedSize_;
    }

    void decode(PictureRowSink& sink, const PictureDecodeSettings& settings, const ExecutionContext& context) override
    {
        requireDecodeFits(decodeBytes(), context);
        if (features_.has_animation) {
            decodeFirstFrame(sink);
        } else {
            const int reduction = settings.reduction;
            // A size chosen through reduceTo wins; settings.reduction counts only while the full
            // size still stands, so the two are not combined.
            const bool reduced = decodedSize_ == header_.size && reduction > 1;
            decodeStill(sink, reduced ? ImageSize{reducedSide(header_.size.width, reduction),
                                                  reducedSide(header_.size.height, reduction)}
                                      : decodedSize_);
        }
        stopIfCancelled(context);
    }

private:
    // The row buffer is reused, so the sink must be done with it when drawRow returns. Rows the
    // sink doesn't need are not flattened.
    void handOut(JpegRowSink& sink, const std::uint8_t* rgba, std::size_t stride, int width, int height)
    {
        std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y)
            if (sink.needsRow(y)) {
                flattenRow(rgba + std::size_t(y) * stride, rgb.data(), width, background());
                sink.drawRow(y, rgb.data());
            }
    }

    void decodeStill(JpegRowSink& sink, ImageSize size)
    {
        WebPDecoderConfig config;
        // Besides checking the library's version, this clears the options, so scaling stays off
        // unless it is set below.
        if (!WebPInitDecoderConfig(&config))
            throw PictureDamaged(kName, "Invalid parameter");
        const int width = int(size.width), height = int(size.height);
        if (size != header_.size) {
            config.options.use_scaling = 1;
            config.options.scaled_width = width;
            config.options.scaled_height = height;
        }
        const std::size_t stride = std::size_t(width) * 4;
        LargeBuffer pixels = allocateLargeBuffer(stride * std::size_t(height));
        // MODE_RGBA leaves the colours unmultiplied by alpha, so the blending is left to handOut.
        config.output.colorspace = MODE_RGBA;
        // libwebp writes straight into pixels and doesn't own it; the stride and size tell it the
        // buffer's bounds.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels.get();
        config.output.u.RGBA.stride = int(stride);
        config.output.u.RGBA.size = stride * std::size_t(height);
        const VP8StatusCode status = WebPDecode(data_.data(), data_.size(), &config);
        // Done before the status checks so that the throwing paths release libwebp's side too. The
        // external pixels are untouched and stay valid for handOut.
        WebPFreeDecBuffer(&config.output);
        // Kept apart from damage, because running out of memory says nothing about the file.
        if (status == VP8_STATUS_OUT_OF_MEMORY)
            throw std::bad_alloc();
        if (status != VP8_STATUS_OK)
            throw PictureDamaged(kName, statusText(status));
        handOut(sink, pixels.get(), stride, width, height);
    }

    void decodeFirstFrame(JpegRowSink& sink)
    {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            throw PictureDamaged(kName, "Invalid parameter");
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        const WebPData whole{data_.data(), data_.size()};
        // The deleter frees the decoder on the throwing paths as well.
        const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&whole, &options),
                                                                                  WebPAnimDecoderDelete);
        if (!decoder)
            throw PictureDamaged(kName, "Bitstream error");
        // Points into the decoder's own canvas, so the rows must be handed out before the decoder
        // goes.
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        WebPAnimInfo info{};
        // The first call to WebPAnimDecoderGetNext composes the first frame onto the full canvas.
        // The canvas must match the header's size, because the memory estimate and the caller's
        // view of the picture rest on that size.
        if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)
            || std::int64_t(info.canvas_width) != header_.size.width || std::int64_t(info.canvas_height) != header_.size.height)
            throw PictureDamaged(kName, "Bitstream error");
        handOut(sink, canvas, std::size_t(info.canvas_width) * 4, int(info.canvas_width), int(info.canvas_height));
    }

    static constexpr int kNoReduction[] = {1};
    std::span<const std::uint8_t> data_;
    WebPBitstreamFeatures features_{};
    PictureHeader header_;
    // The size a still picture is decoded to, unless settings.reduction applies.
    ImageSize decodedSize_;
    std::vector<std::uint8_t> profile_;
};

} // namespace

std::unique_ptr<PictureDecoder> openWebPPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<WebPPicture>(data);
}

} // namespace velmora
