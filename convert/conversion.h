#pragma once
// The single-image conversion: one source JPEG in, one output JPEG out.
// Knows nothing of windows; the caller passes the option values and a message pump.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "convert/memory_bound.h"

namespace velmora {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The options read from the window's controls when a conversion starts (the rest are arguments).
struct SizingSnapshot {
    bool fixed = false;      // cbx_Fixed
    bool fitWidth = false;   // cbx_OrgW
    bool fitHeight = false;  // cbx_OrgH
    bool square = false;     // cbx_Square
    int percent = 50;        // sed_Ratio
    std::string rotation = "0"; // text of cbx_Rotate
    Rgb background;          // colour of pal_BGcolor
};

// "Let pending messages run"; may be empty.
using MessagePump = std::function<void()>;

class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts one file; throws ConversionError carrying the message the user sees.
// Safe to run on several threads at once for different files: it keeps no shared state.
// Everything it allocates stays within memoryLimit: a file whose conversion would need more
// fails with the out-of-resources error before its pictures are allocated.
void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  int width, int height, int quality, bool centre,
                  const SizingSnapshot& rest, const MessagePump& pump,
                  std::uint64_t memoryLimit = conversionMemoryBound());

// The most memory converting a file of fileBytes bytes with this header takes at any one time
// (the file, libjpeg's coefficient buffer or rows, the canvas, the rotation's second image, the
// encoded stream). Throws as the conversion would for sizes it cannot compute (a fixed-size
// mode on a 0 x 0 header).
std::uint64_t estimateConversionMemory(const JpegHeader& header, std::uint64_t fileBytes, int width, int height,
                                       bool centre, const SizingSnapshot& rest);

} // namespace velmora
