#pragma once
// How the JPEG layer reports a file it cannot decode or encode.

#include <stdexcept>
#include <string>

namespace velmora {

// what() is libjpeg's own text for its message; messageCode() its number (53 = not a JPEG,
// 42 = empty input). A job that would pass its memory cap or the scan limit is out of resources;
// one its caller gave up on is cancelled.
class JpegError : public std::runtime_error {
public:
    enum class Kind { Damaged, OutOfResources, Cancelled };

    JpegError(Kind kind, int messageCode, const std::string& reason)
        : std::runtime_error(reason)
        , kind_(kind)
        , messageCode_(messageCode)
    {
    }

    Kind kind() const noexcept { return kind_; }
    bool outOfResources() const noexcept { return kind_ == Kind::OutOfResources; }
    int messageCode() const noexcept { return messageCode_; }

private:
    Kind kind_;
    int messageCode_;
};

} // namespace velmora
