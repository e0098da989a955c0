#include "convert/core/quality_search.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "convert/core/options.h"

namespace velmora {

namespace {

constexpr int kLowest = kQualityRange.low;
// A photograph's stream is about proportional to the quantisation scale to this power.
constexpr double kSizeExponent = 0.6;
// Guesses from the sizes converge in two or three encodes on photographs; a picture the model
// fits badly is bisected after this many.
constexpr int kModelGuesses = 3;

// libjpeg's scaling of the standard tables, in per cent (jpeg_quality_scaling), kept above 0.
double quantisationScale(double quality)
{
    const double scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    return std::max(scale, 1.0);
}

double qualityOfScale(double scale)
{
    return scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
}

struct Known {
    int quality;
    std::uint64_t size;
};

// Where the limit falls on the line through two known sizes in log size against log scale, or
// from one size along the usual slope.
double modelQuality(const Known& over, const Known* fits, std::uint64_t limitBytes)
{
    const double overX = std::log(quantisationScale(over.quality));
    const double overY = std::log(double(over.size));
    const double targetY = std::log(double(std::max<std::uint64_t>(limitBytes, 1)));
    double slope = -kSizeExponent;
    if (fits && fits->size > 0 && fits->size < over.size) {
        const double fitsX = std::log(quantisationScale(fits->quality));
        slope = (std::log(double(fits->size)) - overY) / (fitsX - overX);
    }
    return qualityOfScale(std::exp(overX + (targetY - overY) / slope));
}

} // namespace

EncodedJpeg encodeWithinLimit(int chosen, std::uint64_t limitBytes, const QualityEncoder& encode)
{
    EncodedJpeg first = encode(chosen, 0);
    if (first.size <= limitBytes || chosen <= kLowest)
        return first;
    Known over{chosen, first.size};
    first = {};
    Known fits{kLowest - 1, 0};
    EncodedJpeg best;
    EncodedJpeg lowest;
    for (int guesses = 0; over.quality - fits.quality > 1; ++guesses) {
        int quality = (over.quality + fits.quality) / 2;
        if (guesses < kModelGuesses) {
            const double modelled = modelQuality(over, fits.quality >= kLowest ? &fits : nullptr, limitBytes);
            if (std::isfinite(modelled))
                quality = int(std::floor(std::clamp(modelled, double(fits.quality + 1), double(over.quality - 1))));
        }
        EncodedJpeg attempt = encode(quality, best.size);
        if (attempt.size <= limitBytes) {
            fits = {quality, attempt.size};
            best = std::move(attempt);
            releaseSpareCapacity(best);
        } else {
            over = {quality, attempt.size};
            if (quality == kLowest)
                lowest = std::move(attempt);
        }
    }
    return fits.quality >= kLowest ? std::move(best) : std::move(lowest);
}

} // namespace velmora
