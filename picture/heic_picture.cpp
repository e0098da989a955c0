/*
 * Opens a HEIC file from memory and hands its picture to a row sink as RGB rows. Opening parses
 * the container, takes the primary image's handle, and reads its size and colour profile without
 * decoding any pixels. A call to reduceTo may then choose a stored thumbnail, and from there on
 * decodeBytes and decode work on that thumbnail instead of the primary image. Failures of the
 * library calls that open or decode the picture become exceptions, while a failed profile or
 * thumbnail lookup only means doing without it. The handles and the context are owned by smart
 * pointers, so an exception releases them.
 */
#include "picture/heic_picture.h"

#include <libheif/heif.h>

#include <memory>
#include <vector>

#include "jpeg/memory_bound.h"
#include "picture/colour_profile.h"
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

// Turns a library error into an exception. Running out of memory stays apart from damage, so a
// caller can tell a file that is too big for now from a broken one.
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

// The primary image's colours: an ICC profile as stored, or one made from the nclx box's primaries
// where they are not sRGB's and its tone curve is sRGB's or BT.709's (which displays show with
// sRGB's). HDR curves are left alone. A stored thumbnail is taken to share them.
std::vector<std::uint8_t> colourProfileOf(const heif_image_handle* handle)
{
    // Both ICC kinds are returned as raw bytes. An empty result means that no profile applies, and
    // a profile that cannot be read ends the same way rather than failing the picture.
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
        if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
            return {};
        return profile;
    }
    if (type != heif_color_profile_type_nclx)
        return {};
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        return {};
    // The library allocated this structure, so it is freed on every return below, and also if
    // building the profile throws.
    const std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> owned(
        nclx, heif_nclx_color_profile_free);
    // Unspecified primaries count as sRGB's, so a file that states nothing gets no made-up
    // profile.
    const bool srgbPrimaries = nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5
        || nclx->color_primaries == heif_color_primaries_unspecified;
    const auto curve = nclx->transfer_characteristics;
    const bool srgbCurve = curve == heif_transfer_characteristic_IEC_61966_2_1
        || curve == heif_transfer_characteristic_unspecified || curve == heif_transfer_characteristic_ITU_R_BT_709_5
        || curve == heif_transfer_characteristic_ITU_R_BT_601_6
        || curve == heif_transfer_characteristic_ITU_R_BT_2020_2_10bit
        || curve == heif_transfer_characteristic_ITU_R_BT_2020_2_12bit;
    // Wide-gamut primaries with the sRGB curve go on to get a profile made. The same primaries
    // with a PQ or HLG curve return empty here, since an sRGB curve would misstate them.
    if (srgbPrimaries || !srgbCurve)
        return {};
    return makeRgbProfile({nclx->color_primary_white_x, nclx->color_primary_white_y, nclx->color_primary_red_x,
                           nclx->color_primary_red_y, nclx->color_primary_green_x, nclx->color_primary_green_y,
                           nclx->color_primary_blue_x, nclx->color_primary_blue_y});
}

class HeicPicture final : public PictureDecoder {
public:
    explicit HeicPicture(std::span<const std::uint8_t> data)
    {
        // A static local is initialised once even when several threads open their first picture
        // together, so the library is set up before any context exists.
        static const bool initialised = [] {
            heif_init(nullptr);
            return true;
        }();
        (void)initialised;
        context_.reset(heif_context_alloc());
        if (!context_)
            throw std::bad_alloc();
        // The context keeps pointing into data instead of copying it, so the caller's bytes must
        // stay alive and unchanged as long as this object.
        check(heif_context_read_from_memory_without_copy(context_.get(), data.data(), data.size(), nullptr));
        heif_image_handle* primary = nullptr;
        check(heif_context_get_primary_image_handle(context_.get(), &primary));
        primary_.reset(primary);
        header_.format = PictureFormat::Heic;
        header_.size = sizeOf(primary);
        // Later size arithmetic and row buffers rely on both sides being positive.
        if (header_.size.empty())
            throw PictureDamaged(kName, "No picture size");
        profile_ = colourProfileOf(primary);
    }

    std::span<const std::uint8_t> colourProfile() const override { return profile_; }

    const PictureHeader& header() const override { return header_; }
    std::span<const int> reductions() const override { return kNoReduction; }

    std::uint64_t decodeBytes() const override
    {
        // The estimate follows the image that decode will use, so calling reduceTo first lowers
        // it. A 4000 x 3000 primary needs 144,000,000 bytes plus 4,194,304 for the library; a 320
        // x 240 thumbnail needs 921,600 plus the same.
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
        // Each thumbnail is measured against the best so far, starting from the primary image.
        // With thumbnails of 512 x 384 and 320 x 240, a cover of 256 x 192 ends on 320 x 240,
        // while 400 x 300 ends on 512 x 384 because the smaller one no longer covers it.
        for (const heif_item_id id : ids) {
            heif_image_handle* thumbnail = nullptr;
            if (heif_image_handle_get_thumbnail(primary_.get(), id, &thumbnail).code != heif_error_Ok)
                continue;
            // Owning the handle at once releases a thumbnail that is not chosen at the end of its
            // turn. Moving it into chosen_ releases the earlier choice.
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
        // The memory limit is tested before the library allocates anything for the pixels.
        requireDecodeFits(decodeBytes(), context);
        const heif_image_handle* handle = chosen_ ? chosen_.get() : primary_.get();
        const ImageSize size = sizeOf(handle);
        heif_decoding_options* options = heif_decoding_options_alloc();
        if (!options)
            throw std::bad_alloc();
        // The output asked for below has 8 bits per channel, so deeper pictures must be brought
        // down to that.
        options->convert_hdr_to_8bit = 1;
        heif_image* decoded = nullptr;
        const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options);
        // The options are freed and the image is owned before the error is checked, so a throw
        // from check leaks neither.
        heif_decoding_options_free(options);
        Image image(decoded);
        check(error);
        // The library call above is not handed the cancel flag, so a cancel made during it takes
        // effect here, before any row is drawn.
        stopIfCancelled(context);
        int stride = 0;
        const std::uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        // The loop below trusts the handle's width and height when it reads the plane, so a
        // decoded image of another size would make it read outside the pixels.
        if (!pixels || heif_image_get_width(decoded, heif_channel_interleaved) != size.width
            || heif_image_get_height(decoded, heif_channel_interleaved) != size.height)
            throw PictureDamaged(kName, "Decoded picture of the wrong size");
        const int width = int(size.width), height = int(size.height);
        std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y)
            if (sink.needsRow(y)) {
                // Rows are stepped by the stride, which may exceed width * 4 because of padding.
                // The single row buffer is reused, so its contents are valid only during drawRow.
                flattenRow(pixels + std::size_t(y) * std::size_t(stride), rgb.data(), width, background());
                sink.drawRow(y, rgb.data());
            }
    }

private:
    static constexpr int kNoReduction[] = {1};
    // Members are destroyed in reverse order, so both handles are released before the context they
    // came from.
    Context context_;
    Handle primary_;
    Handle chosen_;
    PictureHeader header_;
    std::vector<std::uint8_t> profile_;
};

} // namespace

std::unique_ptr<PictureDecoder> openHeicPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<HeicPicture>(data);
}

} // namespace velmora
