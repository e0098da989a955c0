#pragma once
// What one conversion of a file will need in memory, judged before the file is read: the batch
// engine keeps the conversions in flight within conversionMemoryBound() by it.

#include <cstdint>
#include <filesystem>

#include <optional>

#include "convert/core/options.h"
#include "picture/image_size.h"

namespace velmora {

// estimateConversionMemory of the file's frame header, found by stepping over the segments before
// it (metadata of any size), reading only their markers and lengths, and of the orientation of
// its first EXIF segment, which with autoOrient decides whether the picture is decoded whole. A file whose frame header
// cannot be found counts as the whole bound, so it runs alone; one that cannot be opened, or is
// no regular file, counts as nothing, since its conversion is refused before it allocates. The
// file is opened without waiting: a FIFO named like a photograph never blocks the batch.
std::uint64_t conversionMemoryOfFile(const std::filesystem::path& source, const ConversionOptions& options);

// The pixel size the file's output will have, read from its header the same way; nothing when
// the header cannot be read or the size cannot be worked out (the conversion then fails).
std::optional<ImageSize> outputSizeOfFile(const std::filesystem::path& source, const ConversionOptions& options);

} // namespace velmora
