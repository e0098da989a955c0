#pragma once

#include "thumbnails/thumbnail_jpeg.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "picture/latest_request_worker.h"

class QThread;

// Reads one file for the thumbnail list: JPEG through libjpeg's scaled decode, every other format
// through the picture layer's decoder for it. Never throws; a file that cannot be read gives a null image.
// With autoOrient a picture is turned as its EXIF orientation says (pixel size included).
ThumbnailResult decodeThumbnail(const std::filesystem::path& path, QSize box,
                                const std::atomic<bool>* cancel = nullptr, bool autoOrient = false);
ThumbnailResult decodeThumbnail(const QString& path, QSize box, const std::atomic<bool>* cancel = nullptr,
                                bool autoOrient = false);

// The list's background decoder: one worker thread at the lowest priority working through a
// queue of files, nearest first, where the latest request wins. Results leave the worker over the queued signal
// thumbnailReady, tagged with the job's generation so the list can drop stale ones.
class ThumbnailDecoder : public QObject {
    Q_OBJECT
public:
    struct Job {
        quint64 generation = 0;
        int index = -1;
        std::filesystem::path path;
        QSize box;
        bool zoom = false;   // a large rendering for the enlarged view, not a thumbnail
        bool autoOrient = false;   // turned as the JPEG's EXIF orientation says
        qreal pixelRatio = 1;      // the screen's device pixels per layout pixel; box is in device pixels
    };

    explicit ThumbnailDecoder(QObject* parent = nullptr);
    ~ThumbnailDecoder() override;
    ThumbnailDecoder(const ThumbnailDecoder&) = delete;
    ThumbnailDecoder& operator=(const ThumbnailDecoder&) = delete;

    // Replaces the waiting work. A thumbnail in progress that the new work does not repeat is
    // cancelled (its entry is out of view); an enlarged view in progress runs on.
    void setJobs(std::vector<Job> jobs);
    // Puts one job before all waiting work.
    void addUrgentJob(Job job);
    // Drops the waiting work, cancels a JPEG in progress and returns once the worker is
    // idle, letting pending messages run while it waits.
    void stopAndWait();
    bool isBusy() const;

signals:
    void thumbnailReady(quint64 generation, int index, bool zoom, QImage image, QSize fullSize);
    void becameIdle();

private:
    void decode(const Job& job, const velmora::ExecutionContext& context);

    velmora::LatestRequestWorker<Job> worker_;
    std::unique_ptr<QThread> thread_;
};
