#pragma once
// Embedded colour profiles turned into sRGB's numbers with Little CMS, for outputs and small
// pictures alike: a wide-gamut photograph (Display P3, Adobe RGB, a CMYK JPEG's profile) shows
// the colours its camera saw where every viewer assumes sRGB. A picture without a profile, or
// whose profile is sRGB by its content, has nothing to convert and keeps its numbers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "jpeg/jpeg_color.h"
#include "jpeg/jpeg_decode.h"
#include "jpeg/jpeg_header.h"
#include "picture/image_size.h"
#include "picture/raster.h"

namespace velmora {

// What a profile's numbers stand for: a picture's RGB rows, or a JPEG's CMYK samples as Adobe
// writes them (inverted, as the one CMYK rule reads them).
enum class ProfileSamples { Rgb, Cmyk };

// One conversion into sRGB, 8 bits in and out by Little CMS's integer arithmetic, so every build
// gives the same bytes. Perceptual where the profile has a table for it, else relative colorimetric.
class ColourConversion final : public CmykConversion {
public:
    // Null where nothing is to be converted: no profile, a damaged one (shorter than its header,
    // or claiming more bytes than it holds), one for other samples, and one whose colours are
    // sRGB's (its colorimetric conversion moves no colour by more than one step).
    static std::unique_ptr<ColourConversion> toSrgb(std::span<const std::uint8_t> profile, ProfileSamples samples);

    ~ColourConversion();
    ColourConversion(const ColourConversion&) = delete;
    ColourConversion& operator=(const ColourConversion&) = delete;

    ProfileSamples samples() const { return samples_; }
    // RGB pixels converted where they stand.
    void convert(std::uint8_t* rgb, std::size_t pixels) const noexcept;
    void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const noexcept override;

private:
    ColourConversion(void* transform, ProfileSamples samples) : transform_(transform), samples_(samples) {}

    void* transform_;
    ProfileSamples samples_;
};

class PictureDecoder;

// The conversion of an opened picture's colours: its embedded profile's, read as CMYK for a CMYK
// JPEG; null where there is nothing to convert.
std::unique_ptr<ColourConversion> colourConversionOf(const PictureDecoder& picture);

// The same for a JPEG read through a reader, without opening it: its profile and whether its
// samples are CMYK, from its marker segments.
std::unique_ptr<ColourConversion> jpegColourConversion(const JpegFileReader& read);

// The sRGB colour in the profile's RGB numbers (relative colorimetric): the background a decoder
// lays transparency on before the rows are converted, so that it comes out as the colour itself
// (within a step). The colour unchanged where the profile cannot be read.
Rgb srgbColourIn(std::span<const std::uint8_t> profile, Rgb colour);

// RGB rows converted on their way to another sink: for draws that mix pixels, so the mixing is
// done on sRGB's numbers.
class ConvertedRows final : public JpegRowSink {
public:
    // Throws std::bad_alloc.
    ConvertedRows(JpegRowSink& next, const ColourConversion& conversion, std::int64_t width);

    bool needsRow(int row) const noexcept override { return next_.needsRow(row); }
    void drawRow(int row, const std::uint8_t* rgb) noexcept override;

private:
    JpegRowSink& next_;
    const ColourConversion& conversion_;
    std::vector<std::uint8_t> row_;
};

// The canvas's pixels under rect (either way round, clipped to the canvas) converted where they
// stand: a draw that picks pixels gives the same picture converted before or after it.
void convertRegion(Raster& canvas, const Rect& rect, const ColourConversion& conversion);

// An RGB colour space by its white and primaries (CIE xy).
struct Chromaticities {
    double whiteX = 0, whiteY = 0;
    double redX = 0, redY = 0;
    double greenX = 0, greenY = 0;
    double blueX = 0, blueY = 0;
};

// The ICC bytes of a matrix-and-curves RGB profile of those colours, with a plain gamma curve, or
// sRGB's own curve where gamma is 0. Empty where Little CMS cannot make it.
std::vector<std::uint8_t> makeRgbProfile(const Chromaticities& colours, double gamma = 0);

} // namespace velmora
