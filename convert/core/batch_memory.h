#pragma once
// How much memory a batch may keep in flight, and what one conversion will need of it.
// The batch engine takes both as plain values and a function (BatchLimits), so that the
// conversion's own memory bound and its estimate can take the place of these ones.

#include <cstdint>
#include <filesystem>

#include "convert/core/options.h"

namespace velmora {

// A quarter of physical memory, and no more than a 32-bit process can hope to find free.
std::uint64_t defaultBatchMemoryBudget();

// The peak memory of converting `source` with `options`, from its JPEG header alone: the file,
// libjpeg's whole-image coefficient buffer when the file has several scans (a few rows otherwise),
// and the canvas twice (the rotation's second image, or the encoded stream beside it). A file whose
// header cannot be read counts as its size: its conversion fails before it needs more.
std::uint64_t estimateConversionMemory(const std::filesystem::path& source, const ConversionOptions& options);

} // namespace velmora
