#pragma once
// BMP by a reader of our own (no maintained BMP library is packaged on its own): the Windows
// headers (BITMAPINFOHEADER and its V4 and V5 successors) and OS/2's core header; 1, 4 and 8-bit
// palettes, 16, 24 and 32 bits uncompressed or with bit fields, alpha where the header gives it a
// mask; rows bottom-up or top-down; 8 and 4-bit palettes run-length encoded (RLE8, RLE4), where
// the pixels a file skips (by a move, an early end of line or of the picture) are transparent.

#include <memory>
#include <span>

#include "picture/picture_decoder.h"

namespace velmora {

std::unique_ptr<PictureDecoder> openBmpPicture(std::span<const std::uint8_t> data);

} // namespace velmora
