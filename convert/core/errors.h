#pragma once
// The message texts of conversion failures, in one place so they stay exact.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora {

// A conversion failure; what() is the message the window shows, exactly. detail() may add the
// library's own reason (libjpeg's text for a JPEG error number) for tools that can say more.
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

// Where a cancelled conversion stops, at its next row: nothing of it is kept, and it is no failure.
class ConversionCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Conversion cancelled"; }
};

} // namespace velmora

namespace velmora::errors {

inline constexpr const char* kOutOfResources = "Out of system resources";
inline constexpr const char* kDivisionByZero = "Floating point division by zero";
// The reason given for a FIFO, a device or a socket where a file is expected: the system has none.
inline constexpr const char* kNotRegularFile = "Not a regular file";

// The path as UTF-8, whatever the platform's native path encoding is.
std::string utf8(const std::filesystem::path& path);

std::string jpegError(int messageCode);
// A picture of another format that its library cannot read: "PNG error: <the library's reason>".
std::string damagedPicture(const std::string& format, const std::string& reason);
std::string cannotOpen(const std::filesystem::path& path, const std::string& reason);
std::string cannotRead(const std::filesystem::path& path, const std::string& reason);
std::string cannotCreate(const std::filesystem::path& path, const std::string& reason);
std::string cannotWrite(const std::filesystem::path& path, const std::string& reason);

} // namespace velmora::errors
