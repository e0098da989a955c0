#include "convert/core/file_io.h"
#include "convert/core/temporary_name.h"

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
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Returns 0 or the system's error number.
    DWORD close()
    {
        const BOOL closed = ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        return closed ? 0 : ::GetLastError();
    }

private:
    HANDLE handle_;
};

// A new file with a short name of its own in the destination's folder (a long destination name
// leaves no room for a suffix within MAX_PATH), held exclusively, removed at destruction unless it
// was moved into place. created() tells whether it could be made, error() why not.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& destination)
    {
        std::mt19937 random(std::random_device{}());
        for (;;) {
            path_ = destination.parent_path() / temporaryOutputName(random());
            HANDLE handle = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                file_.emplace(handle);
                return;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                error_ = error;
                return;
            }
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!file_)
            return;
        file_.reset();
        if (!moved_)
            ::DeleteFileW(path_.c_str());
    }

    bool created() const { return file_.has_value(); }
    DWORD error() const { return error_; }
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
    DWORD error_ = 0;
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
// Returns the destination's attributes when it exists.
std::optional<DWORD> requireDestinationWritable(const std::filesystem::path& destination)
{
    FileHandle existing(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (existing.valid()) {
        const DWORD attributes = ::GetFileAttributesW(destination.c_str());
        return attributes == INVALID_FILE_ATTRIBUTES ? DWORD(0) : attributes;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
        throw ConversionError(errors::cannotCreate(destination, systemReason(error)));
    return std::nullopt;
}

// The replaced file's hidden, system and archive attributes stay with the new one.
void keepAttributes(HANDLE file, DWORD attributes)
{
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
        | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO info{};
    info.FileAttributes = (attributes & kKept) ? (attributes & kKept) : FILE_ATTRIBUTE_NORMAL;
    // Only a courtesy: where it cannot be set, the new file keeps the default attributes.
    (void)::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof(info));
}

// Where the folder takes no new file but the output may be written, it is overwritten in place:
// not atomic, but the only way the user's permissions allow.
void writeInPlace(const std::filesystem::path& destination, const std::uint8_t* bytes, std::size_t size)
{
    FileHandle file(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        throw ConversionError(errors::cannotCreate(destination, systemReason(::GetLastError())));
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        throw ConversionError(errors::cannotCreate(destination, errors::kNotRegularFile));
    if (const DWORD error = writeAll(file.get(), bytes, size))
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (!::SetEndOfFile(file.get()))
        throw ConversionError(errors::cannotWrite(destination, systemReason(::GetLastError())));
    if (const DWORD error = file.close())
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
}

// Opens a source for reading with the given sharing and learns its size; a pipe or a device is
// refused before any read waits on it. The caller owns the handle returned.
HANDLE openRegularFile(const std::filesystem::path& path, DWORD share, DWORD flags, std::uint64_t& size)
{
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!file.valid())
        throw ConversionError(errors::cannotOpen(path, systemReason(::GetLastError())));
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        throw ConversionError(errors::cannotOpen(path, errors::kNotRegularFile));
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(file.get(), &bytes))
        throw ConversionError(errors::cannotOpen(path, systemReason(::GetLastError())));
    size = std::uint64_t(bytes.QuadPart);
    return file.release();
}

} // namespace

SourceFile::SourceFile(const std::filesystem::path& path)
{
    // Others may read and write it meanwhile.
    handle_ = reinterpret_cast<std::intptr_t>(
        openRegularFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL, size_));
}

SourceFile::~SourceFile()
{
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t SourceFile::readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) const noexcept
{
    std::size_t done = 0;
    while (done < count && offset + done < size_) {
        OVERLAPPED at{};
        at.Offset = DWORD((offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        DWORD got = 0;
        const DWORD wanted = DWORD(std::min<std::size_t>(count - done, 1u << 30));
        if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), into + done, wanted, &got, &at) || got == 0)
            break;
        done += got;
    }
    return done;
}

ByteBlock readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    std::uint64_t size = 0;
    const FileHandle file(openRegularFile(path, FILE_SHARE_READ, FILE_FLAG_SEQUENTIAL_SCAN, size));
    if (size > maxBytes)
        throw ConversionError(errors::kOutOfResources);
    ByteBlock contents{allocateLargeBuffer(std::size_t(size)), std::size_t(size)};
    if (const DWORD error = readAll(file.get(), contents.data.get(), contents.size))
        throw ConversionError(errors::cannotRead(path, systemReason(error)));
    return contents;
}

void replaceFile(const std::filesystem::path& destination, const std::uint8_t* bytes, std::size_t size)
{
    const std::optional<DWORD> existing = requireDestinationWritable(destination);
    TemporaryFile temporary(destination);
    if (!temporary.created()) {
        if (existing && temporary.error() == ERROR_ACCESS_DENIED) {
            writeInPlace(destination, bytes, size);
            return;
        }
        throw ConversionError(errors::cannotCreate(destination, systemReason(temporary.error())));
    }
    if (existing)
        keepAttributes(temporary.file().get(), *existing);
    if (const DWORD error = writeAll(temporary.file().get(), bytes, size))
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (const DWORD error = temporary.file().close())
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (const DWORD error = temporary.moveTo(destination))
        throw ConversionError(errors::cannotCreate(destination, systemReason(error)));
}

} // namespace velmora
