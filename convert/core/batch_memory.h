#pragma once
// What one conversion of a file will need in memory, judged before the file is read: the batch
// engine keeps the conversions in flight within conversionMemoryBound() by it.

#include <cstdint>
#include <filesystem>

#include "convert/core/options.h"

namespace velmora {

// estimateConversionMemory of the file's JPEG header, read by walking the file's markers up to its
// first scan, without reading the rest of the file. A file whose header cannot be read counts as
// its size: its conversion fails before it needs more.
std::uint64_t conversionMemoryOfFile(const std::filesystem::path& source, const ConversionOptions& options);

} // namespace velmora
