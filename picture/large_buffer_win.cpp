/*
 * Takes large buffers from malloc and returns them with free, asking for one byte when none are
 * wanted, since malloc(0) may return null.
 */
#include "picture/large_buffer.h"

#include <cstdlib>
#include <new>

namespace velmora {

void LargeBufferRelease::operator()(std::uint8_t* bytes) const
{
    std::free(bytes);
}

LargeBuffer allocateLargeBuffer(std::size_t bytes)
{
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (!memory)
        throw std::bad_alloc();
    return LargeBuffer(static_cast<std::uint8_t*>(memory));
}

} // namespace velmora
