/*
 * Turns an option set into one string and back. Writing goes through appendField, which joins and
 * escapes the fields; reading runs splitFields to undo that, then looks up each numeric name in a
 * table of ranges and setters, so a number reaches the set only after its range check. Modes and
 * rotations are stored as positions in kStoredModes and kRotationChoices, so reordering either
 * list changes what saved texts mean. Parsing fills a fresh set and returns it only when the whole
 * text passes.
 */
#include "convert/core/option_set.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <vector>

namespace velmora {

namespace {

// The sizing modes as the stored SIZING_MODE holds them.
constexpr SizingMode kStoredModes[] = {SizingMode::Percentage, SizingMode::FixedSize, SizingMode::FitWidth,
                                       SizingMode::FitHeight};
// The upper bound is the last index of kStoredModes. Parsing indexes that array after no other
// check, so the two must change together.
constexpr IntRange kStoredModeRange{0, 3};
constexpr IntRange kRotationIndexRange{0, int(kRotationChoices.size()) - 1};
constexpr IntRange kColourRange{0, 0xFFFFFF};
constexpr IntRange kFlagRange{0, 1};
constexpr IntRange kExistingRange{0, 2};

// The stored order differs from the enum's, so the position is searched for rather than cast:
// FitWidth is 0 in the enum but is stored as 2.
int storedModeOf(SizingMode mode)
{
    return int(std::find(std::begin(kStoredModes), std::end(kStoredModes), mode) - std::begin(kStoredModes));
}

// Finds the first choice with this angle, so 90 gives 4 ("+90") and -90 gives 1. An angle not in
// the list is stored as index 0, no turn.
int rotationIndexOf(int rotation)
{
    for (std::size_t i = 0; i < kRotationChoices.size(); ++i) {
        int angle = 0;
        const std::string_view choice = kRotationChoices[i];
        // std::from_chars accepts a minus sign but not a plus sign, so the plus is cut off first.
        const std::string_view digits = choice.front() == '+' ? choice.substr(1) : choice;
        std::from_chars(digits.data(), digits.data() + digits.size(), angle);
        if (angle == rotation)
            return int(i);
    }
    return 0;
}

// The index must already lie in kRotationIndexRange; nothing here checks it. Index 6 reads "+270"
// and gives 270.
int rotationOfIndex(int index)
{
    const std::string_view choice = kRotationChoices[std::size_t(index)];
    const std::string_view digits = choice.front() == '+' ? choice.substr(1) : choice;
    int angle = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), angle);
    return angle;
}

// Only the value is escaped, so a name must not contain ';', '=' or '\'. The value a;b is written
// as a\;b, while '=' needs no escape because the reader splits at the first one.
void appendField(std::string& text, std::string_view name, std::string_view value)
{
    if (!text.empty())
        text += ';';
    text += name;
    text += '=';
    for (const char c : value) {
        if (c == ';' || c == '\\')
            text += '\\';
        text += c;
    }
}

void appendField(std::string& text, std::string_view name, int value)
{
    appendField(text, name, std::to_string(value));
}

// The fields in order; nothing when an escape is left open.
std::optional<std::vector<std::pair<std::string, std::string>>> splitFields(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    std::string field;
    // Ends one field. Empty fields are passed over, so A=1;;B=2 gives two, but a field without '='
    // fails the whole text.
    const auto keep = [&]() -> bool {
        if (field.empty())
            return true;
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos)
            return false;
        fields.emplace_back(field.substr(0, equals), field.substr(equals + 1));
        field.clear();
        return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Steps on to the escaped character and takes it literally, so an escaped ';' does not
            // end the field.
            if (++i == text.size())
                return std::nullopt;
            field += text[i];
        } else if (text[i] == ';') {
            if (!keep())
                return std::nullopt;
        } else {
            field += text[i];
        }
    }
    // No ';' follows the last field, so it is still waiting here.
    if (!keep())
        return std::nullopt;
    return fields;
}

// The whole text must be one number in range. Parsing stops at the first character that does not
// fit, so "12x" fails the end test, and a number too large for int fails through the error code.
std::optional<int> numberIn(const std::string& text, IntRange range)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !range.contains(value))
        return std::nullopt;
    return value;
}

} // namespace

std::string optionSetValueName(int number)
{
    return kOptionSetValuePrefix + std::to_string(number);
}

std::string serialiseOptionSet(const OptionSet& set)
{
    const ConversionOptions& options = set.options;
    std::string text;
    appendField(text, "SET", set.name);
    appendField(text, "SIZING_MODE", storedModeOf(options.mode));
    appendField(text, "SED_W", options.width);
    appendField(text, "SED_H", options.height);
    appendField(text, "SED_RATIO", options.percent);
    appendField(text, "CBX_SQUARE", options.square ? 1 : 0);
    appendField(text, "CBX_CENTER", options.centre ? 1 : 0);
    appendField(text, "PAL_BGCOLOR", colourNumber(options.background));
    appendField(text, "CBX_ROTATE", rotationIndexOf(options.rotation));
    appendField(text, "SED_Q", options.quality);
    appendField(text, "CBX_AUTOORIENT", options.autoOrient ? 1 : 0);
    appendField(text, "CBX_SMOOTH", options.smooth ? 1 : 0);
    appendField(text, "SED_MAXKB", options.maxKb);
    appendField(text, "CBX_OUTLINE", options.outline ? 1 : 0);
    appendField(text, "EDT_NAME", set.naming.pattern);
    appendField(text, "SED_NAMESTART", set.naming.start);
    // Stored as the enum's own number (Replace 0, Skip 1, Number 2), so the order of the
    // enumerators is part of the stored format.
    appendField(text, "CBX_EXISTING", int(options.existing));
    appendField(text, "LBL_NEWPATH", set.outputFolder);
    return text;
}

// Fields may come in any order, and a repeated one overwrites the earlier value. The setters hold
// references to the local set, so they are usable only within this call.
std::optional<OptionSet> parseOptionSet(std::string_view text)
{
    const auto fields = splitFields(text);
    if (!fields)
        return std::nullopt;
    OptionSet set;
    ConversionOptions& options = set.options;
    bool named = false;
    // Each numeric field: its range and where it goes.
    const std::map<std::string, std::pair<IntRange, std::function<void(int)>>, std::less<>> numbers{
        {"SIZING_MODE", {kStoredModeRange, [&](int v) { options.mode = kStoredModes[v]; }}},
        {"SED_W", {kSideRange, [&](int v) { options.width = v; }}},
        {"SED_H", {kSideRange, [&](int v) { options.height = v; }}},
        {"SED_RATIO", {kPercentRange, [&](int v) { options.percent = v; }}},
        {"CBX_SQUARE", {kFlagRange, [&](int v) { options.square = v != 0; }}},
        {"CBX_CENTER", {kFlagRange, [&](int v) { options.centre = v != 0; }}},
        {"PAL_BGCOLOR", {kColourRange, [&](int v) { options.background = colourOfNumber(v); }}},
        {"CBX_ROTATE", {kRotationIndexRange, [&](int v) { options.rotation = rotationOfIndex(v); }}},
        {"SED_Q", {kQualityRange, [&](int v) { options.quality = v; }}},
        {"CBX_AUTOORIENT", {kFlagRange, [&](int v) { options.autoOrient = v != 0; }}},
        {"CBX_SMOOTH", {kFlagRange, [&](int v) { options.smooth = v != 0; }}},
        {"SED_MAXKB", {kMaxKbRange, [&](int v) { options.maxKb = v; }}},
        {"CBX_OUTLINE", {kFlagRange, [&](int v) { options.outline = v != 0; }}},
        {"SED_NAMESTART", {kNameStartRange, [&](int v) { set.naming.start = v; }}},
        {"CBX_EXISTING", {kExistingRange, [&](int v) { options.existing = ExistingOutput(v); }}},
    };
    for (const auto& [name, value] : *fields) {
        if (name == "SET") {
            set.name = value;
            // The last SET field decides: an empty one after a filled one leaves the set unnamed,
            // and the text is then refused.
            named = !value.empty();
        } else if (name == "EDT_NAME") {
            // NamePattern::parse returns a string only for a faulty pattern. The parsed form is
            // dropped here, since the set keeps the pattern as text.
            if (std::holds_alternative<std::string>(NamePattern::parse(value)))
                return std::nullopt;
            set.naming.pattern = value;
        } else if (name == "LBL_NEWPATH") {
            set.outputFolder = value;
        } else if (const auto number = numbers.find(name); number != numbers.end()) {
            const std::optional<int> read = numberIn(value, number->second.first);
            if (!read)
                return std::nullopt;
            number->second.second(*read);
        }
    }
    if (!named)
        return std::nullopt;
    return set;
}

} // namespace velmora
