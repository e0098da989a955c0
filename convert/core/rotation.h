#pragma once
// The rotation choice as text; the turn itself is the picture layer's.

#include <string_view>

#include "picture/turn.h"

namespace velmora {

// An optional sign and decimal digits; anything else, the empty text included, counts as 0.
int parseRotation(std::string_view text);

} // namespace velmora
