#pragma once
// What a piece of work runs under, passed down as one: its cancel flag, the message pump that
// lets a waiting window breathe, and the memory it may take.

#include <atomic>
#include <cstdint>
#include <functional>

#include "jpeg/memory_bound.h"

namespace velmora {

// "Let pending messages run"; may be empty.
using MessagePump = std::function<void()>;

struct ExecutionContext {
    const std::atomic<bool>* cancel = nullptr;   // set by another thread: stop at the next row
    MessagePump pump = {};                       // may be empty
    std::uint64_t memoryLimit = conversionMemoryBound();

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void letMessagesRun() const
    {
        if (pump)
            pump();
    }
};

} // namespace velmora
