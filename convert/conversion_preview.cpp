#include "convert/conversion_preview.h"

#include "convert/core/conversion.h"
#include "convert/core/errors.h"

#include <exception>
#include <system_error>
#include <tuple>
#include <utility>

namespace {

// Every field of the options: a field left out here would leave the preview of an earlier setting.
bool sameOptions(const velmora::ConversionOptions& a, const velmora::ConversionOptions& b)
{
    const auto fields = [](const velmora::ConversionOptions& o) {
        return std::tie(o.mode, o.width, o.height, o.percent, o.quality, o.square, o.centre, o.rotation,
                        o.background, o.autoOrient, o.smooth, o.maxKb, o.convertColours, o.outline);
    };
    return fields(a) == fields(b);
}

ConversionPreviewResult convert(const std::filesystem::path& source, const velmora::ConversionOptions& options,
                                const velmora::ExecutionContext& context)
{
    ConversionPreviewResult result;
    result.chosenQuality = options.quality;
    try {
        const velmora::EncodedJpeg encoded = velmora::encodeConversion(source, options, context);
        result.converted = true;
        result.width = encoded.width;
        result.height = encoded.height;
        result.bytes = encoded.size;
        result.quality = encoded.quality;
        result.overLimit = velmora::overSizeLimit(encoded, options);
    } catch (const velmora::ConversionCancelled&) {
        throw;
    } catch (const std::exception& error) {
        result.failure = QString::fromUtf8(error.what());
    }
    return result;
}

} // namespace

ConversionPreview::ConversionPreview(QObject* parent)
    : QObject(parent)
    , worker_([this](const Job& job, const velmora::ExecutionContext& context) { run(job, context); })
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, [this] { submit(); });
    thread_ = std::thread([this] { worker_.runLoop(); });
}

ConversionPreview::~ConversionPreview()
{
    worker_.stop();
    thread_.join();
}

ConversionPreview::Key ConversionPreview::keyOf(const std::filesystem::path& source,
                                                const velmora::ConversionOptions& options)
{
    // A file that cannot be looked at keeps zeros: its conversion then says what is wrong.
    std::error_code error;
    Key key{source, std::filesystem::file_size(source, error), {}, options};
    if (error)
        key.fileBytes = 0;
    key.modified = std::filesystem::last_write_time(source, error);
    if (error)
        key.modified = {};
    return key;
}

bool ConversionPreview::sameKey(const Key& a, const Key& b)
{
    return a.source == b.source && a.fileBytes == b.fileBytes && a.modified == b.modified
        && sameOptions(a.options, b.options);
}

void ConversionPreview::request(const std::filesystem::path& source, const velmora::ConversionOptions& options)
{
    Key key = keyOf(source, options);
    if (wanted_ && sameKey(*wanted_, key))
        return;
    // Whatever was asked before is out of date now.
    cancel();
    if (shownKey_ && sameKey(*shownKey_, key)) {
        emit ready(shown_);
        return;
    }
    wanted_ = std::move(key);
    settle_.start();
}

void ConversionPreview::cancel()
{
    settle_.stop();
    wanted_.reset();
    ++generation_;
    worker_.cancel();
}

void ConversionPreview::submit()
{
    if (!wanted_)
        return;
    // Whatever ran before was cancelled when this was asked for.
    worker_.replace({Job{*wanted_, generation_}}, [](const Job&, std::vector<Job>&) { return true; });
}

void ConversionPreview::run(const Job& job, const velmora::ExecutionContext& context)
{
    std::optional<ConversionPreviewResult> result;
    try {
        result = convert(job.key.source, job.key.options, context);
    } catch (const velmora::ConversionCancelled&) {
    }
    if (!result || context.cancelled())
        return;
    // Queued to this object, so it runs on its thread and is dropped with it.
    QMetaObject::invokeMethod(
        this, [this, generation = job.generation, key = job.key, done = *result] { deliver(generation, key, done); },
        Qt::QueuedConnection);
}

void ConversionPreview::deliver(std::uint64_t generation, const Key& key, const ConversionPreviewResult& result)
{
    // A request or a cancel came after this job was submitted.
    if (generation != generation_)
        return;
    wanted_.reset();
    shownKey_ = key;
    shown_ = result;
    emit ready(result);
}
