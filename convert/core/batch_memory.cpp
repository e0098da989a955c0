#include "convert/core/batch_memory.h"

#include <exception>
#include <optional>

#include "convert/core/conversion.h"
#include "convert/core/file_io.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"

namespace velmora {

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

} // namespace velmora
