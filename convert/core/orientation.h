#pragma once
// Turning a decoded picture the way its EXIF orientation says it is meant to be seen.

#include "convert/core/geometry.h"
#include "convert/core/raster.h"

namespace velmora {

// Orientations 5 to 8 show the stored picture with its width and height exchanged.
bool orientationSwapsSides(int orientation);

// The size of the picture as it is meant to be seen.
ImageSize orientedSize(ImageSize stored, int orientation);

// Applies the orientation's transform (1 leaves the picture as it is; 2 to 4 mirror or turn it
// in place; 5 to 8 need a second raster of the same size, which then replaces the first).
// Values outside 1 to 8 count as 1.
void applyOrientation(Raster& picture, int orientation);

} // namespace velmora
