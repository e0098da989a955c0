#pragma once
// The window's batch in the background: the batch engine converts on worker threads, its events
// come back to the window's thread as queued calls, and the list, the options and Start take no
// input until it is over, so that what the user sees is what is converted.

#include "convert/core/batch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QShortcut;
class QWidget;
class TForm_DoreRod;

class WindowBatch : public QObject {
public:
    // `sources` are the work list's paths as the window shows them, one per item.
    WindowBatch(TForm_DoreRod& window, QStringList sources, std::vector<velmora::BatchItem> items,
                const velmora::ConversionOptions& options);
    ~WindowBatch() override;
    WindowBatch(const WindowBatch&) = delete;
    WindowBatch& operator=(const WindowBatch&) = delete;

    void start();
    // Esc: no further image starts; the batch then ends as usual and says how far it came.
    void cancel();
    // The window closes: cancels, waits for the workers and gives the window back, without a message.
    void abandon();

private:
    velmora::BatchEvents eventsForTheWindow();
    void lockWindow();
    void unlockWindow();
    void showProgress(std::size_t written);
    void finish();
    void report(const velmora::BatchOutcome& outcome);

    TForm_DoreRod& window_;
    const QStringList sources_;
    velmora::BatchConversion engine_;
    std::unique_ptr<QShortcut> escape_;
    QPointer<QWidget> focusBefore_;
    bool windowLocked_ = false;
};
