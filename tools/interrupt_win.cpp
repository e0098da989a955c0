#include "interrupt.h"

#include <atomic>
#include <csignal>
#include <mutex>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// The console calls its control handler on a thread of its own, with no argument of ours.
std::mutex watchMutex;
std::function<void()>* interruptCall = nullptr;
std::atomic<int>* interruptSignal = nullptr;

// Ctrl+C and Ctrl+Break cancel the batch; closing the console, logging off and shutting down
// keep their usual effect.
BOOL WINAPI onControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const std::lock_guard lock(watchMutex);
    if (!interruptCall)
        return FALSE;
    int none = 0;
    if (interruptSignal->compare_exchange_strong(none, SIGINT))
        (*interruptCall)();
    return TRUE;
}

} // namespace

struct InterruptWatch::State {
    std::function<void()> onInterrupt;
    std::atomic<int> signal{0};
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : state_(std::make_unique<State>())
{
    state_->onInterrupt = std::move(onInterrupt);
    {
        const std::lock_guard lock(watchMutex);
        interruptCall = &state_->onInterrupt;
        interruptSignal = &state_->signal;
    }
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    ::SetConsoleCtrlHandler(onControl, FALSE);
    const std::lock_guard lock(watchMutex);
    interruptCall = nullptr;
    interruptSignal = nullptr;
}

int InterruptWatch::signalNumber() const
{
    return state_->signal.load();
}
