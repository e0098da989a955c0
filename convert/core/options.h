#pragma once
// What one conversion is asked to do, and the limits and names every caller shares.

#include <array>
#include <cstdint>
#include <string_view>

#include "picture/raster.h"

namespace velmora {


enum class SizingMode { FitWidth, FitHeight, FixedSize, Percentage };

// The window's check boxes name the mode: cbx_Fixed sizes by the target sides unless it is off,
// then cbx_OrgW before cbx_OrgH narrows it to one side; cbx_Ratio plays no part.
constexpr SizingMode sizingModeOf(bool fixed, bool fitWidth, bool fitHeight)
{
    if (!fixed)
        return SizingMode::Percentage;
    if (fitWidth)
        return SizingMode::FitWidth;
    if (fitHeight)
        return SizingMode::FitHeight;
    return SizingMode::FixedSize;
}

struct IntRange {
    int low = 0;
    int high = 0;
    constexpr bool contains(int value) const { return value >= low && value <= high; }
    constexpr int clamp(int value) const { return value < low ? low : value > high ? high : value; }
};

// The ranges the option controls accept; the command-line converter refuses anything outside them.
inline constexpr IntRange kSideRange{50, 5000};     // sed_W, sed_H
inline constexpr IntRange kPercentRange{5, 500};    // sed_Ratio
inline constexpr IntRange kQualityRange{10, 100};   // sed_Q
// An output's size limit in KB (1024 bytes); 0 sets none.
inline constexpr IntRange kMaxKbRange{0, 99999};

// Every output is named this prefix followed by its source's file name (output_path.h).
inline constexpr char kOutputPrefix[] = "NEW_";
// The file-name pattern that gives exactly those names: the prefix, the source's name, and its
// extension (".jpg" for a picture of another format).
inline constexpr char kDefaultNamePattern[] = "NEW_{name}{ext}";
// Where the counter {n} of a name pattern starts.
inline constexpr IntRange kNameStartRange{0, 999999};

// What becomes of an output whose file is already there: replaced, left alone (the new one is
// not written), or kept beside the new one, which is then numbered " (2)", " (3)", ...
enum class ExistingOutput { Replace, Skip, Number };

// The turns cbx_Rotate offers, in its order; velmora-convert takes these and no other.
inline constexpr std::array<std::string_view, 7> kRotationChoices{"0", "-90", "-180", "-270", "+90", "+180", "+270"};

struct ConversionOptions {
    SizingMode mode = SizingMode::Percentage;
    int width = 320;         // sed_W
    int height = 240;        // sed_H
    int percent = 50;        // sed_Ratio
    int quality = 90;        // sed_Q
    bool square = false;     // cbx_Square
    bool centre = true;      // cbx_Center
    int rotation = 0;        // cbx_Rotate's angle in degrees: |angle| div 90 quarter turns
    Rgb background;          // pal_BGcolor
    bool autoOrient = false; // turn the picture as its EXIF orientation tag says before sizing
    bool smooth = false;     // resample a picture drawn smaller than its source instead of picking pixels
    int maxKb = 0;           // the largest output in KB, found by lowering the quality; 0 sets none
    bool outline = true;     // the one-pixel black line along the canvas border
    ExistingOutput existing = ExistingOutput::Replace;
    bool convertColours = true; // an embedded colour profile's colours turned into sRGB's numbers
};

} // namespace velmora
