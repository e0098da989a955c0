#pragma once
// Saved sets of options ("設定組"): what the window stores under a name and velmora-convert
// applies with --preset. Each set is one text value of the settings key, named kOptionSetValuePrefix
// and a number, holding the set's fields as NAME=value pairs separated by ';' (a ';' or '\' inside
// a value is escaped with '\'), so that it reads plainly in the settings file and the registry:
//   "PRESET_1"="SET=蝦皮;SIZING_MODE=2;SED_W=1000;...;EDT_NAME=NEW_{name}{ext};LBL_NEWPATH=/home/me/蝦皮"

#include <optional>
#include <string>
#include <string_view>

#include "convert/core/options.h"
#include "convert/core/output_path.h"

namespace velmora {

inline constexpr char kOptionSetValuePrefix[] = "PRESET_";
// Sets are stored as PRESET_1 to PRESET_<this>; a number missing in between is passed over.
inline constexpr int kMaxOptionSets = 200;

struct OptionSet {
    std::string name;              // UTF-8, never empty
    ConversionOptions options;     // every field but the ones only the caller knows
    OutputNaming naming;
    std::string outputFolder;      // UTF-8 as the window shows it; empty: the set names no folder
};

// The value name of the n-th stored set (1-based).
std::string optionSetValueName(int number);

std::string serialiseOptionSet(const OptionSet& set);
// Nothing when the text is damaged: no name, a field whose value cannot be read or is out of its
// range, a pattern with a fault. Unknown fields are passed over, missing ones take the defaults.
std::optional<OptionSet> parseOptionSet(std::string_view text);

// A colour as the settings hold it: blue x 65536 + green x 256 + red.
inline int colourNumber(Rgb colour)
{
    return colour.b * 65536 + colour.g * 256 + colour.r;
}

inline Rgb colourOfNumber(int number)
{
    return {std::uint8_t(number & 0xFF), std::uint8_t(number >> 8 & 0xFF), std::uint8_t(number >> 16 & 0xFF)};
}

} // namespace velmora
