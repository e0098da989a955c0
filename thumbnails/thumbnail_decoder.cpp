#include "thumbnails/thumbnail_decoder.h"

#include "system/native_path.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QThread>
#include <algorithm>

#include "jpeg/memory_bound.h"

namespace {

// Bigger files are no photographs a seller lists; reading them would only cost memory.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

bool startsLikeJpeg(QIODevice& device)
{
    const QByteArray start = device.read(2);
    const bool jpeg = start.size() == 2 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8;
    return device.seek(0) && jpeg;
}

ThumbnailResult readWithQt(QByteArray& bytes, QSize box)
{
    ThumbnailResult result;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isEmpty())
        return result;
    result.fullSize = size;
    // Qt's readers hold the whole picture at four bytes a pixel: the conversion's bound holds for it.
    if (std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4 > velmora::conversionMemoryBound())
        return result;
    const QSize target = fittedThumbnailSize(size, box);
    reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return result;
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                 : QImage::Format_RGB32);
    return result;
}

} // namespace

ThumbnailResult decodeThumbnail(const std::filesystem::path& path, QSize box, const std::atomic<bool>* cancel,
                                bool autoOrient)
{
    try {
        // Unbuffered: libjpeg keeps its own buffer, and reads no further than it needs.
        QFile file;
        if (!openForReading(file, path, QIODevice::Unbuffered) || file.size() > kMaxFileBytes)
            return {};
        if (startsLikeJpeg(file))
            return decodeJpegThumbnail(file, box, cancel, autoOrient);
        QByteArray bytes = file.readAll();
        file.close();
        return readWithQt(bytes, box);
    } catch (...) {
        // The worker thread must outlive any one bad file, even one that exhausts memory.
        return {};
    }
}

ThumbnailResult decodeThumbnail(const QString& path, QSize box, const std::atomic<bool>* cancel, bool autoOrient)
{
    return decodeThumbnail(toNativePath(path), box, cancel, autoOrient);
}

ThumbnailDecoder::ThumbnailDecoder(QObject* parent)
    : QObject(parent)
    , worker_([this](const Job& job, const velmora::ExecutionContext& context) { decode(job, context); },
              [this] { emit becameIdle(); })
    , thread_(QThread::create([this] { worker_.runLoop(); }))
{
    thread_->start(QThread::LowestPriority);
}

ThumbnailDecoder::~ThumbnailDecoder()
{
    worker_.stop();
    thread_->wait();
}

void ThumbnailDecoder::setJobs(std::vector<Job> jobs)
{
    // A thumbnail no longer wanted (its entry scrolled out of view) stops at its next row; one
    // asked for again runs on, and an enlarged view asked for on its own runs on too.
    worker_.replace(std::move(jobs), [](const Job& current, std::vector<Job>& waiting) {
        const auto repeat = std::find_if(waiting.begin(), waiting.end(), [&](const Job& job) {
            return job.generation == current.generation && job.index == current.index && job.zoom == current.zoom;
        });
        if (repeat == waiting.end())
            return current.zoom;
        std::erase_if(waiting, [&](const Job& job) {
            return job.generation == current.generation && job.index == current.index && job.zoom == current.zoom;
        });
        return true;
    });
}

void ThumbnailDecoder::addUrgentJob(Job job)
{
    worker_.putFirst(std::move(job));
}

bool ThumbnailDecoder::isBusy() const
{
    return worker_.busy();
}

void ThumbnailDecoder::stopAndWait()
{
    worker_.cancel();
    // An idle report posted before this call may arrive first, so look again after each one.
    while (isBusy()) {
        QEventLoop loop;
        connect(this, &ThumbnailDecoder::becameIdle, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!isBusy())
            break;
        loop.exec();
    }
}

void ThumbnailDecoder::decode(const Job& job, const velmora::ExecutionContext& context)
{
    const ThumbnailResult result = decodeThumbnail(job.path, job.box, context.cancel, job.autoOrient);
    if (!result.cancelled)
        emit thumbnailReady(job.generation, job.index, job.zoom, result.image, result.fullSize);
}
