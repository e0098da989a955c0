#include "convert/core/file_io.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "convert/core/errors.h"
#include "convert/core/errors.h"

namespace velmora {

namespace {

// The system's text for the error, as UTF-8, without the trailing full stop and line break
// (the message adds its own punctuation).
std::string systemReason(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text ? text : L"", length);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'.' || wide.back() == L' ' || wide.back() == L'\r' || wide.back() == L'\n'))
        wide.pop_back();
    if (wide.empty())
        return "Error " + std::to_string(error);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle()
    {
        if (valid())
            ::CloseHandle(handle_);
    }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Returns 0 or the system's error number.
    DWORD close()
    {
        const BOOL closed = ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        return closed ? 0 : ::GetLastError();
    }

private:
    HANDLE handle_;
};

// A new file beside the destination, held exclusively, removed at destruction unless it was
// moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& destination)
    {
        std::mt19937_64 random(std::random_device{}());
        for (;;) {
            path_ = destination;
            path_ += L"." + std::to_wstring(random()) + L".tmp";
            HANDLE handle = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                file_.emplace(handle);
                return;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                throw ConversionError(errors::cannotCreate(destination, systemReason(error)));
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        file_.reset();
        if (!moved_)
            ::DeleteFileW(path_.c_str());
    }

    FileHandle& file() { return *file_; }

    // Returns 0 or the system's error number.
    DWORD moveTo(const std::filesystem::path& destination)
    {
        if (!::MoveFileExW(path_.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING))
            return ::GetLastError();
        moved_ = true;
        return 0;
    }

private:
    std::filesystem::path path_;
    std::optional<FileHandle> file_;
    bool moved_ = false;
};

DWORD writeAll(HANDLE file, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes, chunk, &written, nullptr))
            return ::GetLastError();
        bytes += written;
        size -= written;
    }
    return 0;
}

DWORD readAll(HANDLE file, std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(file, bytes, chunk, &read, nullptr))
            return ::GetLastError();
        if (read == 0)
            return ERROR_HANDLE_EOF;   // the file shrank while it was read
        bytes += read;
        size -= read;
    }
    return 0;
}

// A destination that is read-only, or open in another program, cannot be replaced: opening it
// for writing without sharing (and without changing it) tells so before anything is written.
void requireDestinationWritable(const std::filesystem::path& destination)
{
    FileHandle existing(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (existing.valid())
        return;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
        throw ConversionError(errors::cannotCreate(destination, systemReason(error)));
}

} // namespace

ByteBlock readWholeFile(const std::filesystem::path& path)
{
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        throw ConversionError(errors::cannotOpen(path, systemReason(::GetLastError())));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        throw ConversionError(errors::cannotOpen(path, systemReason(::GetLastError())));
    if (std::uint64_t(size.QuadPart) > kMaxSourceFileBytes)
        throw ConversionError(errors::kOutOfResources);
    ByteBlock contents{allocateLargeBuffer(std::size_t(size.QuadPart)), std::size_t(size.QuadPart)};
    if (const DWORD error = readAll(file.get(), contents.data.get(), contents.size))
        throw ConversionError(errors::cannotRead(path, systemReason(error)));
    return contents;
}

void replaceFile(const std::filesystem::path& destination, const std::uint8_t* bytes, std::size_t size)
{
    requireDestinationWritable(destination);
    TemporaryFile temporary(destination);
    if (const DWORD error = writeAll(temporary.file().get(), bytes, size))
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (const DWORD error = temporary.file().close())
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (const DWORD error = temporary.moveTo(destination))
        throw ConversionError(errors::cannotCreate(destination, systemReason(error)));
}

} // namespace velmora
