/*
 * Builds the failure messages that carry a path, a JPEG error number or a picture format. The four
 * file messages differ only in their opening words and share one helper, so a change to its
 * quoting or punctuation alters all four.
 */
#include "convert/core/errors.h"

namespace velmora::errors {

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    // u8string holds char8_t, which std::string does not accept, so the same bytes are copied as
    // char.
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::string jpegError(int messageCode)
{
    return "JPEG error #" + std::to_string(messageCode);
}

std::string damagedPicture(const std::string& format, const std::string& reason)
{
    return format + " error: " + reason;
}

namespace {

std::string fileError(const char* action, const std::filesystem::path& path, const std::string& reason)
{
    // The reason ends the message as given: Cannot open file "a.jpg". Not a regular file
    return std::string(action) + " \"" + utf8(path) + "\". " + reason;
}

} // namespace

std::string cannotOpen(const std::filesystem::path& path, const std::string& reason)
{
    return fileError("Cannot open file", path, reason);
}

std::string cannotRead(const std::filesystem::path& path, const std::string& reason)
{
    return fileError("Cannot read file", path, reason);
}

std::string cannotCreate(const std::filesystem::path& path, const std::string& reason)
{
    return fileError("Cannot create file", path, reason);
}

std::string cannotWrite(const std::filesystem::path& path, const std::string& reason)
{
    return fileError("Cannot write file", path, reason);
}

} // namespace velmora::errors
