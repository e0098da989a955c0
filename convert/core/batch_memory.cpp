#include "convert/core/batch_memory.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "convert/core/conversion.h"
#include "convert/core/file_io.h"
#include "convert/core/geometry.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"
#include "picture/picture_decoder.h"

namespace velmora {

namespace {

// Every other format states its size within its first bytes (a HEIC's within its meta box, which
// precedes the picture data); a file whose header lies further on runs alone.
constexpr std::size_t kHeaderBytes = 256 * 1024;

// The estimate of a picture of another format than JPEG, read from its first bytes; nothing for a
// JPEG or a file of no format read here.
std::optional<std::uint64_t> otherFormatMemory(SourceFile& file, const ConversionOptions& options)
{
    std::uint8_t start[16] = {};
    const std::size_t got = file.readAt(0, start, sizeof start);
    const PictureFormat format = sniffPictureFormat({start, got});
    if (format == PictureFormat::Jpeg || !pictureFormatReadable(format))
        return std::nullopt;
    std::vector<std::uint8_t> head(std::min<std::uint64_t>(file.size(), kHeaderBytes));
    head.resize(file.readAt(0, head.data(), head.size()));
    const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(head);
    if (!decoder)
        return std::nullopt;
    return estimateConversionMemory(*decoder, file.size(), options);
}

} // namespace

std::uint64_t conversionMemoryOfFile(const std::filesystem::path& source, const ConversionOptions& options)
{
    std::optional<SourceFile> file;
    try {
        file.emplace(source);
    } catch (const std::exception&) {
        // The conversion meets the same refusal when it opens the file, before it allocates anything.
        return 0;
    }
    try {
        if (const std::optional<std::uint64_t> other = otherFormatMemory(*file, options))
            return *other;
        const std::optional<JpegHeader> header
            = findJpegFrame([&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
                  return file->readAt(offset, into, count);
              });
        if (header)
            return estimateConversionMemory(*header, file->size(), options);
    } catch (const std::exception&) {
        // A size the geometry cannot take fails in the conversion, once it runs alone.
    }
    return conversionMemoryBound();
}

std::optional<ImageSize> outputSizeOfFile(const std::filesystem::path& source, const ConversionOptions& options)
{
    try {
        SourceFile file(source);
        std::uint8_t start[16] = {};
        const std::size_t got = file.readAt(0, start, sizeof start);
        const PictureFormat format = sniffPictureFormat({start, got});
        if (format != PictureFormat::Jpeg && pictureFormatReadable(format)) {
            std::vector<std::uint8_t> head(std::min<std::uint64_t>(file.size(), kHeaderBytes));
            head.resize(file.readAt(0, head.data(), head.size()));
            const std::unique_ptr<PictureDecoder> decoder = openPictureDecoder(head);
            if (!decoder)
                return std::nullopt;
            return outputSize(decoder->header().size, decoder->header().orientation, options);
        }
        const std::optional<JpegHeader> header
            = findJpegFrame([&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
                  return file.readAt(offset, into, count);
              });
        if (header)
            return outputSize({header->width, header->height}, header->orientation, options);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace velmora
