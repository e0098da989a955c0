// Times the list's decoder on single files, so a change to decoding can be judged apart from
// the event loop: for each file, the best of several decodes into the 200 x 200 thumbnail box.
//   thumbnail_decode_bench FILE...
#include "thumbnails/thumbnail_decoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kRepeats = 5;

double bestDecodeMs(const QString& path, QSize* thumbnailSize)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        const ThumbnailResult result = decodeThumbnail(path, QSize(200, 200));
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
        *thumbnailSize = result.image.size();
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double total = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QSize thumbnail;
        const double ms = bestDecodeMs(path, &thumbnail);
        total += ms;
        std::printf("%8.2f ms  %4dx%-4d  %s\n", ms, thumbnail.width(), thumbnail.height(),
                    qPrintable(QFileInfo(path).fileName()));
    }
    if (argc > 1)
        std::printf("mean %.2f ms a file: %.0f thumbnails a second\n", total / (argc - 1), (argc - 1) * 1000.0 / total);
    return 0;
}
