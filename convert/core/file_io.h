#pragma once
// Reading a whole source file and replacing a destination file, with the system's reason in
// every failure message. One implementation per operating system (file_io_posix.cpp, file_io_win.cpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "convert/core/large_buffer.h"

namespace velmora {

// The largest source file read into memory; no JPEG within the working-image bound comes near it.
inline constexpr std::uint64_t kMaxSourceFileBytes = std::uint64_t(1536) * 1024 * 1024;

// Reads all of the file; others may read it meanwhile but not write it (where the system can say so).
// Throws "Cannot open file ..." when it cannot be opened, "Cannot read file ..." when reading fails,
// and the out-of-resources error for a file beyond kMaxSourceFileBytes.
ByteBlock readWholeFile(const std::filesystem::path& path);

// Replaces (or creates) the destination with exactly these bytes, or leaves it as it was:
// the bytes go to a new file beside it, which then takes its place in one rename.
// Throws "Cannot create file ..." when the destination or its replacement cannot be created
// (a missing folder, a read-only or locked destination, no access) and "Cannot write file ..."
// when the bytes cannot all be written (a full disk); the new file never outlives a failure.
void replaceFile(const std::filesystem::path& destination, const std::uint8_t* bytes, std::size_t size);

} // namespace velmora
