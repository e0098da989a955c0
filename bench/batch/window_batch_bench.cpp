// Runs the window's batch as a user would: the window shown (offscreen unless a display is
// chosen), the photographs of one folder listed and all selected, the options set, Start pressed.
// Prints the batch's wall time, how late the window's event loop came round meanwhile, memory,
// and what the batch engine reckons each conversion needs.
//   window_batch_bench FOLDER OUTPUT [square]
//     square: fit to width 800 on a square canvas turned "+90"; otherwise fit to width 800. Quality 90.
#include "app/main_window.h"
#include "convert/core/batch_memory.h"
#include "jpeg/memory_bound.h"
#include "convert/core/rotation.h"
#include "system/application.h"
#include "system/settings_store.h"
#include "widgets/spin_edit.h"
#include "thumbnails/thumbnail_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The interval asked of the probe timer. It is subtracted from each measured gap, so a gap of 12
// ms counts as 7 ms late.
constexpr int kProbeMs = 5;
// Limits the wait for the settings as well as the one for the thumbnails. When it runs out the
// benchmark carries on with what is there.
constexpr int kThumbnailWaitMs = 20000;

// Records the messages the window shows instead of opening them.
class RecordingDialogs final : public Dialogs {
public:
    // In the order shown, with errors and ordinary messages together. main takes the first one as
    // the batch's outcome.
    QStringList messages;

    void message(QWidget*, const QString& text, const QString&, Icon) override { messages << text; }
    // Answers no without asking, so that no dialog holds up an unattended run; the two pickers
    // below likewise return nothing chosen.
    bool question(QWidget*, const QString&, const QString&, Icon) override { return false; }
    std::optional<QString> pickFolder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QColor> pickColour(QWidget*, const QColor&) override { return std::nullopt; }
    void error(QWidget*, const QString& text) override { messages << text; }
};

// Finds the line of /proc/self/status that starts with field and returns its number, in kilobytes.
// field includes the colon: for "VmRSS:" the first 7 characters go, the name and the tab, and
// simplified() leaves "123456 kB", of which the first word is taken. Returns -1 if the file cannot
// be opened or has no such line.
qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1).simplified().split(' ').value(0).toLongLong();
    return -1;
}

// True once every entry that meets the viewport has its thumbnail; also true for an empty list.
// The search ends at the first entry that begins beyond the right or bottom edge, which counts on
// entries being laid out in list order.
bool visibleDecoded(const ThumbnailList& list)
{
    for (int i = 0; i < list.count(); ++i) {
        const QRect rect = list.entryRect(i);
        if (rect.left() > list.viewport()->width() || rect.top() > list.viewport()->height())
            break;
        if (rect.intersects(list.viewport()->rect()) && !list.isDecoded(i))
            return false;
    }
    return true;
}

// Sleeps in the event loop between events; a slow tick makes sure the timeout is seen.
void waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QTimer tick;
    tick.start(100);
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. Nothing tells the caller whether the condition or the timeout ended the wait.
    while (!condition() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Has to follow the restoring of the settings, which would otherwise put the stored values over
// these.
void setOptions(TForm_DoreRod& window, bool square)
{
    window.sed_W->setValue(800);
    window.sed_Q->setValue(90);
    window.cbx_Fixed->setChecked(true);
    window.cbx_OrgW->setChecked(true);
    window.cbx_OrgH->setChecked(false);
    window.cbx_Ratio->setChecked(false);
    window.cbx_Square->setChecked(square);
    window.cbx_Center->setChecked(true);
    window.cbx_Rotate->setCurrentIndex(square ? window.cbx_Rotate->findText(QStringLiteral("+90")) : 0);
}

// Builds the options by hand, with the mode fixed to FitWidth, so it must be kept in step with
// setOptions for the estimate to describe the batch that is run. The largest file's figure is the
// one printed.
void printEstimates(const ThumbnailList& list, const TForm_DoreRod& window)
{
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    options.width = window.sed_W->value();
    options.square = window.cbx_Square->isChecked();
    options.rotation = velmora::parseRotation(window.cbx_Rotate->currentText().toStdString());
    std::uint64_t largest = 0;
    for (int i = 0; i < list.count(); ++i)
        largest = std::max(largest, velmora::conversionMemoryOfFile(
                                        std::filesystem::path(QFile::encodeName(list.path(i)).toStdString()), options));
    // hardware_concurrency() may return 0 when the number is unknown; it is then shown as one
    // worker.
    std::printf("engine: %u workers, memory budget %.0f MB, largest estimate of one conversion %.1f MB\n",
                std::max(1u, std::thread::hardware_concurrency()), double(velmora::conversionMemoryBound()) / 1048576.0,
                double(largest) / 1048576.0);
}

} // namespace

// Returns 0 if the first message was the one for a finished batch, 1 for any other outcome, and 2
// for missing arguments.
int main(int argc, char** argv)
{
    VelmoraApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_batch_bench FOLDER OUTPUT [square]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const bool square = argc > 3 && qstrcmp(argv[3], "square") == 0;

    // Redirects the settings before the window exists, so the run neither reads nor changes the
    // user's own. Declared ahead of the window, the folder is removed only after the window is
    // gone.
    QTemporaryDir settings;
    SettingsStore::setRootFolderForTesting(settings.path());
    auto dialogs = std::make_unique<RecordingDialogs>();
    // Taken before the pointer is moved into the window; the object itself stays where it is, so
    // the messages can be read as long as the window lives.
    RecordingDialogs& recorded = *dialogs;
    TForm_DoreRod window(std::move(dialogs));
    window.show();
    // RestoreSettings runs at an idle moment after show(), so the event loop must turn until it
    // has removed itself.
    waitUntil([&] { return !window.isRestoreSettingsInstalled(); }, kThumbnailWaitMs);

    ThumbnailList& list = *window.simg_Jpg;
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(QDir::toNativeSeparators(folder) + QDir::separator() + QStringLiteral("*.jpg"));
    list.endUpdate();
    list.setCurrentIndex(0);
    list.selectAll();
    setOptions(window, square);
    window.lbl_NewPath->setText(QDir::toNativeSeparators(output));
    // As a user sees it: the thumbnails in view are there before Start is pressed.
    waitUntil([&] { return visibleDecoded(list); }, kThumbnailWaitMs);
    printEstimates(list, window);
    // Read after the thumbnails are decoded, so they are part of the starting figure.
    const qint64 residentBefore = statusKilobytes("VmRSS:");

    std::vector<qint64> lateness;
    QElapsedTimer probeClock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QStringList progressSeen;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // restart() gives the time since the previous probe and begins the next gap in one step.
        lateness.push_back(probeClock.restart() - kProbeMs);
        // Only a change from the last text is kept. A text that comes and goes between two probes
        // is not seen.
        if (progressSeen.isEmpty() || progressSeen.last() != window.lbl_Progress->text())
            progressSeen << window.lbl_Progress->text();
    });

    QElapsedTimer batchClock;
    batchClock.start();
    // The probe starts after this call returns, so time spent inside the handler counts towards
    // the batch but not towards the event-loop delay.
    window.btn_StartClick(&window);
    probeClock.start();
    probe.start(kProbeMs);
    // Gives up after an hour.
    waitUntil([&] { return !window.isBatchRunning(); }, 3600 * 1000);
    const double seconds = double(batchClock.nsecsElapsed()) / 1e9;
    probe.stop();

    std::sort(lateness.begin(), lateness.end());
    std::printf("files: %d, batch: %.2f s, message: %s\n", list.count(), seconds,
                qPrintable(recorded.messages.value(0).replace(u'\n', u' ')));
    // An empty vector has no back(). The index stays in range for any other size: 200 probes give
    // 198, a single probe gives 0.
    if (!lateness.empty())
        std::printf("event-loop delay during the batch: worst %lld ms, 99th percentile %lld ms, %zu probes\n",
                    static_cast<long long>(lateness.back()),
                    static_cast<long long>(lateness[lateness.size() * 99 / 100]), lateness.size());
    std::printf("progress: %lld distinct texts seen during the batch, \"%s\" at its end\n",
                static_cast<long long>(progressSeen.size()), qPrintable(window.lbl_Progress->text()));
    // VmHWM is the peak of the process's whole life, so it can stem from the thumbnails rather
    // than the batch.
    std::printf("memory: resident before the batch %.1f MB, peak %.1f MB\n", double(residentBefore) / 1024.0,
                double(statusKilobytes("VmHWM:")) / 1024.0);
    window.close();
    // value(0) is an empty string when no message came, which counts as failure.
    return recorded.messages.value(0) == QStringLiteral("轉換結束") ? 0 : 1;
}
