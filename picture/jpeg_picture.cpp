#include "picture/jpeg_picture.h"

#include "jpeg/memory_bound.h"

namespace velmora {

JpegPicture::JpegPicture(std::span<const std::uint8_t> data)
    : data_(data)
    // An empty file has no header: it counts as 0 x 0, and its decode fails as libjpeg fails it.
    , jpeg_(data.empty() ? JpegHeader{} : readJpegHeader(data))
{
    header_.format = PictureFormat::Jpeg;
    header_.size = {jpeg_.width, jpeg_.height};
    header_.orientation = jpeg_.orientation;
    if (!data.empty())
        profile_ = readJpegIccProfile(data);
}

std::uint64_t JpegPicture::decodeBytes() const
{
    return jpegDecodeBytes(jpeg_);
}

void JpegPicture::decode(PictureRowSink& sink, const PictureDecodeSettings& settings, const ExecutionContext& context)
{
    decodeJpeg(data_, sink, context.memoryLimit, nullptr, context.cancel, settings);
}

std::unique_ptr<PictureDecoder> openJpegPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<JpegPicture>(data);
}

} // namespace velmora
