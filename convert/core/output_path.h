#pragma once
// Where every converted image goes, for the window and velmora-convert alike.

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/core/options.h"

namespace velmora {

// Whether a file name's extension is one of the picture formats other than JPEG (".png", ".WebP",
// ...; letters in any case): its output is a JPEG, and a name that says otherwise would mislead
// every program that opens it.
inline bool hasOtherPictureExtension(const std::filesystem::path& name)
{
    static constexpr std::array<std::string_view, 8> kExtensions{".png", ".gif", ".bmp", ".tif",
                                                                 ".tiff", ".webp", ".heic", ".heif"};
    const std::u8string extension = name.extension().u8string();
    std::string lower(extension.begin(), extension.end());
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return std::find(kExtensions.begin(), kExtensions.end(), lower) != kExtensions.end();
}

// The output prefix and the source's own file name, its bytes as they are, inside the output
// folder; a name ending in another picture format's extension gets ".jpg" in its place. A
// folder that already ends in a separator (a root such as "/" or "C:\") gets no second one.
inline std::filesystem::path outputPathFor(const std::filesystem::path& outputFolder,
                                           const std::filesystem::path& source)
{
    std::filesystem::path destination = outputFolder;
    const auto& folder = destination.native();
#ifdef _WIN32
    const bool endsInSeparator = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
#else
    const bool endsInSeparator = !folder.empty() && folder.back() == '/';
#endif
    if (!endsInSeparator)
        destination += std::filesystem::path::preferred_separator;
    destination += kOutputPrefix;
    if (hasOtherPictureExtension(source.filename())) {
        destination += source.stem().native();
        destination += ".jpg";
    } else {
        destination += source.filename().native();
    }
    return destination;
}

// An output file name as the file system compares it: Windows ignores the case of letters.
inline std::u8string comparedOutputName(const std::filesystem::path& destination)
{
    std::u8string name = destination.filename().u8string();
#ifdef _WIN32
    for (char8_t& c : name)
        if (c >= u8'A' && c <= u8'Z')
            c = char8_t(c - u8'A' + u8'a');
#endif
    return name;
}

// The first two destinations that name one file, as indexes (earlier, later): "a.png" and "a.jpg"
// both become "NEW_a.jpg", and whichever were written last would silently replace the other.
inline std::optional<std::pair<std::size_t, std::size_t>> firstOutputClash(
    const std::vector<std::filesystem::path>& destinations)
{
    std::map<std::u8string, std::size_t> firstWithName;
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        const auto [earlier, isNew] = firstWithName.emplace(comparedOutputName(destinations[i]), i);
        if (!isNew)
            return std::pair{earlier->second, i};
    }
    return std::nullopt;
}

} // namespace velmora
