#pragma once
// Reading a whole source file and replacing a destination file, with the system's reason in
// every failure message. One implementation per operating system (file_io_posix.cpp, file_io_win.cpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "picture/large_buffer.h"

namespace velmora {

// A source file open for reading at any offset. Opening never waits: a FIFO, a device or a
// folder is refused with "Cannot open file ..." (the reason kNotRegularFile or the system's) before
// anything could block on it.
class SourceFile {
public:
    explicit SourceFile(const std::filesystem::path& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    std::uint64_t size() const { return size_; }
    // Up to count bytes at offset; fewer at the end of the file, 0 past it or on an error.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) const noexcept;

private:
    std::intptr_t handle_ = -1;   // a descriptor, or on Windows a HANDLE
    std::uint64_t size_ = 0;
};


// Reads all of the file; others may read it meanwhile but not write it (where the system can say so).
// Throws "Cannot open file ..." when it cannot be opened or is no regular file (a FIFO is refused
// without waiting for a writer), "Cannot read file ..." when reading fails, and the
// out-of-resources error for a file of more than maxBytes.
ByteBlock readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Replaces (or creates) the destination with exactly these bytes, or leaves it as it was:
// the bytes go to a new file with a short name of its own beside it, which then takes its place
// in one rename and keeps the replaced file's permissions (attributes on Windows). Where the
// folder takes no new file but the existing destination may be written, it is written in place.
// Throws "Cannot create file ..." when the destination or its replacement cannot be created
// (a missing folder, a read-only or locked destination, no access) and "Cannot write file ..."
// when the bytes cannot all be written (a full disk); the new file never outlives a failure.
void replaceFile(const std::filesystem::path& destination, const std::uint8_t* bytes, std::size_t size);

} // namespace velmora
