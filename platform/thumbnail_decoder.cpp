#include "platform/thumbnail_decoder.h"

#include "platform/native_path.h"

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

ThumbnailResult decodeThumbnail(const std::filesystem::path& path, QSize box, const std::atomic<bool>* cancel)
{
    try {
        // Unbuffered: libjpeg keeps its own buffer, and reads no further than it needs.
        QFile file;
        if (!openForReading(file, path, QIODevice::Unbuffered) || file.size() > kMaxFileBytes)
            return {};
        if (startsLikeJpeg(file))
            return decodeJpegThumbnail(file, box, cancel);
        QByteArray bytes = file.readAll();
        file.close();
        return readWithQt(bytes, box);
    } catch (...) {
        // The worker thread must outlive any one bad file, even one that exhausts memory.
        return {};
    }
}

ThumbnailResult decodeThumbnail(const QString& path, QSize box, const std::atomic<bool>* cancel)
{
    return decodeThumbnail(toNativePath(path), box, cancel);
}

ThumbnailDecoder::ThumbnailDecoder(QObject* parent)
    : QObject(parent)
    , thread_(QThread::create([this] { work(); }))
{
    thread_->start(QThread::LowestPriority);
}

ThumbnailDecoder::~ThumbnailDecoder()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        jobs_.clear();
        cancel_ = true;
    }
    wake_.notify_all();
    thread_->wait();
}

void ThumbnailDecoder::setJobs(std::vector<Job> jobs)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        bool repeated = false;
        for (Job& job : jobs) {
            const bool inProgress = busy_ && job.generation == current_.generation
                && job.index == current_.index && job.zoom == current_.zoom;
            repeated = repeated || inProgress;
            if (!inProgress)
                jobs_.push_back(std::move(job));
        }
        // A thumbnail no longer wanted (its entry scrolled out of view) stops at its next row;
        // an enlarged view asked for on its own runs on.
        if (busy_ && !repeated && !current_.zoom)
            cancel_ = true;
    }
    wake_.notify_all();
}

void ThumbnailDecoder::addUrgentJob(Job job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_front(std::move(job));
    }
    wake_.notify_all();
}

bool ThumbnailDecoder::isBusy() const
{
    std::lock_guard lock(mutex_);
    return busy_;
}

void ThumbnailDecoder::stopAndWait()
{
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        if (busy_)
            cancel_ = true;
    }
    // An idle report posted before this call may arrive first, so look again after each one.
    while (isBusy()) {
        QEventLoop loop;
        connect(this, &ThumbnailDecoder::becameIdle, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!isBusy())
            break;
        loop.exec();
    }
}

bool ThumbnailDecoder::takeJob(Job* job)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_)
        return false;
    *job = std::move(jobs_.front());
    jobs_.pop_front();
    current_ = *job;
    busy_ = true;
    cancel_ = false;
    return true;
}

void ThumbnailDecoder::work()
{
    Job job;
    while (takeJob(&job)) {
        const ThumbnailResult result = decodeThumbnail(job.path, job.box, &cancel_);
        if (!result.cancelled)
            emit thumbnailReady(job.generation, job.index, job.zoom, result.image, result.fullSize);
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            idle = jobs_.empty();
        }
        if (idle)
            emit becameIdle();
    }
}
