#pragma once
// The single-image conversion: one source JPEG in, one output JPEG out.
// Knows nothing of windows; the caller passes the option values and a message pump.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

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

// what() is the message the window shows, exactly; detail() may add the library's own reason
// (libjpeg's text for a JPEG error number) for tools that can say more.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& message, std::string detail = {})
        : std::runtime_error(message)
        , detail_(std::move(detail))
    {
    }

    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

// Converts one file; throws ConversionError carrying the message the user sees.
// Safe to run on several threads at once for different files: it keeps no shared state.
void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  int width, int height, int quality, bool centre,
                  const SizingSnapshot& rest, const MessagePump& pump);

} // namespace velmora
