#include "convert/core/batch_system.h"

#include <sys/resource.h>
#include <unistd.h>

namespace velmora {

namespace {

// Background work in the usual sense of nice(1): far below the window, still all idle cores.
constexpr int kBackgroundNiceness = 10;

} // namespace

std::uint64_t physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

void lowerCurrentThreadPriority()
{
#ifdef __linux__
    // Linux keeps a niceness per thread; elsewhere this call would lower the whole process.
    ::setpriority(PRIO_PROCESS, ::gettid(), kBackgroundNiceness);
#endif
}

} // namespace velmora
