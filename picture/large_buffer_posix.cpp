#include "picture/large_buffer.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace velmora {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

} // namespace

void LargeBufferRelease::operator()(std::uint8_t* bytes) const
{
    std::free(bytes);
}

// With transparent huge pages on request (the usual "madvise" setting), a buffer of 2 MiB pages
// takes one fault per 2 MiB instead of one per 4 KiB; that alone halves the time of a full-size
// conversion. Smaller buffers gain nothing from it.
LargeBuffer allocateLargeBuffer(std::size_t bytes)
{
    if (bytes < kHugePage) {
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (!memory)
            throw std::bad_alloc();
        return LargeBuffer(static_cast<std::uint8_t*>(memory));
    }
    if (bytes > SIZE_MAX - kHugePage)
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: where huge pages are unavailable the buffer works with ordinary ones.
    ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return LargeBuffer(static_cast<std::uint8_t*>(memory));
}

} // namespace velmora
