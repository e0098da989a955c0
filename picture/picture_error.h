#pragma once
// The one failure the picture layer raises itself: a picture or a draw larger than a
// conversion may hold. It is an allocation failure, so every caller's out-of-memory path takes it.

#include <new>
#include <stdexcept>
#include <string>

namespace velmora {

class PictureTooLarge : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Out of system resources"; }
};

// A file of a format other than JPEG that its library cannot read: what() is the library's reason,
// format() the format's name ("PNG", "WebP", ...).
class PictureDamaged : public std::runtime_error {
public:
    PictureDamaged(const char* format, const std::string& reason)
        : std::runtime_error(reason)
        , format_(format)
    {
    }
    const char* format() const noexcept { return format_; }

private:
    const char* format_;
};

} // namespace velmora
