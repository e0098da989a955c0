#include "saved_option_sets.h"

#include "convert/core/option_set.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

namespace {

std::string settingsFile()
{
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // The XDG rules ignore a relative path here, as the window does.
    if (configured && configured[0] == '/') {
        folder = configured;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.config";
    }
    return folder + "/Zelq/Quenrik.reg";
}

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return result;
}

// A quoted text at the start of `line`, with "\\" and "\"" unescaped as the window writes them;
// moves `line` past it.
std::optional<std::string> quoted(std::string_view& line)
{
    if (line.empty() || line.front() != '"')
        return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
            text += line[++i];
        } else if (line[i] == '"') {
            line.remove_prefix(i + 1);
            return text;
        } else {
            text += line[i];
        }
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Only the lines of the program's key that hold a text value are looked at; the window's own
// reader skips what it cannot read in the same way.
SavedOptionSets readSavedOptionSets()
{
    SavedOptionSets sets;
    sets.location = settingsFile();
    std::ifstream file(sets.location, std::ios::binary);
    if (!file)
        return sets;
    std::map<std::string, std::string> values;
    bool inKey = false;
    std::string line;
    bool first = true;
    while (std::getline(file, line)) {
        std::string_view rest = trimmed(line);
        if (first && rest.starts_with("\xEF\xBB\xBF"))
            rest.remove_prefix(3);
        first = false;
        if (rest.starts_with("[")) {
            inKey = upper(rest) == "[HKEY_CURRENT_USER\\ZELQ\\QUENRIK]";
            continue;
        }
        if (!inKey)
            continue;
        const std::optional<std::string> name = quoted(rest);
        rest = trimmed(rest);
        if (!name || !rest.starts_with("="))
            continue;
        rest = trimmed(rest.substr(1));
        const std::optional<std::string> text = quoted(rest);
        if (text && trimmed(rest).empty())
            values.emplace(upper(*name), *text);
    }
    for (int number = 1; number <= velmora::kMaxOptionSets; ++number) {
        const auto found = values.find(velmora::optionSetValueName(number));
        if (found != values.end())
            sets.texts.push_back(found->second);
    }
    return sets;
}
