#include "picture/picture_decoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "picture/jpeg_picture.h"

namespace velmora {

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, const char* signature, std::size_t length)
{
    return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, signature, length) == 0;
}

// Each format's decoder, by the format the content announces. A new format adds its line here.
struct DecoderEntry {
    PictureFormat format;
    std::unique_ptr<PictureDecoder> (*open)(std::span<const std::uint8_t> data);
};

constexpr DecoderEntry kDecoders[] = {
    {PictureFormat::Jpeg, openJpegPicture},
};

} // namespace

PictureFormat sniffPictureFormat(std::span<const std::uint8_t> start)
{
    if (startsWith(start, 0, "\xFF\xD8\xFF", 3))
        return PictureFormat::Jpeg;
    if (startsWith(start, 0, "\x89PNG\r\n\x1A\n", 8))
        return PictureFormat::Png;
    if (startsWith(start, 0, "GIF87a", 6) || startsWith(start, 0, "GIF89a", 6))
        return PictureFormat::Gif;
    if (startsWith(start, 0, "BM", 2))
        return PictureFormat::Bmp;
    if (startsWith(start, 0, "II*\0", 4) || startsWith(start, 0, "MM\0*", 4))
        return PictureFormat::Tiff;
    if (startsWith(start, 0, "RIFF", 4) && startsWith(start, 8, "WEBP", 4))
        return PictureFormat::WebP;
    if (startsWith(start, 4, "ftyp", 4)
        && (startsWith(start, 8, "heic", 4) || startsWith(start, 8, "heix", 4) || startsWith(start, 8, "mif1", 4)
            || startsWith(start, 8, "msf1", 4) || startsWith(start, 8, "hevc", 4)))
        return PictureFormat::Heic;
    return PictureFormat::Unknown;
}

std::unique_ptr<PictureDecoder> openPictureDecoder(std::span<const std::uint8_t> data)
{
    const PictureFormat format = sniffPictureFormat(data.first(std::min<std::size_t>(data.size(), 16)));
    const auto entry = std::find_if(std::begin(kDecoders), std::end(kDecoders),
                                    [format](const DecoderEntry& e) { return e.format == format; });
    return entry == std::end(kDecoders) ? nullptr : entry->open(data);
}

} // namespace velmora
