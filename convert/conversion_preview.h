#pragma once
// What one image will become with the options as they stand, worked out in memory on a thread
// of its own by the very conversion the batch writes with, so its figures are the output's.
// A request waits a short while for the next one, so that stepping through a value converts
// only where the user stops; a newer request cancels the conversion under way. It knows no
// window: the result comes back as a signal on the thread this object lives on.

#include "convert/core/options.h"
#include "picture/latest_request_worker.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

struct ConversionPreviewResult {
    bool converted = false;        // false: the conversion failed and `failure` says why
    QString failure;
    int width = 0;                 // the output's pixel size, encoded size and the quality it was
    int height = 0;                // encoded at (below the chosen one when the limit asked for less)
    std::uint64_t bytes = 0;
    int quality = 0;
    int chosenQuality = 0;         // the quality the options asked for
    bool overLimit = false;
};

class ConversionPreview : public QObject {
    Q_OBJECT
public:
    // How long a request waits for a newer one before its conversion starts.
    static constexpr int kSettleMilliseconds = 150;

    explicit ConversionPreview(QObject* parent = nullptr);
    // Cancels the conversion under way and waits for its thread.
    ~ConversionPreview() override;
    ConversionPreview(const ConversionPreview&) = delete;
    ConversionPreview& operator=(const ConversionPreview&) = delete;

    // The preview of `source` converted with `options`. Asking again for what was last reported,
    // with the file unchanged since, reports it again without converting; asking for what is
    // already under way changes nothing.
    void request(const std::filesystem::path& source, const velmora::ConversionOptions& options);
    // Drops what was asked and stops the conversion under way; nothing is reported until the
    // next request.
    void cancel();

signals:
    void ready(const ConversionPreviewResult& result);

private:
    // What a preview depends on: the source as it is on disk, and the options.
    struct Key {
        std::filesystem::path source;
        std::uintmax_t fileBytes = 0;
        std::filesystem::file_time_type modified;
        velmora::ConversionOptions options;
    };
    struct Job {
        Key key;
        std::uint64_t generation = 0;
    };

    static Key keyOf(const std::filesystem::path& source, const velmora::ConversionOptions& options);
    static bool sameKey(const Key& a, const Key& b);
    void submit();
    void run(const Job& job, const velmora::ExecutionContext& context);
    void deliver(std::uint64_t generation, const Key& key, const ConversionPreviewResult& result);

    QTimer settle_;
    std::optional<Key> wanted_;            // asked for, waiting to settle or being converted
    std::optional<Key> shownKey_;          // what was last reported
    ConversionPreviewResult shown_;
    std::uint64_t generation_ = 0;         // of the latest job submitted; older results are dropped

    velmora::LatestRequestWorker<Job> worker_;
    std::thread thread_;
};
