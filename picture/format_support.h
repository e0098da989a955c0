#pragma once
// What every format's decoder shares: rows with alpha laid on a background colour, the decoder's
// own memory held within the context's limit, and the failures told in one way.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jpeg/jpeg_error.h"
#include "picture/execution.h"
#include "picture/picture_error.h"
#include "picture/raster.h"

namespace velmora {

// rgba (4 bytes a pixel) laid over background into rgb (3 bytes a pixel), each channel rounded
// as (c * a + b * (255 - a)) / 255.
void flattenRow(const std::uint8_t* rgba, std::uint8_t* rgb, int width, Rgb background);

// Throws an out-of-resources JpegError when the decoder's own bytes pass the context's limit, and
// a cancelled one once the context is cancelled.
void requireDecodeFits(std::uint64_t bytes, const ExecutionContext& context);
void stopIfCancelled(const ExecutionContext& context);

// The orientation of an EXIF block as PNG's eXIf and WebP's EXIF chunk hold it: the TIFF header
// first, or "Exif\0\0" before it as some writers leave it.
int orientationOfExifBlock(std::span<const std::uint8_t> exif);

} // namespace velmora
