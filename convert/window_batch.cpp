#include "convert/window_batch.h"

#include "convert/core/batch_memory.h"
#include "jpeg/memory_bound.h"

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

// As many conversions at once as the machine has cores, within a quarter of its memory.
velmora::BatchLimits windowBatchLimits()
{
    return {std::max(1u, std::thread::hardware_concurrency()), velmora::conversionMemoryBound(),
            velmora::conversionMemoryOfFile};
}

std::vector<std::filesystem::path> destinationsOf(const std::vector<velmora::BatchItem>& items)
{
    std::vector<std::filesystem::path> destinations;
    destinations.reserve(items.size());
    for (const velmora::BatchItem& item : items)
        destinations.push_back(item.destination);
    return destinations;
}

} // namespace

WindowBatch::WindowBatch(QStringList shownSources, std::vector<velmora::BatchItem> items,
                         const velmora::ConversionOptions& options, bool keepGoing, QObject* parent)
    : QObject(parent)
    , shownSources_(std::move(shownSources))
    , maxKb_(options.maxKb)
    , keepGoing_(keepGoing)
    , destinations_(destinationsOf(items))
    , engine_(std::move(items), options, windowBatchLimits(), !keepGoing, eventsForThisThread())
{
}

// The engine reports on its worker threads; the calls are queued to this object, so that they
// run on its thread and die with it.
velmora::BatchEvents WindowBatch::eventsForThisThread()
{
    velmora::BatchEvents events;
    events.written = [this](std::size_t written, std::size_t total) {
        QMetaObject::invokeMethod(this, [this, written, total] { emit progressed(written, total); },
                                  Qt::QueuedConnection);
    };
    events.finished = [this] { QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection); };
    return events;
}

WindowBatch::~WindowBatch()
{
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

// Outputs reach the disk in list order, so the written ones are the first `written` files that
// did not fail; of those, the ones larger than the limit were written at the lowest quality.
QStringList WindowBatch::overLimitSources(const velmora::BatchOutcome& engineOutcome) const
{
    QStringList sources;
    if (maxKb_ <= 0)
        return sources;
    std::vector<bool> failed(destinations_.size(), false);
    for (const velmora::BatchFailure& failure : engineOutcome.failures)
        failed.at(failure.index) = true;
    std::size_t seen = 0;
    for (std::size_t index = 0; index < destinations_.size() && seen < engineOutcome.written; ++index) {
        if (failed[index])
            continue;
        ++seen;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(destinations_[index], error);
        if (!error && size > std::uintmax_t(maxKb_) * 1024)
            sources << QDir::toNativeSeparators(shownSources_.at(qsizetype(index)));
    }
    return sources;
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
    outcome.overLimitSources = overLimitSources(engineOutcome);
    for (const velmora::BatchFailure& failure : engineOutcome.failures) {
        const QString source = QDir::toNativeSeparators(shownSources_.at(qsizetype(failure.index)));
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
