// Measures the thumbnail list on a folder of photographs: refill time, time until the first
// screen is decoded and painted, decoding rate and event-loop latency while scrolling, memory.
//   thumbnail_bench FOLDER [PATTERN]
#include "thumbnails/thumbnail_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Fills a list on screen, waits until its first screen is ready, fills it again and then scrolls
// it by timer for ten seconds. The scroll timer, the probe timer and the closing quit run in the
// one event loop that app.exec() turns, so work that holds that loop shows up in the probe's
// figures. The order of the stages matters: the first refill and the first-screen wait must come
// before the second refill, or neither would be a first-time figure.
constexpr int kScrollSeconds = 10;
// 62.5 steps a second, which at 192 pixels each asks for 12000 pixels a second.
constexpr int kScrollStepMs = 16;
// About two hundred entries a second come into view, more than the decoder can keep up with,
// so the rate measured is the decoder's and not the scrolling's.
constexpr int kScrollStepPixels = 192;
constexpr int kProbeMs = 5;

// Returns milliseconds. Listing and captions sit inside one beginUpdate/endUpdate pair, while
// selecting the first entry comes after it and is still timed.
double refill(ThumbnailList& list, const QString& folderAndPattern)
{
    QElapsedTimer clock;
    clock.start();
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(folderAndPattern);
    for (int i = 0; i < list.count(); ++i)
        list.setCaption(i, list.path(i).section(u'/', -1), Qt::AlignCenter);
    list.endUpdate();
    list.setCurrentIndex(0);
    return double(clock.nsecsElapsed()) / 1e6;
}

// An entry holds up the answer only while it is neither decoded nor has a known pixel size. An
// empty list gives true, so the wait in main ends at once.
bool visibleDecoded(const ThumbnailList& list)
{
    for (int i = 0; i < list.count(); ++i) {
        const QRect rect = list.entryRect(i);
        if (rect.intersects(list.viewport()->rect()) && !list.isDecoded(i) && list.pixelSize(i).isEmpty())
            return false;
        // Later entries are taken to lie further out, so the search stops at the first one past
        // the right or bottom edge.
        if (rect.left() > list.viewport()->width() || rect.top() > list.viewport()->height())
            break;
    }
    return true;
}

// Entries whose place has come into view so far; the list only scrolls forward here.
int entriesReached(const ThumbnailList& list)
{
    // Entries scrolled off to the left have a negative left edge and still count, so the figure
    // grows as the list moves on.
    int reached = 0;
    while (reached < list.count() && list.entryRect(reached).left() < list.viewport()->width())
        ++reached;
    return reached;
}

// VmHWM is the peak resident size and VmRSS the present one; a system without this file gives
// "unknown".
QString memoryLine()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    QStringList parts;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM") || line.startsWith("VmRSS"))
            parts << QString::fromLatin1(line.simplified());
    return parts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: thumbnail_bench FOLDER [PATTERN]\n");
        return 2;
    }
    const QString folderAndPattern = QString::fromLocal8Bit(argv[1]) + u'/'
        + (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("*.jpg"));

    ThumbnailList list;
    list.resize(821, 662);   // the list's size in the designed window
    list.show();
    app.processEvents();

    const double cold = refill(list, folderAndPattern);
    QElapsedTimer firstScreen;
    firstScreen.start();
    while (!visibleDecoded(list))
        app.processEvents(QEventLoop::WaitForMoreEvents);
    // repaint() paints before it returns, so the painting falls inside the measured time.
    list.viewport()->repaint();
    const double firstScreenMs = double(firstScreen.nsecsElapsed()) / 1e6;
    const double warm = refill(list, folderAndPattern);
    std::printf("entries: %d\n", list.count());
    std::printf("refill: %.1f ms (first), %.1f ms (again)\n", cold, warm);
    std::printf("first screen decoded and painted: %.0f ms\n", firstScreenMs);

    int decoded = 0;
    QObject::connect(&list, &ThumbnailList::entryDecoded, [&] { ++decoded; });
    QTimer scroller;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        QScrollBar* bar = list.shownScrollBar();
        // setValue clamps to the bar's maximum, so at the end of a short folder the list just
        // stays there.
        bar->setValue(bar->value() + kScrollStepPixels);
    });
    QElapsedTimer probeClock;
    std::vector<qint64> lateness;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    // restart() gives the time since the previous tick: a loop held up so that 40 ms pass between
    // ticks records 35.
    QObject::connect(&probe, &QTimer::timeout, [&] { lateness.push_back(probeClock.restart() - kProbeMs); });
    const int reachedBefore = entriesReached(list);
    QElapsedTimer scrolling;
    scrolling.start();
    probeClock.start();
    scroller.start(kScrollStepMs);
    probe.start(kProbeMs);
    QTimer::singleShot(kScrollSeconds * 1000, &app, &QApplication::quit);
    app.exec();
    // Measured rather than taken as ten seconds, because the quit itself comes late when the loop
    // is busy.
    const double seconds = double(scrolling.nsecsElapsed()) / 1e9;
    // Sorted so that the worst delay is last; with 2000 samples the 99th percentile is the one at
    // index 1980.
    std::sort(lateness.begin(), lateness.end());
    std::printf("scrolling: %.1f entries came into view per second, %.1f thumbnails decoded per second\n",
                (entriesReached(list) - reachedBefore) / seconds, decoded / seconds);
    std::printf("event-loop delay while scrolling: worst %lld ms, 99th percentile %lld ms\n",
                static_cast<long long>(lateness.back()),
                static_cast<long long>(lateness[lateness.size() * 99 / 100]));
    std::printf("memory: %s\n", qPrintable(memoryLine()));
    return 0;
}
