#include "convert/core/quality_search.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "convert/core/options.h"

namespace velmora {

namespace {

constexpr int kLowest = kQualityRange.low;
// A photograph's entropy-coded data is about proportional to the quantisation scale to this
// power; the headers and tables beside it (about this many bytes) do not shrink with it.
constexpr double kSizeExponent = 0.6;
constexpr double kHeaderBytes = 600;
// Guesses from the sizes converge in two or three encodes on photographs; a picture the model
// fits badly is bisected after this many.
constexpr int kModelGuesses = 4;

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

double logScale(int quality)
{
    return std::log(quantisationScale(quality));
}

double logData(double bytes)
{
    return std::log(std::max(bytes - kHeaderBytes, 1.0));
}

// Where the limit falls on the line through the last two sizes in log data against log scale,
// or, with one size known, along the usual slope.
double modelQuality(const Known& last, const Known* before, std::uint64_t limitBytes)
{
    const double lastX = logScale(last.quality);
    const double lastY = logData(double(last.size));
    double slope = -kSizeExponent;
    if (before && before->quality != last.quality) {
        const double fitted = (logData(double(before->size)) - lastY) / (logScale(before->quality) - lastX);
        if (std::isfinite(fitted) && fitted < 0)
            slope = fitted;
    }
    return qualityOfScale(std::exp(lastX + (logData(double(limitBytes)) - lastY) / slope));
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
    Known last = over;
    std::optional<Known> before;
    EncodedJpeg best;
    EncodedJpeg lowest;
    for (int guesses = 0; over.quality - fits.quality > 1; ++guesses) {
        int quality = (over.quality + fits.quality) / 2;
        if (guesses < kModelGuesses) {
            const double modelled = modelQuality(last, before ? &*before : nullptr, limitBytes);
            if (std::isfinite(modelled))
                quality = int(std::floor(std::clamp(modelled, double(fits.quality + 1), double(over.quality - 1))));
        }
        EncodedJpeg attempt = encode(quality, best.size);
        before = last;
        last = {quality, attempt.size};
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
