#pragma once
// PNG through libpng: every colour type and depth (palettes, grey, 16 bits, interlacing,
// transparency), read as 8-bit RGBA and laid on the background colour.

#include <memory>
#include <span>

#include "picture/picture_decoder.h"

namespace velmora {

std::unique_ptr<PictureDecoder> openPngPicture(std::span<const std::uint8_t> data);

} // namespace velmora
