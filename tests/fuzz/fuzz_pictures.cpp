// libFuzzer target for the decoders of every format beside JPEG, chosen by content as the
// conversion and the thumbnails choose them: the header, the data floor, the decode into a small
// canvas at full size and at the largest reduction the decoder offers, and the small picture (with
// a HEIC's stored thumbnail, WebP's scaled decode), all within a memory limit a fuzzer's process
// can hold.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

#include "jpeg/jpeg_error.h"
#include "picture/nearest_draw.h"
#include "picture/picture_decoder.h"
#include "picture/picture_error.h"
#include "picture/small_picture.h"
#include "slow_by_nature.h"

namespace {

constexpr std::uint64_t kMemoryLimit = 256ull * 1024 * 1024;

void decodeInto(std::span<const std::uint8_t> file, const velmora::ExecutionContext& context)
{
    const std::unique_ptr<velmora::PictureDecoder> decoder = velmora::openPictureDecoder(file);
    if (!decoder || decoder->header().format == velmora::PictureFormat::Jpeg)
        return;
    decoder->requireData(file.size());
    decoder->setBackground({40, 80, 120});
    velmora::Raster canvas(97, 61);
    velmora::NearestDraw draw(canvas, decoder->header().size, velmora::Rect{0, 0, 97, 61});
    decoder->decode(draw, {}, context);
}

// At the largest reduction the decoder offers, as the smooth mode asks for a picture made smaller.
void decodeReduced(std::span<const std::uint8_t> file, const velmora::ExecutionContext& context)
{
    const std::unique_ptr<velmora::PictureDecoder> decoder = velmora::openPictureDecoder(file);
    if (!decoder || decoder->header().format == velmora::PictureFormat::Jpeg || decoder->reductions().size() < 2)
        return;
    decoder->requireData(file.size());
    velmora::PictureDecodeSettings settings;
    settings.reduction = decoder->reductions().back();
    settings.exact = false;
    const velmora::ImageSize size = decoder->header().size;
    const velmora::ImageSize reduced{velmora::reducedSide(size.width, settings.reduction),
                                     velmora::reducedSide(size.height, settings.reduction)};
    velmora::Raster canvas(53, 31);
    velmora::NearestDraw draw(canvas, reduced, velmora::Rect{0, 0, 53, 31});
    decoder->decode(draw, settings, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (fuzzing::isLargeArithmeticJpeg(data, size))
        return 0;
    const std::span<const std::uint8_t> file(data, size);
    velmora::ExecutionContext context;
    context.memoryLimit = kMemoryLimit;
    for (const auto decode : {decodeInto, decodeReduced}) {
        try {
            decode(file, context);
        } catch (const velmora::PictureDamaged&) {
        } catch (const velmora::JpegError&) {
        } catch (const std::bad_alloc&) {
        }
    }
    try {
        const std::unique_ptr<velmora::PictureDecoder> decoder = velmora::openPictureDecoder(file);
        if (decoder && decoder->header().format != velmora::PictureFormat::Jpeg)
            velmora::drawSmallPicture(*decoder, {64, 64}, context, true);
    } catch (const velmora::PictureDamaged&) {
    } catch (const velmora::JpegError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
