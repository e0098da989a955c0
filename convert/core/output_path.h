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
#include <variant>
#include <vector>

#include "convert/core/options.h"
#include "picture/image_size.h"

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

// A file name inside the output folder. A folder that already ends in a separator (a root such
// as "/" or "C:\") gets no second one.
inline std::filesystem::path inOutputFolder(const std::filesystem::path& outputFolder,
                                            const std::filesystem::path& fileName)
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
    destination += fileName.native();
    return destination;
}

// The output prefix and the source's own file name, its bytes as they are, inside the output
// folder; a name ending in another picture format's extension gets ".jpg" in its place.
inline std::filesystem::path outputPathFor(const std::filesystem::path& outputFolder,
                                           const std::filesystem::path& source)
{
    std::filesystem::path name = kOutputPrefix;
    if (hasOtherPictureExtension(source.filename())) {
        name += source.stem().native();
        name += ".jpg";
    } else {
        name += source.filename().native();
    }
    return inOutputFolder(outputFolder, name);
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

// How the outputs of one batch are named: a pattern of text and fields, and where its counter starts.
//   {name}  the source's name without its extension
//   {ext}   its extension (".jpg" in place of another picture format's), empty when it has none
//   {n}     a counter in list order from `start`; {n:3} pads it with zeros to three digits
//   {w} {h} the output's width and height in pixels
//   {date}  the source file's date, yyyymmdd
// The default pattern gives exactly the names of outputPathFor.
struct OutputNaming {
    std::string pattern = kDefaultNamePattern;   // UTF-8
    int start = 1;
};

// What a pattern can say of one source.
struct NameFields {
    std::filesystem::path source;
    long long number = 0;
    ImageSize outputSize;
    std::string date;    // yyyymmdd
};

class NamePattern {
public:
    // The pattern read into its pieces, or the first fault in it as text ("{x}": no such field, or a
    // brace left open).
    static std::variant<NamePattern, std::string> parse(std::string_view pattern);

    bool usesOutputSize() const;
    bool usesDate() const;
    std::filesystem::path fileName(const NameFields& fields) const;

private:
    enum class Field { Text, Name, Ext, Number, Width, Height, Date };
    struct Piece {
        Field field = Field::Text;
        std::filesystem::path text;   // the literal text of a Text piece, in the native encoding
        int digits = 0;               // the counter's padding
    };
    std::vector<Piece> pieces_;
};

// Why a name cannot be a file's name on this system: empty, "." or "..", or holding a character
// the file system refuses ('/' and NUL; on Windows also \ : * ? " < > | and control characters,
// a device name such as "CON", and a blank or dot at its end). Nothing when it can.
enum class NameFault { None, Empty, Refused };
NameFault fileNameFault(const std::filesystem::path& name);

// The first reason the outputs of a batch cannot be written as named, found before anything is.
struct NamingProblem {
    enum class Kind { BadPattern, EmptyName, RefusedName, Clash };
    Kind kind = Kind::BadPattern;
    std::size_t first = 0;            // the offending source (the earlier one of a clash)
    std::size_t second = 0;           // the later one of a clash
    std::filesystem::path name;       // the output's file name
    std::string patternFault;         // BadPattern: the piece of the pattern at fault
};

struct OutputPlan {
    std::vector<std::filesystem::path> destinations;   // one per source, in order, when no problem
    std::optional<NamingProblem> problem;
};

// The destinations of `sources` inside `outputFolder` as `naming` names them; the output size
// {w} {h} is worked out from each source's header as `options` would convert it.
OutputPlan planOutputs(const std::filesystem::path& outputFolder, const std::vector<std::filesystem::path>& sources,
                       const OutputNaming& naming, const ConversionOptions& options);

// A source file's date (its last modification, local time) as yyyymmdd; "00000000" when unknown.
std::string fileDateText(const std::filesystem::path& source);

// The name under which an output is kept beside a file already there: " (2)", " (3)", ... before
// its extension, the first that names no file.
std::filesystem::path numberedFreePath(const std::filesystem::path& destination);

} // namespace velmora
