/*
 * Asks GlobalMemoryStatusEx for the total physical memory.
 */
#include "convert/core/batch_system.h"

#include <windows.h>

namespace velmora {

std::uint64_t physicalMemoryBytes()
{
    MEMORYSTATUSEX status{};
    // The call fails unless dwLength already holds the structure's size.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? std::uint64_t(status.ullTotalPhys) : 0;
}

} // namespace velmora
