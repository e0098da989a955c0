#pragma once
// The sizing arithmetic of one conversion, as one pure function.

#include <cstdint>

#include "convert/core/options.h"
#include "picture/image_size.h"

namespace velmora {

// How w x r is formed before rounding: the 32-bit x86 build of the program formed it in
// x87 extended precision, the 64-bit build in double; the two differ by a pixel now and then.
enum class ProductPrecision { Double, Extended };


struct Geometry {
    double scale = 0;            // r
    ImageSize content;           // cw x ch
    ImageSize canvas;            // CW x CH
    Rect destination;
};

// The precision this build uses, chosen by the target.
ProductPrecision nativeProductPrecision();

// R(x): the nearest integer, an exact half to the even neighbour; saturates far outside any picture size.
std::int64_t roundHalfEven(long double value);

// R(pixels x scale), the product formed as `precision` says. Either way `scale` takes part as a
// double: Extended multiplies that double in long double, never an 80-bit quotient left over in
// an x87 register.
std::int64_t scaledPixels(std::int64_t pixels, double scale, ProductPrecision precision);

// Extended-precision rounding where long double is no wider than double: the exact product
// from std::fma decides the half cases, which is what the 64-bit mantissa does in practice.
std::int64_t scaledPixelsExactProduct(std::int64_t pixels, double scale);

// Throws ConversionError("Floating point division by zero") when a fixed-size mode divides by a zero side.
Geometry computeGeometry(ImageSize source, const ConversionOptions& options, ProductPrecision precision);

// The output's pixel size for a source stored at `stored` with this EXIF orientation: the canvas
// of the picture as the options show it, its sides exchanged by an odd number of quarter turns.
// Throws as computeGeometry does.
ImageSize outputSize(ImageSize stored, int orientation, const ConversionOptions& options);

} // namespace velmora
