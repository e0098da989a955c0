#pragma once

#include <functional>

namespace velmora {

// "Let pending messages run"; may be empty.
using MessagePump = std::function<void()>;

} // namespace velmora
