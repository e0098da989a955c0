/* Preloaded into velmora-convert by its tests: sysconf reports VELMORA_TEST_PHYSICAL_BYTES of
 * physical memory, so that the conversion memory bound, a quarter of it, can be made as small as
 * a test's pictures. Everything else goes to the C library. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

long sysconf(int name)
{
    static long (*real)(int);
    if (!real)
        real = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
    const char* bytes = getenv("VELMORA_TEST_PHYSICAL_BYTES");
    if (name == _SC_PHYS_PAGES && bytes) {
        const long page = real(_SC_PAGESIZE);
        return (long)(strtoull(bytes, NULL, 10) / (unsigned long long)page);
    }
    return real(name);
}
