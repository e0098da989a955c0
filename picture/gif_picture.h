#pragma once
// GIF through giflib: the first frame on the logical screen; its transparent colour, and the
// screen the frame does not cover, show the background colour.

#include <memory>
#include <span>

#include "picture/picture_decoder.h"

namespace velmora {

std::unique_ptr<PictureDecoder> openGifPicture(std::span<const std::uint8_t> data);

} // namespace velmora
