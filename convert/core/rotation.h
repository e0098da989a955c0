#pragma once
// Turning the canvas by whole quarter turns, letting window messages run as it goes.

#include <string_view>

#include "convert/core/message_pump.h"
#include "convert/core/raster.h"

namespace velmora {

// An optional sign and decimal digits; anything else, the empty text included, counts as 0.
int parseRotation(std::string_view text);

// One quarter turn, clockwise ((x, y) goes to (height - 1 - y, x)) or anticlockwise
// ((x, y) goes to (y, width - 1 - x)); the pump runs once for every column of the canvas.
Raster quarterTurn(const Raster& canvas, bool clockwise, const MessagePump& pump);

// |angle| div 90 quarter turns in the direction of the angle's sign, each a full pass.
void rotateCanvas(Raster& canvas, int angle, const MessagePump& pump);

} // namespace velmora
