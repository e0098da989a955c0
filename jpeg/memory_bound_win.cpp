/*
 * Asks Windows for the physical memory; the call fails unless dwLength is set first.
 */
#include "jpeg/memory_bound.h"

#include <windows.h>

namespace velmora {

std::uint64_t physicalMemoryBytes()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}

} // namespace velmora
