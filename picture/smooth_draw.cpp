#include "picture/smooth_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_SSE2 1
#endif

#include "picture/draw_limits.h"
#include "picture/picture_error.h"
#include "jpeg/memory_bound.h"

namespace velmora {

namespace {

// Weights are fixed-point numbers with 14 fraction bits: a weighted sum of 8-bit samples stays
// far inside 32 bits even with the filter's negative lobes.
constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;
constexpr std::int32_t kRounding = 1 << (kWeightBits - 1);
constexpr double kLobes = 3;
// A source row lies within the reach of at most this many canvas rows when drawn smaller: the
// reach spans 6 canvas rows, and its ends, rounded out to whole source rows, two more.
constexpr std::uint64_t kMaxOpenRows = 8;
// Up to this many source rows a canvas row is made of, the rows are kept whole and each canvas
// row is summed at once, in registers; beyond it each source row is added into the running sums
// of the canvas rows it is part of. Either holds at most 32 bytes a sample.
constexpr std::size_t kMaxKeptRows = 4 * kMaxOpenRows;
// The row the columns are filtered from reads a byte beyond its last pixel (see filterColumns).
constexpr std::size_t kRowPadding = 4;


double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1;
    if (x >= kLobes)
        return 0;
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

std::uint8_t clampedSample(std::int32_t sum)
{
    return std::uint8_t(std::clamp(sum >> kWeightBits, 0, 255));
}

bool smallerAlong(std::int64_t from, std::int64_t to, std::int64_t sourceExtent)
{
    const std::int64_t span = std::abs(to - from);
    return span > 0 && span < sourceExtent;
}

// The source pixels one canvas pixel takes at most along a side drawn smaller: the filter's reach
// is three canvas pixels either side of its centre, rounded out to whole source pixels.
std::uint64_t maxTaps(std::int64_t span, std::int64_t sourceExtent)
{
    if (span <= 0 || span >= sourceExtent)
        return 1;
    const double reach = 2 * kLobes * double(sourceExtent) / double(span);
    return std::min<std::uint64_t>(std::uint64_t(sourceExtent), std::uint64_t(std::ceil(reach)) + 2);
}

// The canvas pixels a picture running from `from` towards `to` covers inside the canvas.
std::uint64_t visibleCount(std::int64_t from, std::int64_t to, std::int64_t canvasExtent)
{
    const std::int64_t low = std::max<std::int64_t>(std::min(from, to), 0);
    const std::int64_t high = std::min(std::max(from, to), canvasExtent);
    return high > low ? std::uint64_t(high - low) : 0;
}

} // namespace

bool drawnSmaller(ImageSize source, const Rect& rect)
{
    return smallerAlong(rect.left, rect.right, source.width) || smallerAlong(rect.top, rect.bottom, source.height);
}

DecodeSettings smoothDecodeSettings(ImageSize source, const Rect& rect)
{
    DecodeSettings settings;
    settings.exact = false;
    const std::int64_t spanX = std::abs(rect.right - rect.left);
    const std::int64_t spanY = std::abs(rect.bottom - rect.top);
    if (spanX == 0 || spanY == 0)
        return settings;
    for (const int reduction : kDecodeReductions)
        if (reducedSide(source.width, reduction) >= 2 * spanX && reducedSide(source.height, reduction) >= 2 * spanY)
            settings.reduction = reduction;
    settings.smoothChroma = settings.reduction == 1 && (source.width < 2 * spanX || source.height < 2 * spanY);
    return settings;
}

ImageSize smoothScaledSize(ImageSize source, const Rect& rect)
{
    const auto along = [](std::int64_t from, std::int64_t to, std::int64_t extent) {
        return smallerAlong(from, to, extent) ? std::abs(to - from) : extent;
    };
    return {along(rect.left, rect.right, source.width), along(rect.top, rect.bottom, source.height)};
}

// Pixel k of the picture (0 at `from`) is centred on source position (k + 1/2) * scale, with
// scale = sourceExtent / span. Drawn smaller, its weights are the Lanczos-3 kernel stretched by
// the scale, cut to the source and brought to a sum of exactly kWeightOne, so an even area stays
// even; drawn at or above its size, it takes the source pixel under its centre, as NearestDraw does.
SmoothDraw::Axis SmoothDraw::buildAxis(std::int64_t from, std::int64_t to, std::int64_t canvasExtent,
                                       std::int64_t sourceExtent)
{
    Axis axis;
    const std::int64_t span = std::abs(to - from);
    if (span == 0 || sourceExtent <= 0)
        return axis;
    const bool mirrored = to < from;
    const std::int64_t low = std::max<std::int64_t>(std::min(from, to), 0);
    const std::int64_t high = std::min(std::max(from, to), canvasExtent);
    if (high <= low)
        return axis;
    axis.filtered = span < sourceExtent;
    const double scale = double(sourceExtent) / double(span);
    const double reach = kLobes * scale;
    std::vector<double> kernel;
    kernel.reserve(std::size_t(maxTaps(span, sourceExtent)));
    axis.windows.reserve(std::size_t(high - low));
    axis.weights.reserve(std::size_t(high - low) * std::size_t(maxTaps(span, sourceExtent)));
    // In increasing source order: a mirrored picture meets the canvas from its far end.
    for (std::int64_t step = 0; step < high - low; ++step) {
        const std::int64_t position = mirrored ? high - 1 - step : low + step;
        const std::int64_t k = mirrored ? from - 1 - position : position - from;
        Window window;
        window.target = std::int32_t(position);
        window.weights = std::uint32_t(axis.weights.size());
        if (!axis.filtered) {
            window.start = std::int32_t(((2 * k + 1) * sourceExtent) / (2 * span));
            window.end = window.start + 1;
            axis.weights.push_back(std::int16_t(kWeightOne));
            axis.windows.push_back(window);
            continue;
        }
        const double centre = (double(k) + 0.5) * scale;
        window.start = std::int32_t(std::max<double>(0, std::floor(centre - reach)));
        window.end = std::int32_t(std::min<double>(double(sourceExtent), std::ceil(centre + reach)));
        kernel.clear();
        double total = 0;
        for (std::int32_t i = window.start; i < window.end; ++i) {
            kernel.push_back(lanczos3((double(i) + 0.5 - centre) / scale));
            total += kernel.back();
        }
        std::int32_t sum = 0;
        std::size_t largest = 0;
        for (std::size_t i = 0; i < kernel.size(); ++i) {
            const auto weight = std::int32_t(std::lround(kernel[i] / total * kWeightOne));
            axis.weights.push_back(std::int16_t(weight));
            sum += weight;
            if (kernel[i] > kernel[largest])
                largest = i;
        }
        axis.weights[window.weights + largest] = std::int16_t(axis.weights[window.weights + largest] + kWeightOne - sum);
        axis.windows.push_back(window);
    }
    return axis;
}

SmoothDraw::SmoothDraw(Raster& canvas, ImageSize source, const Rect& rect)
    : canvas_(canvas)
{
    requireDrawable(source, rect);
    columns_ = buildAxis(rect.left, rect.right, canvas.width(), source.width);
    rows_ = buildAxis(rect.top, rect.bottom, canvas.height(), source.height);
    if (columns_.windows.empty() || rows_.windows.empty()) {
        rows_.windows.clear();
        return;
    }
    firstColumn_ = columns_.windows.front().start;
    lastColumn_ = columns_.windows.back().end;
    const std::size_t rowBytes = std::size_t(lastColumn_ - firstColumn_) * Raster::kBytesPerPixel;
    filteredRow_.resize(rowBytes + kRowPadding);
    if (!rows_.filtered)
        return;
    std::size_t longest = 0;
    for (const Window& window : rows_.windows)
        longest = std::max(longest, std::size_t(window.end - window.start));
    if (longest <= kMaxKeptRows) {
        keptRows_ = longest;
        kept_.resize(keptRows_ * rowBytes);
        return;
    }
    // The most canvas rows whose source rows overlap: each row opens at its first source row,
    // and the rows still open then are those whose last source row is not above it.
    std::size_t oldest = 0;
    const std::vector<Window>& windows = rows_.windows;
    for (std::size_t k = 0; k < windows.size(); ++k) {
        while (windows[oldest].end <= windows[k].start)
            ++oldest;
        openSlots_ = std::max(openSlots_, k - oldest + 1);
    }
    sums_.resize(openSlots_ * rowBytes);
}

std::uint64_t SmoothDraw::memoryBytes(ImageSize canvas, ImageSize source, const Rect& rect)
{
    const std::uint64_t columns = visibleCount(rect.left, rect.right, canvas.width);
    const std::uint64_t rows = visibleCount(rect.top, rect.bottom, canvas.height);
    const std::uint64_t windowBytes = sizeof(Window);
    const std::uint64_t columnTaps = maxTaps(std::abs(rect.right - rect.left), source.width);
    const std::uint64_t rowTaps = maxTaps(std::abs(rect.bottom - rect.top), source.height);
    // Each side's windows and weights, and while they are worked out one window's kernel.
    const std::uint64_t columnFilters = addBytes(
        multiplyBytes(columns, addBytes(windowBytes, multiplyBytes(columnTaps, 2))), multiplyBytes(columnTaps, 8));
    const std::uint64_t rowFilters = addBytes(
        multiplyBytes(rows, addBytes(windowBytes, multiplyBytes(rowTaps, 2))), multiplyBytes(rowTaps, 8));
    const std::uint64_t rowBytes = multiplyBytes(std::uint64_t(std::max<std::int64_t>(source.width, 0)), 3);
    const std::uint64_t filteredRow = addBytes(rowBytes, kRowPadding);
    const bool rowsFiltered = smallerAlong(rect.top, rect.bottom, source.height);
    const std::uint64_t sums = rowsFiltered ? multiplyBytes(kMaxOpenRows, multiplyBytes(rowBytes, 4)) : 0;
    return addBytes(addBytes(columnFilters, rowFilters), addBytes(sums, filteredRow));
}

std::uint64_t SmoothDraw::heldBytes() const
{
    return (columns_.windows.capacity() + rows_.windows.capacity()) * sizeof(Window)
        + (columns_.weights.capacity() + rows_.weights.capacity()) * sizeof(std::int16_t)
        + sums_.capacity() * sizeof(std::int32_t) + kept_.capacity() + filteredRow_.capacity();
}

bool SmoothDraw::needsRow(int sourceRow) const noexcept
{
    const std::vector<Window>& windows = rows_.windows;
    if (nextToOpen_ > nextToClose_ && sourceRow < windows[nextToOpen_ - 1].end)
        return true;
    return nextToOpen_ < windows.size() && windows[nextToOpen_].start <= sourceRow;
}

// The same integer sums with and without SSE2, so every build draws the same pixels. With SSE2,
// two taps at a time: their pixels' bytes interleaved (r0 r1 g0 g1 b0 b1 ..) meet their weights
// (w0 w1 w0 w1 ..) in one multiply-add of 16-bit pairs. The fourth byte read of a pixel belongs to
// the next one (or the row's padding) and is multiplied into a lane that is never used.
void SmoothDraw::filterColumns(std::uint8_t* out) const noexcept
{
    const std::uint8_t* rgb = filteredRow_.data();
    const std::int16_t* weights = columns_.weights.data();
    for (const Window& column : columns_.windows) {
        const std::uint8_t* in = rgb + std::size_t(column.start - firstColumn_) * Raster::kBytesPerPixel;
        const std::int16_t* weight = weights + column.weights;
        const std::int32_t taps = column.end - column.start;
        std::int32_t i = 0;
        std::int32_t red = kRounding, green = kRounding, blue = kRounding;
#ifdef VELMORA_SSE2
        const __m128i zero = _mm_setzero_si128();
        __m128i sums = _mm_setzero_si128();
        for (; i + 1 < taps; i += 2, in += 2 * Raster::kBytesPerPixel) {
            std::int32_t first, second;
            std::memcpy(&first, in, 4);
            std::memcpy(&second, in + Raster::kBytesPerPixel, 4);
            const __m128i pairs = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second)), zero);
            // Two neighbouring 16-bit weights read as one little-endian word: (w0, w1) in each lane.
            std::int32_t both;
            std::memcpy(&both, weight + i, 4);
            sums = _mm_add_epi32(sums, _mm_madd_epi16(pairs, _mm_set1_epi32(both)));
        }
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        red += lanes[0];
        green += lanes[1];
        blue += lanes[2];
#endif
        for (; i < taps; ++i, in += Raster::kBytesPerPixel) {
            red += weight[i] * in[0];
            green += weight[i] * in[1];
            blue += weight[i] * in[2];
        }
        std::uint8_t* pixel = out + std::size_t(column.target) * Raster::kBytesPerPixel;
        pixel[0] = clampedSample(red);
        pixel[1] = clampedSample(green);
        pixel[2] = clampedSample(blue);
    }
}

void SmoothDraw::accumulate(const Window& row, int sourceRow, const std::uint8_t* rgb) noexcept
{
    const std::size_t index = std::size_t(&row - rows_.windows.data());
    const std::size_t count = filteredRow_.size() - kRowPadding;
    std::int32_t* sums = sums_.data() + (index % openSlots_) * count;
    const std::int16_t weight = rows_.weights[row.weights + std::uint32_t(sourceRow - row.start)];
    const std::uint8_t* in = rgb + std::size_t(firstColumn_) * Raster::kBytesPerPixel;
    // 16-bit factors, so that the compiler can multiply eight at a time.
    for (std::size_t i = 0; i < count; ++i)
        sums[i] += std::int32_t(weight) * std::int32_t(std::int16_t(in[i]));
}

// The canvas row from the source rows kept, sample by sample: each kept row is read once.
// With SSE2, sixteen samples and two rows at a time: the two rows' bytes interleaved meet their
// two weights in one multiply-add of 16-bit pairs, and the sums are packed back to bytes with
// the same clamp as clampedSample.
void SmoothDraw::sumKeptRows(const Window& row) noexcept
{
    const std::size_t count = filteredRow_.size() - kRowPadding;
    const std::int16_t* weights = rows_.weights.data() + row.weights;
    const std::int32_t taps = row.end - row.start;
    const auto keptRow = [&](std::int32_t i) {
        return kept_.data() + std::size_t((row.start + i) % std::int32_t(keptRows_)) * count;
    };
    std::uint8_t* filtered = filteredRow_.data();
    std::size_t first = 0;
#ifdef VELMORA_SSE2
    constexpr std::size_t kPiece = 16;
    const __m128i zero = _mm_setzero_si128();
    for (; first + kPiece <= count; first += kPiece) {
        __m128i sums[4];
        for (__m128i& sum : sums)
            sum = _mm_set1_epi32(kRounding);
        for (std::int32_t i = 0; i < taps; i += 2) {
            const bool pair = i + 1 < taps;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keptRow(i) + first));
            const __m128i b = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(keptRow(i + 1) + first)) : zero;
            const std::int16_t second = pair ? weights[i + 1] : 0;
            const __m128i both = _mm_set1_epi32(std::int32_t(std::uint16_t(weights[i]))
                                                | std::int32_t(std::uint32_t(std::uint16_t(second)) << 16));
            const __m128i low = _mm_unpacklo_epi8(a, b);
            const __m128i high = _mm_unpackhi_epi8(a, b);
            sums[0] = _mm_add_epi32(sums[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), both));
            sums[1] = _mm_add_epi32(sums[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), both));
            sums[2] = _mm_add_epi32(sums[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), both));
            sums[3] = _mm_add_epi32(sums[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), both));
        }
        for (__m128i& sum : sums)
            sum = _mm_srai_epi32(sum, kWeightBits);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(filtered + first), bytes);
    }
#endif
    for (; first < count; ++first) {
        std::int32_t sum = kRounding;
        for (std::int32_t i = 0; i < taps; ++i)
            sum += weights[i] * keptRow(i)[first];
        filtered[first] = clampedSample(sum);
    }
    filterColumns(canvas_.row(row.target));
}

void SmoothDraw::finishRow(const Window& row) noexcept
{
    const std::size_t index = std::size_t(&row - rows_.windows.data());
    const std::size_t count = filteredRow_.size() - kRowPadding;
    const std::int32_t* sums = sums_.data() + (index % openSlots_) * count;
    std::uint8_t* filtered = filteredRow_.data();
    for (std::size_t i = 0; i < count; ++i)
        filtered[i] = clampedSample(sums[i] + kRounding);
    filterColumns(canvas_.row(row.target));
}

void SmoothDraw::drawRow(int sourceRow, const std::uint8_t* rgb) noexcept
{
    if (!needsRow(sourceRow))
        return;
    const std::vector<Window>& windows = rows_.windows;
    if (!rows_.filtered) {
        // Enlarged or kept along the rows: the row is filtered once and copied to the others.
        const std::uint8_t* in = rgb + std::size_t(firstColumn_) * Raster::kBytesPerPixel;
        std::memcpy(filteredRow_.data(), in, filteredRow_.size() - kRowPadding);
        const int first = windows[nextToClose_].target;
        filterColumns(canvas_.row(first));
        const std::int32_t left = std::min(columns_.windows.front().target, columns_.windows.back().target);
        const std::size_t offset = std::size_t(left) * Raster::kBytesPerPixel;
        const std::size_t bytes = columns_.windows.size() * Raster::kBytesPerPixel;
        for (++nextToClose_; nextToClose_ < windows.size() && windows[nextToClose_].start == sourceRow; ++nextToClose_)
            std::memcpy(canvas_.row(windows[nextToClose_].target) + offset, canvas_.row(first) + offset, bytes);
        nextToOpen_ = nextToClose_;
        return;
    }
    const std::size_t count = filteredRow_.size() - kRowPadding;
    if (keptRows_ > 0) {
        std::memcpy(kept_.data() + std::size_t(sourceRow) % keptRows_ * count,
                    rgb + std::size_t(firstColumn_) * Raster::kBytesPerPixel, count);
        for (; nextToOpen_ < windows.size() && windows[nextToOpen_].start <= sourceRow; ++nextToOpen_) {
        }
        for (; nextToClose_ < nextToOpen_ && windows[nextToClose_].end == sourceRow + 1; ++nextToClose_)
            sumKeptRows(windows[nextToClose_]);
        return;
    }
    for (; nextToOpen_ < windows.size() && windows[nextToOpen_].start <= sourceRow; ++nextToOpen_)
        std::fill_n(sums_.data() + (nextToOpen_ % openSlots_) * count, count, 0);
    for (std::size_t k = nextToClose_; k < nextToOpen_; ++k)
        accumulate(windows[k], sourceRow, rgb);
    for (; nextToClose_ < nextToOpen_ && windows[nextToClose_].end == sourceRow + 1; ++nextToClose_)
        finishRow(windows[nextToClose_]);
}

} // namespace velmora
