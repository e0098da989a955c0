#include "thumbnails/thumbnail_decoder.h"

#include "system/native_path.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <memory>
#include <span>

#include "jpeg/memory_bound.h"
#include "picture/picture_decoder.h"
#include "picture/small_picture.h"

namespace {

// Bigger files are no photographs a seller lists; reading them would only cost memory.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

bool startsLikeJpeg(QIODevice& device)
{
    const QByteArray start = device.read(2);
    const bool jpeg = start.size() == 2 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8;
    return device.seek(0) && jpeg;
}

// Every other format through the picture layer's decoders, chosen by content: the same pixels
// the conversion reads, and no image plugins of Qt's to ship.
ThumbnailResult readPicture(const QByteArray& bytes, QSize box, const std::atomic<bool>* cancel, bool autoOrient)
{
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             std::size_t(bytes.size()));
    const std::unique_ptr<velmora::PictureDecoder> decoder = velmora::openPictureDecoder(data);
    if (!decoder)
        return {};
    velmora::ExecutionContext context;
    context.cancel = cancel;
    return toThumbnailResult(velmora::drawSmallPicture(*decoder, {box.width(), box.height()}, context, autoOrient));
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
        const QByteArray bytes = file.readAll();
        file.close();
        return readPicture(bytes, box, cancel, autoOrient);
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
    ThumbnailResult result = decodeThumbnail(job.path, job.box, context.cancel, job.autoOrient);
    if (result.cancelled)
        return;
    result.image.setDevicePixelRatio(job.pixelRatio);
    emit thumbnailReady(job.generation, job.index, job.zoom, result.image, result.fullSize);
}
