#pragma once
// The message texts of conversion failures, in one place so they stay exact.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora {

// A conversion failure; what() is the message the user sees.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmora

namespace velmora::errors {

inline constexpr const char* kOutOfResources = "Out of system resources";
inline constexpr const char* kDivisionByZero = "Floating point division by zero";

// The path as UTF-8, whatever the platform's native path encoding is.
std::string utf8(const std::filesystem::path& path);

std::string jpegError(int messageCode);
std::string cannotOpen(const std::filesystem::path& path, const std::string& reason);
std::string cannotRead(const std::filesystem::path& path, const std::string& reason);
std::string cannotCreate(const std::filesystem::path& path, const std::string& reason);
std::string cannotWrite(const std::filesystem::path& path, const std::string& reason);

} // namespace velmora::errors
