// The worker the thumbnail decoder and the conversion preview share: a newer request replaces
// the waiting ones and cancels the one under way unless its owner keeps it.

#include <doctest/doctest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "picture/latest_request_worker.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Each job waits until it is cancelled or released, then records how it ended.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    int started = -1;
    bool release = false;
    std::vector<int> finished;
    std::vector<int> cancelled;
    int idle = 0;

    void run(int job, const ExecutionContext& context)
    {
        std::unique_lock lock(mutex);
        started = job;
        changed.notify_all();
        // The cancel flag is set without a word to this condition: look at it every few milliseconds.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!release && !context.cancelled() && std::chrono::steady_clock::now() < deadline)
            changed.wait_for(lock, 2ms);
        (context.cancelled() ? cancelled : finished).push_back(job);
        changed.notify_all();
    }

    template <class Condition>
    bool waitFor(Condition condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, condition);
    }
};

} // namespace

TEST_CASE("a newer request cancels the job under way, unless the owner keeps it, and replaces the waiting ones")
{
    Recorder recorder;
    LatestRequestWorker<int> worker([&](int job, const ExecutionContext& context) { recorder.run(job, context); },
                                    [&] {
                                        const std::lock_guard lock(recorder.mutex);
                                        ++recorder.idle;
                                        recorder.changed.notify_all();
                                    });
    std::thread thread([&] { worker.runLoop(); });

    worker.replace({1, 2});
    REQUIRE(recorder.waitFor([&] { return recorder.started == 1; }));
    // Kept: job 1 runs on, the repeat of it is taken out of the new jobs, which replace job 2;
    // an urgent job goes before them.
    worker.replace({1, 3, 4}, [](const int& current, std::vector<int>& jobs) {
        std::erase(jobs, current);
        return true;
    });
    worker.putFirst(6);
    CHECK(worker.busy());
    {
        const std::lock_guard lock(recorder.mutex);
        recorder.release = true;
        recorder.changed.notify_all();
    }
    REQUIRE(recorder.waitFor([&] { return recorder.idle == 1; }));
    CHECK(recorder.finished == std::vector<int>{1, 6, 3, 4});
    CHECK(recorder.cancelled.empty());

    // Not kept: job 7 is cancelled and 8 never starts; cancelling stops 9 and leaves the worker idle.
    {
        const std::lock_guard lock(recorder.mutex);
        recorder.release = false;
    }
    worker.replace({7, 8});
    REQUIRE(recorder.waitFor([&] { return recorder.started == 7; }));
    worker.replace({9});
    REQUIRE(recorder.waitFor([&] { return recorder.started == 9; }));
    worker.cancel();
    REQUIRE(recorder.waitFor([&] { return recorder.idle == 2; }));
    CHECK(recorder.cancelled == std::vector<int>{7, 9});
    CHECK(recorder.finished == std::vector<int>{1, 6, 3, 4});
    CHECK_FALSE(worker.busy());

    worker.stop();
    thread.join();
}
