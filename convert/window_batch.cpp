/*
 * Runs a batch on the engine's workers and passes its progress and result on as signals. Worker
 * callbacks only queue calls to this object, so `progressed` and `finished` are emitted on its own
 * thread. When the engine ends, finish collects its outcome and translates item indexes into the
 * paths the window shows.
 */
#include "convert/window_batch.h"

#include "convert/core/batch_memory.h"
#include "jpeg/memory_bound.h"

#include <QDir>
#include <algorithm>
#include <thread>

namespace {

// As many conversions at once as the machine has cores, within a quarter of its memory.
velmora::BatchLimits windowBatchLimits()
{
    // hardware_concurrency() may return 0 when the number of cores is unknown; at least one
    // conversion is still allowed.
    return {std::max(1u, std::thread::hardware_concurrency()), velmora::conversionMemoryBound(),
            velmora::conversionMemoryOfFile};
}

} // namespace

WindowBatch::WindowBatch(QStringList shownSources, std::vector<velmora::BatchItem> items,
                         const velmora::ConversionOptions& options, bool keepGoing, QObject* parent)
    : QObject(parent)
    , shownSources_(std::move(shownSources))
    , maxKb_(options.maxKb)
    , keepGoing_(keepGoing)
    , engine_(std::move(items), options, windowBatchLimits(), !keepGoing, eventsForThisThread())
{
}

// The engine reports on its worker threads; the calls are queued to this object, so that they
// run on its thread and die with it.
velmora::BatchEvents WindowBatch::eventsForThisThread()
{
    velmora::BatchEvents events;
    // The counts are captured by value, because the queued call runs after this callback has
    // returned.
    events.written = [this](std::size_t written, std::size_t total) {
        QMetaObject::invokeMethod(this, [this, written, total] { emit progressed(written, total); },
                                  Qt::QueuedConnection);
    };
    events.finished = [this] { QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection); };
    return events;
}

WindowBatch::~WindowBatch()
{
    // The callbacks hold `this`, so the workers must have ended before the object goes away;
    // cancelling first shortens the wait.
    engine_.cancel();
    engine_.wait();
}

void WindowBatch::start()
{
    engine_.start();
}

void WindowBatch::cancel()
{
    engine_.cancel();
}

void WindowBatch::finish()
{
    const velmora::BatchOutcome engineOutcome = engine_.wait();
    WindowBatchOutcome outcome;
    outcome.written = engineOutcome.written;
    outcome.total = engineOutcome.total;
    outcome.cancelled = engineOutcome.cancelled;
    outcome.overLimit = engineOutcome.overLimit;
    outcome.maxKb = maxKb_;
    outcome.keptExisting = engineOutcome.keptExisting.size();
    // Engine indexes count work items, so shownSources_ must hold one path per item, in the same
    // order.
    for (const std::size_t index : engineOutcome.overLimitItems)
        outcome.overLimitSources << QDir::toNativeSeparators(shownSources_.at(qsizetype(index)));
    for (const velmora::BatchFailure& failure : engineOutcome.failures) {
        const QString source = QDir::toNativeSeparators(shownSources_.at(qsizetype(failure.index)));
        // When keeping going, each failure is listed in `skipped` and `failed` stays false;
        // otherwise only the first failure is reported.
        if (keepGoing_) {
            outcome.skipped.push_back({source, failure.message});
        } else if (!outcome.failed) {
            outcome.failed = true;
            outcome.failureMessage = QString::fromUtf8(failure.message);
            outcome.failedSource = source;
        }
    }
    emit finished(outcome);
}
