#pragma once
// Where every converted image goes, for the window and velmora-convert alike.

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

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

} // namespace velmora
