#pragma once
// What one conversion of a file will need in memory, judged before the file is read: the batch
// engine keeps the conversions in flight within conversionMemoryBound() by it.

#include <cstdint>
#include <filesystem>

#include "convert/core/options.h"

namespace velmora {

// estimateConversionMemory of the file's JPEG header, read from the start of the file alone.
// A file whose header cannot be read there counts as its size: its conversion then fails, or
// keeps within the conversion memory bound by itself.
std::uint64_t conversionMemoryOfFile(const std::filesystem::path& source, const ConversionOptions& options);

} // namespace velmora
