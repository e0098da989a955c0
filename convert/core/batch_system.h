#pragma once
// What the batch engine asks of the operating system (batch_system_posix.cpp, batch_system_win.cpp).

#include <cstdint>

namespace velmora {

// The machine's physical memory in bytes, 0 when the system does not say.
std::uint64_t physicalMemoryBytes();

} // namespace velmora
