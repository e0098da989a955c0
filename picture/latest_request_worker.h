#pragma once
// One worker for work where the latest request wins: the thumbnail list's decoder and the
// conversion preview. A newer request replaces the waiting ones and cancels the job under way
// (through its execution context) unless the owner keeps it; the owner runs the loop on a
// thread of its choosing (the thumbnails' at the lowest priority).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "picture/execution.h"

namespace velmora {

template <class Job>
class LatestRequestWorker {
public:
    // run does one job on the worker's thread; a cancel of the job is seen in the context.
    // becameIdle, when given, is called there after a job that leaves nothing waiting.
    explicit LatestRequestWorker(std::function<void(const Job&, const ExecutionContext&)> run,
                                 std::function<void()> becameIdle = {})
        : run_(std::move(run))
        , becameIdle_(std::move(becameIdle))
    {
    }

    // Works through the jobs until stop(); run it on the worker's own thread.
    void runLoop()
    {
        ExecutionContext context;
        context.cancel = &cancel_;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (quit_)
                return;
            current_ = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            cancel_ = false;
            lock.unlock();
            run_(current_, context);
            lock.lock();
            busy_ = false;
            if (jobs_.empty() && becameIdle_ && !quit_) {
                lock.unlock();
                becameIdle_();
                lock.lock();
            }
        }
    }

    // Ends runLoop once the job under way gives up, dropping what waits.
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
            jobs_.clear();
            cancel_ = true;
        }
        wake_.notify_all();
    }

    // Replaces the waiting jobs. keepCurrent, asked while a job is under way, may take a repeat
    // of it out of the new jobs and says whether it runs on; without it the job is cancelled.
    void replace(std::vector<Job> jobs,
                 const std::function<bool(const Job& current, std::vector<Job>& jobs)>& keepCurrent = {})
    {
        {
            const std::lock_guard lock(mutex_);
            const bool keep = busy_ && keepCurrent && keepCurrent(current_, jobs);
            if (busy_ && !keep)
                cancel_ = true;
            jobs_.clear();
            for (Job& job : jobs)
                jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

    // Puts one job before all waiting ones; the job under way runs on.
    void putFirst(Job job)
    {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_front(std::move(job));
        }
        wake_.notify_all();
    }

    // Drops the waiting jobs and cancels the one under way.
    void cancel()
    {
        const std::lock_guard lock(mutex_);
        jobs_.clear();
        if (busy_)
            cancel_ = true;
    }

    bool busy() const
    {
        const std::lock_guard lock(mutex_);
        return busy_;
    }

private:
    std::function<void(const Job&, const ExecutionContext&)> run_;
    std::function<void()> becameIdle_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    Job current_{};
    bool busy_ = false;
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
};

} // namespace velmora
