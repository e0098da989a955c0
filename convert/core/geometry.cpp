#include "convert/core/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "convert/core/errors.h"

namespace velmora {

namespace {

// Far beyond any picture, far inside int64: sizes past it are refused later as too large.
constexpr long double kSaturation = 4.0e18L;

// The value rounded to double through memory. On x87, GCC may keep a double result in an
// 80-bit register unless built with -ffloat-store; the volatile store rounds it whatever the
// flags, and the scale factor must be the double-precision r before a product is formed.
double storedAsDouble(double value)
{
    const volatile double stored = value;
    return stored;
}

double divide(int numerator, std::int64_t denominator)
{
    if (denominator == 0)
        throw ConversionError(errors::kDivisionByZero);
    return double(numerator) / double(denominator);
}

double scaleFactor(SizingMode mode, ImageSize source, int width, int height, int percent)
{
    switch (mode) {
    case SizingMode::FitWidth:
        return divide(width, source.width);
    case SizingMode::FitHeight:
        return divide(height, source.height);
    case SizingMode::FixedSize: {
        const double byWidth = divide(width, source.width);
        const double byHeight = divide(height, source.height);
        return std::min(byWidth, byHeight);
    }
    case SizingMode::Percentage:
        break;
    }
    return percent / 100.0;
}

ImageSize canvasSize(SizingMode mode, bool square, ImageSize content, int width, int height)
{
    if (!square)
        return content;
    switch (mode) {
    case SizingMode::FitWidth:
        return {width, width};
    case SizingMode::FitHeight:
    case SizingMode::FixedSize:
        return {height, height};
    case SizingMode::Percentage:
        break;
    }
    const std::int64_t side = std::max(content.width, content.height);
    return {side, side};
}

// With an odd difference the picture comes out one pixel larger than the content. The content
// never exceeds the side here (see fitInsideSquare), so the rectangle is never turned inside out.
Rect destinationRect(bool centre, ImageSize content, ImageSize canvas)
{
    if (!centre || canvas.width != canvas.height)
        return {0, 0, canvas.width, canvas.height};
    const std::int64_t left = std::abs(content.width - canvas.width) / 2;
    const std::int64_t top = std::abs(content.height - canvas.height) / 2;
    return {left, top, canvas.width - left, canvas.height - top};
}

bool centredOnSquare(const ConversionOptions& options, ImageSize canvas)
{
    return options.square && options.centre && canvas.width == canvas.height;
}

// Content larger than the square's side would be squeezed, or mirrored beyond twice the side,
// by the centred rectangle: it is sized again as the fixed-size mode sizes it inside side x side.
void fitInsideSquare(Geometry& geometry, ImageSize source, ProductPrecision precision)
{
    const std::int64_t side = geometry.canvas.width;
    if (geometry.content.width <= side && geometry.content.height <= side)
        return;
    const int target = int(side);
    geometry.scale = storedAsDouble(scaleFactor(SizingMode::FixedSize, source, target, target, 0));
    geometry.content = {scaledPixels(source.width, geometry.scale, precision),
                        scaledPixels(source.height, geometry.scale, precision)};
}

} // namespace

ProductPrecision nativeProductPrecision()
{
#if defined(__i386__) || defined(_M_IX86)
    return ProductPrecision::Extended;
#else
    return ProductPrecision::Double;
#endif
}

std::int64_t roundHalfEven(long double value)
{
    if (std::isnan(value))
        return 0;
    value = std::clamp(value, -kSaturation, kSaturation);
    const long double below = std::floor(value);
    const long double fraction = value - below;
    auto result = static_cast<std::int64_t>(below);
    if (fraction > 0.5L || (fraction == 0.5L && result % 2 != 0))
        ++result;
    return result;
}

std::int64_t scaledPixelsExactProduct(std::int64_t pixels, double scale)
{
    const double factor = double(pixels);
    const double product = factor * scale;
    const double error = std::fma(factor, scale, -product);
    const double fraction = product - std::floor(product);
    if (fraction != 0.5 || error == 0)
        return roundHalfEven(product);
    return error > 0 ? std::int64_t(std::floor(product)) + 1 : std::int64_t(std::floor(product));
}

std::int64_t scaledPixels(std::int64_t pixels, double scale, ProductPrecision precision)
{
    // std::fma with a zero addend rounds the product to double exactly once, even where the
    // compiler would keep a plain product in an x87 register at extended precision.
    if (precision == ProductPrecision::Double)
        return roundHalfEven(std::fma(double(pixels), scale, 0.0));
    if constexpr (std::numeric_limits<long double>::digits >= 64)
        return roundHalfEven(static_cast<long double>(pixels) * static_cast<long double>(storedAsDouble(scale)));
    else
        return scaledPixelsExactProduct(pixels, scale);
}

Geometry computeGeometry(ImageSize source, const ConversionOptions& options, ProductPrecision precision)
{
    const SizingMode mode = options.mode;
    const int width = options.width;
    const int height = options.height;
    Geometry geometry;
    geometry.scale = storedAsDouble(scaleFactor(mode, source, width, height, options.percent));
    geometry.content = {scaledPixels(source.width, geometry.scale, precision),
                        scaledPixels(source.height, geometry.scale, precision)};
    geometry.canvas = canvasSize(mode, options.square, geometry.content, width, height);
    if (centredOnSquare(options, geometry.canvas))
        fitInsideSquare(geometry, source, precision);
    geometry.destination = destinationRect(options.centre, geometry.content, geometry.canvas);
    return geometry;
}

ImageSize outputSize(ImageSize stored, int orientation, const ConversionOptions& options)
{
    const bool turned = options.autoOrient && orientation >= 2 && orientation <= 8;
    const ImageSize shown = turned ? orientedSize(stored, orientation) : stored;
    const ImageSize canvas = computeGeometry(shown, options, nativeProductPrecision()).canvas;
    const int quarterTurns = (options.rotation < 0 ? -options.rotation : options.rotation) / 90;
    return quarterTurns % 2 == 0 ? canvas : ImageSize{canvas.height, canvas.width};
}

} // namespace velmora
