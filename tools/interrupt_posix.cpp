#include "interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler may do little more than write(2): it hands the signal number to the watching
// thread through this pipe, whose write end it alone knows.
std::atomic<int> pipeToWatcher{-1};

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = pipeToWatcher.load();
    if (fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = saved;
}

constexpr int kWatched[] = {SIGINT, SIGTERM};
constexpr unsigned char kQuit = 0;

} // namespace

struct InterruptWatch::State {
    int readEnd = -1;
    int writeEnd = -1;
    std::atomic<int> signal{0};
    struct sigaction previous[std::size(kWatched)];
    std::thread watcher;
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : state_(std::make_unique<State>())
{
    int ends[2];
    if (::pipe(ends) != 0)
        return;   // without a pipe the signals keep their usual effect
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    state_->readEnd = ends[0];
    state_->writeEnd = ends[1];
    pipeToWatcher = ends[1];
    State* state = state_.get();
    state->watcher = std::thread([state, onInterrupt = std::move(onInterrupt)] {
        for (;;) {
            unsigned char byte = kQuit;
            const ssize_t got = ::read(state->readEnd, &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != 1 || byte == kQuit)
                return;
            int none = 0;
            if (state->signal.compare_exchange_strong(none, byte))
                onInterrupt();
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        ::sigaction(kWatched[i], &action, &state_->previous[i]);
        // A signal ignored on entry (a background job of a script, nohup) stays ignored.
        if (state_->previous[i].sa_handler == SIG_IGN)
            ::sigaction(kWatched[i], &state_->previous[i], nullptr);
    }
}

InterruptWatch::~InterruptWatch()
{
    if (state_->writeEnd < 0)
        return;
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &state_->previous[i], nullptr);
    pipeToWatcher = -1;
    const unsigned char quit = kQuit;
    (void)!::write(state_->writeEnd, &quit, 1);
    state_->watcher.join();
    ::close(state_->readEnd);
    ::close(state_->writeEnd);
}

int InterruptWatch::signalNumber() const
{
    return state_->signal.load();
}
