#pragma once
// What the batch engine asks of the operating system (batch_system_posix.cpp, batch_system_win.cpp).

#include <cstdint>

namespace velmora {

// The machine's physical memory in bytes, 0 when the system does not say.
std::uint64_t physicalMemoryBytes();

// Lets the calling thread yield to the program's other threads (a window's event loop) whenever
// they have work; it still gets every core nobody else wants.
void lowerCurrentThreadPriority();

} // namespace velmora
