/*
 * Recognises a picture's format from its first bytes and opens the matching decoder. The signature
 * test and the decoder table are separate: the test names formats even when this build has no
 * decoder for them, and the table holds the ones compiled in. Opening a picture sniffs the format,
 * looks it up in the table and calls the entry's open function on the whole data.
 */
#include "picture/picture_decoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "picture/bmp_picture.h"
#include "picture/jpeg_picture.h"
#ifdef VELMORA_READS_PNG
#include "picture/png_picture.h"
#endif
#ifdef VELMORA_READS_GIF
#include "picture/gif_picture.h"
#endif
#ifdef VELMORA_READS_TIFF
#include "picture/tiff_picture.h"
#endif
#ifdef VELMORA_READS_WEBP
#include "picture/webp_picture.h"
#endif
#ifdef VELMORA_READS_HEIC
#include "picture/heic_picture.h"
#endif

namespace velmora {

namespace {

// The length is tested first, so a short file simply fails to match. It is passed explicitly
// because the TIFF signatures contain a zero byte, which would end a C string early.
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
    {PictureFormat::Bmp, openBmpPicture},
#ifdef VELMORA_READS_PNG
    {PictureFormat::Png, openPngPicture},
#endif
#ifdef VELMORA_READS_GIF
    {PictureFormat::Gif, openGifPicture},
#endif
#ifdef VELMORA_READS_TIFF
    {PictureFormat::Tiff, openTiffPicture},
#endif
#ifdef VELMORA_READS_WEBP
    {PictureFormat::WebP, openWebPPicture},
#endif
#ifdef VELMORA_READS_HEIC
    {PictureFormat::Heic, openHeicPicture},
#endif
};

// Returns null for Unknown and for a format compiled out; the callers rely on that to tell whether
// it can be read.
const DecoderEntry* decoderFor(PictureFormat format)
{
    const auto entry = std::find_if(std::begin(kDecoders), std::end(kDecoders),
                                    [format](const DecoderEntry& e) { return e.format == format; });
    return entry == std::end(kDecoders) ? nullptr : entry;
}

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
    // RIFF also holds sound and video, so the form type at byte 8 has to match too.
    if (startsWith(start, 0, "RIFF", 4) && startsWith(start, 8, "WEBP", 4))
        return PictureFormat::WebP;
    // The first four bytes are the size of the ftyp box and vary, so matching starts at byte 4.
    // The major brand follows at byte 8, and the list of compatible brands is not looked at.
    if (startsWith(start, 4, "ftyp", 4)
        && (startsWith(start, 8, "heic", 4) || startsWith(start, 8, "heix", 4) || startsWith(start, 8, "mif1", 4)
            || startsWith(start, 8, "msf1", 4) || startsWith(start, 8, "hevc", 4)))
        return PictureFormat::Heic;
    return PictureFormat::Unknown;
}

bool pictureFormatReadable(PictureFormat format)
{
    return decoderFor(format) != nullptr;
}

const char* pictureFormatName(PictureFormat format)
{
    // Without a default case, compilers can warn when a new format has no name here.
    switch (format) {
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Tiff:
        return "TIFF";
    case PictureFormat::WebP:
        return "WebP";
    case PictureFormat::Heic:
        return "HEIC";
    case PictureFormat::Unknown:
        break;
    }
    return "";
}

std::unique_ptr<PictureDecoder> openPictureDecoder(std::span<const std::uint8_t> data)
{
    // The furthest signature ends at byte 12, so 16 bytes are enough. The min is needed because
    // first() must not be asked for more than the span holds. The result is null when no decoder
    // fits, while errors from opening a recognised file pass through as exceptions.
    const DecoderEntry* entry = decoderFor(sniffPictureFormat(data.first(std::min<std::size_t>(data.size(), 16))));
    return entry ? entry->open(data) : nullptr;
}

} // namespace velmora
