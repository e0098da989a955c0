#pragma once
// HEIC and other HEIF files through libheif (HEVC by libde265): the primary image, turned and
// mirrored as the file itself declares, which libheif does while it decodes; an EXIF orientation
// inside is therefore never applied again. A stored thumbnail serves small pictures.

#include <memory>
#include <span>

#include "picture/picture_decoder.h"

namespace velmora {

std::unique_ptr<PictureDecoder> openHeicPicture(std::span<const std::uint8_t> data);

} // namespace velmora
