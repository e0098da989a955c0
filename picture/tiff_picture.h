#pragma once
// TIFF through libtiff: the first page, as far as its RGBA reader reads (every photometric
// interpretation, depth and compression libtiff decodes; its own Orientation tag applied for the
// flips, as libtiff does).

#include <memory>
#include <span>

#include "picture/picture_decoder.h"

namespace velmora {

std::unique_ptr<PictureDecoder> openTiffPicture(std::span<const std::uint8_t> data);

} // namespace velmora
