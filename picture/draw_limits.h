#pragma once
// The limits both draws check before they map a source onto the canvas.

#include <cstdint>
#include <limits>

#include "picture/image_size.h"
#include "picture/picture_error.h"

namespace velmora {

// The largest side a JPEG header can state.
inline constexpr std::int64_t kMaxSourceSide = 65535;

// A source side of 16 bits and 32-bit rectangle coordinates keep the draws' arithmetic inside
// int64; anything larger is more than a conversion may take.
inline void requireDrawable(ImageSize source, const Rect& rect)
{
    if (source.width > kMaxSourceSide || source.height > kMaxSourceSide)
        throw PictureTooLarge();
    for (const std::int64_t value : {rect.left, rect.top, rect.right, rect.bottom})
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            throw PictureTooLarge();
}

} // namespace velmora
