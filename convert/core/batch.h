#pragma once
// The batch engine: one list of files, one snapshot of the options, converted on worker threads.
// The window and velmora-convert both run their batches through it, so both keep the same rules:
// - outputs reach the disk in list order: when file k fails, every file before it is written and
//   nothing of the files after it is on disk (their conversions finish or are discarded);
// - a batch stops at its first failure in list order, unless it is told to keep going;
// - cancel: no further conversion starts, the ones in flight stop at their next row and are
//   discarded with whatever else is not written yet (no partial output, no temporary file); the
//   outputs written before stay, and a write already under way completes;
// - at most `jobs` conversions at once, and fewer when their memory would pass the budget; each
//   conversion runs in an execution context whose memory limit is the budget less what the others
//   in flight have reserved, so that one whose estimate fell short cannot push the total past it;
// - an output whose file is already there is replaced, left alone without converting its source,
//   or written beside it under a numbered name, as the options' ExistingOutput says;
// - an output that cannot be created because its folder is gone (looked at once, when the write
//   fails) fails so for every later file of that folder too, without converting it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/core/options.h"
#include "jpeg/jpeg_encode.h"
#include "picture/execution.h"

namespace velmora {

struct BatchItem {
    std::filesystem::path source;
    std::filesystem::path destination;
};

// What one conversion of `source` will need in memory, in bytes, judged from its header before
// anything is decoded. It never throws: a file it cannot judge fails in the conversion itself.
using MemoryEstimate = std::function<std::uint64_t(const std::filesystem::path& source, const ConversionOptions&)>;

struct BatchLimits {
    unsigned jobs = 1;                 // conversions at once, at least 1
    std::uint64_t memoryBudget = 0;    // bytes the conversions in flight may take together
    MemoryEstimate estimate;           // empty: every conversion counts as needing nothing
};

struct BatchFailure {
    std::size_t index = 0;             // into the work list
    std::string message;               // the conversion's own message text, as the window shows it
    std::string detail;                // the library's own reason, when it gave one (ConversionError::detail)
};

// The callbacks run on the batch's worker threads, one at a time, in the order of the events.
struct BatchEvents {
    // An output has been written; `written` of `total` are on disk now.
    std::function<void(std::size_t written, std::size_t total)> written;
    // A file failed; with stopAtFirstFailure this is the only failure the batch reports.
    std::function<void(const BatchFailure&)> failed;
    // The batch is over: every worker is done with its last file. Called exactly once.
    std::function<void()> finished;
};

struct BatchOutcome {
    std::size_t written = 0;
    std::size_t total = 0;
    std::vector<BatchFailure> failures;    // in list order
    bool cancelled = false;                // cancelled before every file was written or had failed
    std::size_t overLimit = 0;             // outputs written larger than the options' size limit
    std::vector<std::size_t> overLimitItems;   // their indexes, in list order
    // Sources not converted because their output was there already (ExistingOutput::Skip), in list order.
    std::vector<std::size_t> keptExisting;
    // The engine's own account: most conversions at once, most memory reserved for them at once.
    unsigned peakConverting = 0;
    std::uint64_t peakReservedBytes = 0;
};

class BatchConversion {
public:
    BatchConversion(std::vector<BatchItem> items, const ConversionOptions& options, BatchLimits limits,
                    bool stopAtFirstFailure, BatchEvents events = {});
    // Cancels and waits for the workers.
    ~BatchConversion();
    BatchConversion(const BatchConversion&) = delete;
    BatchConversion& operator=(const BatchConversion&) = delete;

    // Starts the workers and returns at once. Call it once.
    void start();
    // Safe from any thread, also before start() or after the end.
    void cancel();
    // Waits until the batch is over (returns at once if it was never started).
    BatchOutcome wait();

private:
    struct Admission {
        std::size_t index = 0;
        std::uint64_t reserved = 0;
        ExecutionContext context;          // the conversion's own: its memory limit, the batch's stop flag
        std::optional<BatchFailure> folderGone;    // fails without being converted
    };
    struct Result {
        EncodedJpeg encoded;
        std::optional<BatchFailure> failure;
        bool cancelled = false;        // stopped part-way by cancel(): nothing to write
        bool keptExisting = false;     // its output is there already and stays: nothing to write
        std::uint64_t reserved = 0;
    };

    void work();
    std::optional<Admission> admitNext(std::unique_lock<std::mutex>& lock);
    bool fits(std::uint64_t bytes) const;
    Result convertOne(const Admission& admission);
    void park(std::size_t index, Result result);
    void commitReady(std::unique_lock<std::mutex>& lock);
    std::optional<BatchFailure> commit(std::size_t index, Result& result);
    bool startsNoMore() const { return cancelled_ || stopped_; }
    void finishWorker(std::unique_lock<std::mutex>& lock);
    std::optional<BatchFailure> folderGoneFailure(std::size_t index) const;
    void noteIfFolderGone(const BatchFailure& writeFailure);

    const std::vector<BatchItem> items_;
    const ConversionOptions options_;
    const BatchLimits limits_;
    const bool stopAtFirstFailure_;
    const BatchEvents events_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextToClaim_ = 0;      // claims and admissions both go in list order
    std::size_t nextToAdmit_ = 0;
    std::size_t nextToCommit_ = 0;
    std::uint64_t reservedBytes_ = 0;
    unsigned converting_ = 0;
    std::map<std::size_t, Result> parked_;    // converted or failed, waiting for their turn
    // Output folders found gone after a write failed there, with the system's reason it gave.
    std::map<std::filesystem::path, std::string> goneFolders_;
    bool committing_ = false;
    bool cancelled_ = false;
    std::atomic<bool> stop_{false};    // what the conversions in flight look at, row by row
    bool stopped_ = false;             // a failure ended the batch
    unsigned runningWorkers_ = 0;
    bool started_ = false;
    bool over_ = false;
    BatchOutcome outcome_;
    std::vector<std::jthread> workers_;
};

// Runs a whole batch on the calling thread's behalf and returns when it is over.
BatchOutcome convertBatch(std::vector<BatchItem> items, const ConversionOptions& options, BatchLimits limits,
                          bool stopAtFirstFailure, BatchEvents events = {});

} // namespace velmora
