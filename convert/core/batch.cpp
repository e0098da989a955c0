#include "convert/core/batch.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "convert/core/conversion.h"
#include "convert/core/errors.h"
#include "convert/core/output_path.h"
#include "jpeg/memory_bound.h"

namespace velmora {

namespace {

// Runs one step of a file and turns whatever it throws into that file's failure.
template <class Step>
std::optional<BatchFailure> failureOf(std::size_t index, Step step)
{
    try {
        step();
        return std::nullopt;
    } catch (const ConversionError& error) {
        return BatchFailure{index, error.what(), error.detail()};
    } catch (const std::exception& error) {
        return BatchFailure{index, error.what(), {}};
    }
}

} // namespace

BatchConversion::BatchConversion(std::vector<BatchItem> items, const ConversionOptions& options, BatchLimits limits,
                                 bool stopAtFirstFailure, BatchEvents events)
    : items_(std::move(items))
    , options_(options)
    , limits_(std::move(limits))
    , stopAtFirstFailure_(stopAtFirstFailure)
    , events_(std::move(events))
{
    outcome_.total = items_.size();
}

BatchConversion::~BatchConversion()
{
    cancel();
    workers_.clear();
}

void BatchConversion::start()
{
    const std::size_t wanted = std::min<std::size_t>(std::max(1u, limits_.jobs), items_.size());
    // At least one worker, so that even an empty or cancelled batch ends through the same path.
    const std::size_t count = std::max<std::size_t>(1, wanted);
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
        runningWorkers_ = unsigned(count);
    }
    for (std::size_t i = 0; i < count; ++i)
        workers_.emplace_back([this] { work(); });
}

void BatchConversion::cancel()
{
    stop_ = true;
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

BatchOutcome BatchConversion::wait()
{
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return over_ || !started_; });
    }
    workers_.clear();
    const std::lock_guard lock(mutex_);
    return outcome_;
}

void BatchConversion::work()
{
    std::unique_lock lock(mutex_);
    while (const std::optional<Admission> admission = admitNext(lock)) {
        lock.unlock();
        Result result = convertOne(*admission);
        lock.lock();
        park(admission->index, std::move(result));
        commitReady(lock);
    }
    finishWorker(lock);
}

// Files are claimed and admitted in list order. An admitted file never waits for a later one, and
// the earliest one admitted never waits for anything, so the memory held always comes free again.
std::optional<BatchConversion::Admission> BatchConversion::admitNext(std::unique_lock<std::mutex>& lock)
{
    if (startsNoMore() || nextToClaim_ == items_.size())
        return std::nullopt;
    const std::size_t index = nextToClaim_++;
    std::optional<BatchFailure> folderGone = folderGoneFailure(index);
    lock.unlock();
    const std::uint64_t bytes
        = limits_.estimate && !folderGone ? limits_.estimate(items_[index].source, options_) : 0;
    lock.lock();
    changed_.wait(lock, [&] { return startsNoMore() || (nextToAdmit_ == index && fits(bytes)); });
    if (startsNoMore())
        return std::nullopt;
    ++nextToAdmit_;
    const ExecutionContext context{&stop_, {}, remainingBytes(limits_.memoryBudget, reservedBytes_)};
    reservedBytes_ += bytes;
    ++converting_;
    outcome_.peakReservedBytes = std::max(outcome_.peakReservedBytes, reservedBytes_);
    outcome_.peakConverting = std::max(outcome_.peakConverting, converting_);
    changed_.notify_all();
    return Admission{index, bytes, context, std::move(folderGone)};
}

// A file larger than the whole budget still runs, alone: its conversion then decides whether it fits.
bool BatchConversion::fits(std::uint64_t bytes) const
{
    return reservedBytes_ == 0 || reservedBytes_ + bytes <= limits_.memoryBudget;
}

BatchConversion::Result BatchConversion::convertOne(const Admission& admission)
{
    Result result;
    result.reserved = admission.reserved;
    const std::filesystem::path& source = items_[admission.index].source;
    if (admission.folderGone) {
        result.failure = admission.folderGone;
        return result;
    }
    if (options_.existing == ExistingOutput::Skip) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(items_[admission.index].destination, error))) {
            result.keptExisting = true;
            return result;
        }
    }
    result.failure = failureOf(admission.index, [&] {
        try {
            result.encoded = encodeConversion(source, options_, admission.context);
        } catch (const ConversionCancelled&) {
            result.cancelled = true;
        }
    });
    return result;
}

// Only the encoded stream stays while a converted file waits for its turn.
void BatchConversion::park(std::size_t index, Result result)
{
    const bool nothingToWrite = result.failure || result.cancelled || result.keptExisting;
    const std::uint64_t kept = nothingToWrite ? 0 : std::min<std::uint64_t>(result.reserved, result.encoded.size);
    reservedBytes_ -= result.reserved - kept;
    result.reserved = kept;
    --converting_;
    if (result.failure && stopAtFirstFailure_)
        stopped_ = true;
    parked_.emplace(index, std::move(result));
    changed_.notify_all();
}

// One worker at a time writes the files whose turn has come; the others go on converting meanwhile.
void BatchConversion::commitReady(std::unique_lock<std::mutex>& lock)
{
    if (committing_)
        return;
    committing_ = true;
    for (auto ready = parked_.find(nextToCommit_); ready != parked_.end(); ready = parked_.find(nextToCommit_)) {
        const std::size_t index = ready->first;
        Result result = std::move(ready->second);
        parked_.erase(ready);
        const bool discard = (stopAtFirstFailure_ && !outcome_.failures.empty()) || cancelled_ || result.cancelled;
        std::optional<BatchFailure> failure;
        if (!discard) {
            lock.unlock();
            failure = commit(index, result);
            lock.lock();
        }
        reservedBytes_ -= result.reserved;
        ++nextToCommit_;
        if (failure && stopAtFirstFailure_)
            stopped_ = true;
        changed_.notify_all();
    }
    committing_ = false;
}

// Writes one output, or reports the failure of its conversion or of the write; called without the lock.
std::optional<BatchFailure> BatchConversion::commit(std::size_t index, Result& result)
{
    std::optional<BatchFailure> failure = std::move(result.failure);
    if (result.keptExisting) {
        const std::lock_guard lock(mutex_);
        outcome_.keptExisting.push_back(index);
        return std::nullopt;
    }
    if (!failure) {
        {
            const std::lock_guard lock(mutex_);
            failure = folderGoneFailure(index);
        }
        if (!failure) {
            failure = failureOf(index, [&] {
                std::filesystem::path destination = items_[index].destination;
                // Outputs are written one at a time in list order, so the free name found is still free.
                std::error_code error;
                if (options_.existing == ExistingOutput::Number
                    && std::filesystem::exists(std::filesystem::symlink_status(destination, error)))
                    destination = numberedFreePath(destination);
                writeConversion(destination, result.encoded);
            });
            if (failure)
                noteIfFolderGone(*failure);
        }
    }
    const bool overLimit = !failure && overSizeLimit(result.encoded, options_);
    result.encoded = {};
    std::size_t written = 0;
    {
        const std::lock_guard lock(mutex_);
        if (failure)
            outcome_.failures.push_back(*failure);
        else
            written = ++outcome_.written;
        if (overLimit) {
            ++outcome_.overLimit;
            outcome_.overLimitItems.push_back(index);
        }
    }
    if (failure && events_.failed)
        events_.failed(*failure);
    else if (!failure && events_.written)
        events_.written(written, items_.size());
    return failure;
}

// The failure a file's write would meet in a folder already found gone: the same message, with
// this file's name. Called with the lock held.
std::optional<BatchFailure> BatchConversion::folderGoneFailure(std::size_t index) const
{
    const std::filesystem::path& destination = items_[index].destination;
    const auto gone = goneFolders_.find(destination.parent_path());
    if (gone == goneFolders_.end())
        return std::nullopt;
    return BatchFailure{index, errors::cannotCreate(destination, gone->second), {}};
}

// After a write failed: when the output could not be created because its folder no longer
// exists, the files after it are not converted for nothing. Called without the lock.
void BatchConversion::noteIfFolderGone(const BatchFailure& writeFailure)
{
    const std::filesystem::path& destination = items_[writeFailure.index].destination;
    const std::filesystem::path folder = destination.parent_path();
    const std::string prefix = errors::cannotCreate(destination, {});
    if (folder.empty() || !writeFailure.message.starts_with(prefix))
        return;
    // Gone, or something else in its place; a folder that cannot be looked at is left alone.
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(folder, error).type();
    if (type == std::filesystem::file_type::directory || type == std::filesystem::file_type::none
        || type == std::filesystem::file_type::unknown)
        return;
    const std::lock_guard lock(mutex_);
    goneFolders_.emplace(folder, writeFailure.message.substr(prefix.size()));
}

void BatchConversion::finishWorker(std::unique_lock<std::mutex>& lock)
{
    if (--runningWorkers_ > 0)
        return;
    const bool stoppedByFailure = stopAtFirstFailure_ && !outcome_.failures.empty();
    const std::size_t done = outcome_.written + outcome_.failures.size() + outcome_.keptExisting.size();
    outcome_.cancelled = cancelled_ && !stoppedByFailure && done < items_.size();
    lock.unlock();
    if (events_.finished)
        events_.finished();
    lock.lock();
    over_ = true;
    changed_.notify_all();
}

BatchOutcome convertBatch(std::vector<BatchItem> items, const ConversionOptions& options, BatchLimits limits,
                          bool stopAtFirstFailure, BatchEvents events)
{
    BatchConversion batch(std::move(items), options, std::move(limits), stopAtFirstFailure, std::move(events));
    batch.start();
    return batch.wait();
}

} // namespace velmora
