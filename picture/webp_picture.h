#pragma once
// WebP through libwebp: lossy, lossless, with or without alpha; of an animation, the first frame
// as it shows on the canvas (libwebpdemux). The EXIF chunk's orientation is read where present.

#include <memory>
#include <span>

#include "picture/picture_decoder.h"

namespace velmora {

std::unique_ptr<PictureDecoder> openWebPPicture(std::span<const std::uint8_t> data);

} // namespace velmora
