#include "picture/heic_picture.h"

#include <libheif/heif.h>

#include <vector>

#include "jpeg/memory_bound.h"
#include "picture/format_support.h"

namespace velmora {

namespace {

constexpr const char* kName = "HEIC";
// The decoded RGBA picture, the HEVC decoder's own 4:2:0 planes and reference picture, and the
// colour conversion's planes between them.
constexpr std::uint64_t kBytesPerPixel = 12;
constexpr std::uint64_t kLibraryBytes = 4 * 1024 * 1024;

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

void check(const heif_error& error)
{
    if (error.code == heif_error_Ok)
        return;
    if (error.code == heif_error_Memory_allocation_error)
        throw std::bad_alloc();
    throw PictureDamaged(kName, error.message ? error.message : "Damaged file");
}

ImageSize sizeOf(const heif_image_handle* handle)
{
    return {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)};
}

class HeicPicture final : public PictureDecoder {
public:
    explicit HeicPicture(std::span<const std::uint8_t> data)
    {
        static const bool initialised = [] {
            heif_init(nullptr);
            return true;
        }();
        (void)initialised;
        context_.reset(heif_context_alloc());
        if (!context_)
            throw std::bad_alloc();
        check(heif_context_read_from_memory_without_copy(context_.get(), data.data(), data.size(), nullptr));
        heif_image_handle* primary = nullptr;
        check(heif_context_get_primary_image_handle(context_.get(), &primary));
        primary_.reset(primary);
        header_.format = PictureFormat::Heic;
        header_.size = sizeOf(primary);
        if (header_.size.empty())
            throw PictureDamaged(kName, "No picture size");
    }

    const PictureHeader& header() const override { return header_; }
    std::span<const int> reductions() const override { return kNoReduction; }

    std::uint64_t decodeBytes() const override
    {
        const ImageSize size = chosen_ ? sizeOf(chosen_.get()) : header_.size;
        return addBytes(multiplyBytes(multiplyBytes(std::uint64_t(size.width), std::uint64_t(size.height)), kBytesPerPixel),
                        kLibraryBytes);
    }

    // The smallest stored thumbnail that still covers the small picture: decoding the primary
    // image of a photograph costs close to a second.
    ImageSize reduceTo(ImageSize cover) override
    {
        const int count = heif_image_handle_get_number_of_thumbnails(primary_.get());
        if (count <= 0 || cover.empty())
            return header_.size;
        std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
        heif_image_handle_get_list_of_thumbnail_IDs(primary_.get(), ids.data(), count);
        for (const heif_item_id id : ids) {
            heif_image_handle* thumbnail = nullptr;
            if (heif_image_handle_get_thumbnail(primary_.get(), id, &thumbnail).code != heif_error_Ok)
                continue;
            Handle held(thumbnail);
            const ImageSize size = sizeOf(thumbnail);
            const ImageSize best = chosen_ ? sizeOf(chosen_.get()) : header_.size;
            if (size.width >= cover.width && size.height >= cover.height && size.width < best.width)
                chosen_ = std::move(held);
        }
        return chosen_ ? sizeOf(chosen_.get()) : header_.size;
    }

    void decode(PictureRowSink& sink, const PictureDecodeSettings&, const ExecutionContext& context) override
    {
        requireDecodeFits(decodeBytes(), context);
        const heif_image_handle* handle = chosen_ ? chosen_.get() : primary_.get();
        const ImageSize size = sizeOf(handle);
        heif_decoding_options* options = heif_decoding_options_alloc();
        if (!options)
            throw std::bad_alloc();
        options->convert_hdr_to_8bit = 1;
        heif_image* decoded = nullptr;
        const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options);
        heif_decoding_options_free(options);
        Image image(decoded);
        check(error);
        stopIfCancelled(context);
        int stride = 0;
        const std::uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        if (!pixels || heif_image_get_width(decoded, heif_channel_interleaved) != size.width
            || heif_image_get_height(decoded, heif_channel_interleaved) != size.height)
            throw PictureDamaged(kName, "Decoded picture of the wrong size");
        const int width = int(size.width), height = int(size.height);
        std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y)
            if (sink.needsRow(y)) {
                flattenRow(pixels + std::size_t(y) * std::size_t(stride), rgb.data(), width, background());
                sink.drawRow(y, rgb.data());
            }
    }

private:
    static constexpr int kNoReduction[] = {1};
    Context context_;
    Handle primary_;
    Handle chosen_;
    PictureHeader header_;
};

} // namespace

std::unique_ptr<PictureDecoder> openHeicPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<HeicPicture>(data);
}

} // namespace velmora
