/*
 * Works out the size of a picture fitted into a box, and the size it has once its orientation is
 * applied.
 */
#include "picture/image_size.h"

#include <algorithm>

namespace velmora {

ImageSize fitInside(ImageSize fullSize, ImageSize box)
{
    if (fullSize.empty() || box.empty())
        return {0, 0};
    if (fullSize.width <= box.width && fullSize.height <= box.height)
        return fullSize;
    // The tighter side decides: 4000 x 3000 in 160 x 160 scales by 0.04 to 160 x 120. The clamp
    // keeps thin pictures visible: 10000 x 10 in 100 x 100 would round to height 0 and gets 1.
    const double scale = std::min(double(box.width) / double(fullSize.width), double(box.height) / double(fullSize.height));
    // Rounded half up, as the list has always sized its thumbnails.
    return {std::clamp<std::int64_t>(std::int64_t(double(fullSize.width) * scale + 0.5), 1, box.width),
            std::clamp<std::int64_t>(std::int64_t(double(fullSize.height) * scale + 0.5), 1, box.height)};
}

bool orientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

ImageSize orientedSize(ImageSize stored, int orientation)
{
    return orientationSwapsSides(orientation) ? ImageSize{stored.height, stored.width} : stored;
}

} // namespace velmora
