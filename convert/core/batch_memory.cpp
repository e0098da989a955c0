#include "convert/core/batch_memory.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "convert/core/conversion.h"
#include "convert/core/errors.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"

namespace velmora {

namespace {

// The headers up to the first scan lie within the file's start, metadata (EXIF, a colour profile)
// included; a file whose first scan starts later is judged by its size alone.
constexpr std::size_t kHeaderWindowBytes = std::size_t(1) << 20;

std::vector<std::uint8_t> readStart(const std::filesystem::path& source, std::uint64_t fileBytes)
{
    std::vector<std::uint8_t> start(std::size_t(std::min<std::uint64_t>(fileBytes, kHeaderWindowBytes)));
    std::ifstream in(source, std::ios::binary);
    in.read(reinterpret_cast<char*>(start.data()), std::streamsize(start.size()));
    start.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return start;
}

} // namespace

std::uint64_t conversionMemoryOfFile(const std::filesystem::path& source, const ConversionOptions& options)
{
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(source, error);
    const std::uint64_t fileBytes = error ? 0 : std::uint64_t(fileSize);
    const std::vector<std::uint8_t> start = readStart(source, fileBytes);
    if (start.empty())
        return fileBytes;
    try {
        return estimateConversionMemory(readJpegHeader(start), fileBytes, options);
    } catch (const std::exception&) {
        return fileBytes;
    }
}

} // namespace velmora
