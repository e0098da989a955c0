#pragma once
// Ctrl+C and termination requests while velmora-convert runs: instead of ending the process at
// once, which could leave a half-made temporary output behind, they call onInterrupt (from a
// thread of its own), which cancels the batch. One implementation per operating system.

#include <functional>
#include <memory>

class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    // Gives the signals back their previous handling.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The first signal that arrived (SIGINT for Ctrl+C, SIGTERM), 0 while none has.
    int signalNumber() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
