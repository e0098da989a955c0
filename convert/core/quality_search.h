#pragma once
// The size limit: the highest JPEG quality not above the chosen one whose stream fits.

#include <cstdint>
#include <functional>

#include "jpeg/jpeg_encode.h"

namespace velmora {

// Encodes the picture at a quality; `held` is the bytes of the stream the search keeps meanwhile.
using QualityEncoder = std::function<EncodedJpeg(int quality, std::uint64_t held)>;

// The stream at the highest quality from kQualityRange.low up to `chosen` that is at most
// limitBytes long, or, when even the lowest is longer, the stream at the lowest (chosen itself
// when it is lower still). A stream that fits at `chosen` is the first encode's, unchanged. The
// sizes found so far steer the next guess, since a photograph's stream shrinks about as a power
// of libjpeg's quantisation scale; the answer is only taken once the next quality up is known
// not to fit, so it is the same as a search through every quality would find, provided the size
// never grows as the quality falls.
EncodedJpeg encodeWithinLimit(int chosen, std::uint64_t limitBytes, const QualityEncoder& encode);

} // namespace velmora
