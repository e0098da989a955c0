#pragma once
// The one place a picture is turned: the eight EXIF orientations and whole quarter turns
// (the "旋轉" choice) share one copy that exchanges a picture's sides.

#include "picture/execution.h"
#include "picture/image_size.h"
#include "picture/raster.h"

namespace velmora {

// Applies the orientation's transform (1 leaves the picture as it is; 2 to 4 mirror or turn it
// in place; 5 to 8 need a second raster of the same size, which then replaces the first).
// Values outside 1 to 8 count as 1.
void applyOrientation(Raster& picture, int orientation);

// One quarter turn, clockwise ((x, y) goes to (height - 1 - y, x)) or anticlockwise
// ((x, y) goes to (y, width - 1 - x)); the pump runs once for every column of the canvas.
Raster quarterTurn(const Raster& canvas, bool clockwise, const MessagePump& pump);

// |angle| div 90 quarter turns in the direction of the angle's sign, each a full pass.
void rotateCanvas(Raster& canvas, int angle, const MessagePump& pump);

} // namespace velmora
