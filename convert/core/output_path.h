#pragma once
// Where every converted image goes, for the window and velmora-convert alike.

#include <filesystem>

#include "convert/core/options.h"

namespace velmora {

// The output prefix and the source's own file name, its bytes as they are, inside the output
// folder. A folder that already ends in a separator (a root such as "/" or "C:\") gets no second one.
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
    destination += source.filename().native();
    return destination;
}

} // namespace velmora
