/*
 * Multiplies the system's page count by its page size, giving 0 when sysconf reports either as
 * unknown.
 */
#include "jpeg/memory_bound.h"

#include <unistd.h>

namespace velmora {

std::uint64_t physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return multiplyBytes(std::uint64_t(pages), std::uint64_t(pageSize));
}

} // namespace velmora
