#pragma once
// The window's batch in the background: the batch engine converts on worker threads, and what
// it reports comes back to the thread this object lives on as signals. It knows no window; the
// window locks, unlocks and reports in its own handlers.

#include "convert/core/batch.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

// A file that could not be converted: the source as the window shows it, the conversion's message.
struct WindowBatchFailure {
    QString source;
    std::string message;
};

// How a batch ended.
struct WindowBatchOutcome {
    std::size_t written = 0;
    std::size_t total = 0;
    bool cancelled = false;
    // Outputs written larger than the size limit of maxKb KB (0: no limit).
    std::size_t overLimit = 0;
    int maxKb = 0;
    // Outputs over the limit, as the window shows their sources, in list order.
    QStringList overLimitSources;
    // A failure ended the batch: the first in list order, the conversion's message and the source
    // as the window shows it.
    bool failed = false;
    QString failureMessage;
    QString failedSource;
    // A batch told to keep going: every file that could not be converted, in list order.
    std::vector<WindowBatchFailure> skipped;
    // Files not converted because their output was there already and was to be kept.
    std::size_t keptExisting = 0;
};

class WindowBatch : public QObject {
    Q_OBJECT
public:
    // `shownSources` are the work list's paths as the window shows them, one per item.
    // With `keepGoing` a file that fails is passed over, as velmora-convert's --keep-going does.
    WindowBatch(QStringList shownSources, std::vector<velmora::BatchItem> items,
                const velmora::ConversionOptions& options, bool keepGoing = false, QObject* parent = nullptr);
    // Cancels and waits for the workers; what they posted and has not arrived is dropped.
    ~WindowBatch() override;
    WindowBatch(const WindowBatch&) = delete;
    WindowBatch& operator=(const WindowBatch&) = delete;

    std::size_t total() const { return std::size_t(shownSources_.size()); }

    void start();
    // No further image starts; the batch then ends as usual, with `finished`.
    void cancel();

signals:
    // After each output written, in list order.
    void progressed(std::size_t written, std::size_t total);
    // Once, when every worker is done.
    void finished(const WindowBatchOutcome& outcome);

private:
    velmora::BatchEvents eventsForThisThread();
    void finish();

    const QStringList shownSources_;
    const int maxKb_;
    const bool keepGoing_;
    velmora::BatchConversion engine_;
};
