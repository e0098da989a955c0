#pragma once
// The limits both draws check before they map a source onto the canvas.

#include <cstdint>
#include <limits>

#include "convert/core/errors.h"

namespace velmora {

// The largest side a JPEG header can state.
inline constexpr std::int64_t kMaxSourceSide = 65535;

inline void requireInt32(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw ConversionError(errors::kOutOfResources);
}

inline void requireSourceSide(std::int64_t value)
{
    if (value > kMaxSourceSide)
        throw ConversionError(errors::kOutOfResources);
}

} // namespace velmora
