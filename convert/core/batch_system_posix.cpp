/*
 * Works out physical memory as sysconf's page count times its page size.
 */
#include "convert/core/batch_system.h"

#include <unistd.h>

namespace velmora {

std::uint64_t physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure; widening first keeps a 32-bit long from overflowing.
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

} // namespace velmora
