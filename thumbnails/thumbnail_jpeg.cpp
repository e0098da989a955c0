#include "thumbnails/thumbnail_jpeg.h"

#include <QIODevice>
#include <algorithm>
#include <memory>

#include "picture/small_picture.h"

namespace {

// The small picture is read through the device, only as far as the decode needs. libjpeg calls
// these, and no exception may cross it.
class DeviceIo final : public velmora::PictureSource {
public:
    explicit DeviceIo(QIODevice& device)
        : device_(device)
        , size_(device.isSequential() ? 0 : std::uint64_t(std::max<qint64>(device.size() - device.pos(), 0)))
    {
    }

    long read(std::uint8_t* into, long capacity) noexcept override
    {
        try {
            return long(device_.read(reinterpret_cast<char*>(into), capacity));
        } catch (...) {
            return -1;
        }
    }

    void skip(long count) noexcept override
    {
        try {
            device_.skip(count);
        } catch (...) {
            // Left short, the position makes libjpeg meet a corrupt file and give up on it.
        }
    }

    std::uint64_t size() const noexcept override { return size_; }

private:
    QIODevice& device_;
    // Taken before the first read: the bytes from the start of the JPEG to the end of the file.
    std::uint64_t size_;
};

QSize toQSize(velmora::ImageSize size)
{
    return {int(size.width), int(size.height)};
}

velmora::ImageSize toImageSize(QSize size)
{
    return {size.width(), size.height()};
}

// The window shows 32-bit pixels; the picture layer's are 3 bytes.
QImage toQImage(const velmora::Raster& picture)
{
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* from = picture.row(y);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width(); ++x, from += 3)
            to[x] = qRgb(from[0], from[1], from[2]);
    }
    return image;
}

// The JPEG's colour profile, read by seeking through the device before the decode starts where
// the device stood; none for a sequential device, which cannot go back.
std::unique_ptr<velmora::ColourConversion> colourConversionOf(QIODevice& device)
{
    if (device.isSequential())
        return nullptr;
    const qint64 start = device.pos();
    std::unique_ptr<velmora::ColourConversion> colours
        = velmora::jpegColourConversion([&](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
              if (!device.seek(start + qint64(offset)))
                  return 0;
              return std::size_t(std::max<qint64>(device.read(reinterpret_cast<char*>(into), qint64(count)), 0));
          });
    if (!device.seek(start))
        return nullptr;
    return colours;
}

} // namespace

QSize fittedThumbnailSize(QSize fullSize, QSize box)
{
    return toQSize(velmora::fitInside(toImageSize(fullSize), toImageSize(box)));
}

ThumbnailResult decodeJpegThumbnail(QIODevice& device, QSize box, const std::atomic<bool>* cancel, bool autoOrient)
{
    const std::unique_ptr<velmora::ColourConversion> colours = colourConversionOf(device);
    DeviceIo io(device);
    velmora::ExecutionContext context;
    context.cancel = cancel;
    return toThumbnailResult(velmora::drawSmallPicture(io, toImageSize(box), context, autoOrient, colours.get()));
}

ThumbnailResult toThumbnailResult(const velmora::SmallPicture& small)
{
    ThumbnailResult result;
    result.fullSize = toQSize(small.fullSize);
    result.cancelled = small.cancelled;
    if (!small.picture.empty())
        result.image = toQImage(small.picture);
    return result;
}
