#pragma once
// Memory for the big working buffers of a conversion (pixels, the source file), left
// uninitialised: every byte is written before it is read, and the first touch of tens of
// megabytes is a noticeable part of a conversion. large_buffer_linux.cpp asks for huge pages.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velmora {

struct LargeBufferRelease {
    void operator()(std::uint8_t* bytes) const;
};

using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferRelease>;

// Throws std::bad_alloc when the memory is not there.
LargeBuffer allocateLargeBuffer(std::size_t bytes);

// A whole file's contents.
struct ByteBlock {
    LargeBuffer data;
    std::size_t size = 0;

    std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

} // namespace velmora
