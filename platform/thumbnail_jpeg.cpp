#include "platform/thumbnail_jpeg.h"

#include <QIODevice>
#include <algorithm>

#include "jpeg/jpeg_scaled.h"

namespace {

// The scaled decode reads through the device and decodes into a QImage it allocates here.
// libjpeg calls these, and no exception may cross it.
class DeviceIo final : public velmora::ScaledJpegIo {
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

    std::uint8_t* allocate(int width, int height, std::ptrdiff_t* stride) noexcept override
    {
        try {
            image_ = QImage(width, height, QImage::Format_RGB32);
        } catch (...) {
            return nullptr;
        }
        if (image_.isNull())
            return nullptr;
        *stride = std::ptrdiff_t(image_.bytesPerLine());
        return image_.bits();
    }

    QImage& image() { return image_; }

private:
    QIODevice& device_;
    // Taken before the first read: the bytes from the start of the JPEG to the end of the file.
    std::uint64_t size_;
    QImage image_;
};

// libjpeg hands CMYK out as four bytes a pixel, in the same buffer as RGB32 would be.
void convertCmykInPlace(QImage& image, bool inverted)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar* bytes = image.scanLine(y);
        auto* pixels = reinterpret_cast<QRgb*>(bytes);
        for (int x = 0; x < image.width(); ++x) {
            int c = bytes[4 * x], m = bytes[4 * x + 1], yellow = bytes[4 * x + 2], k = bytes[4 * x + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yellow = 255 - yellow;
                k = 255 - k;
            }
            pixels[x] = qRgb(c * k / 255, m * k / 255, yellow * k / 255);
        }
    }
}

QSize toQSize(velmora::PixelSize size)
{
    return {size.width, size.height};
}

} // namespace

QSize fittedThumbnailSize(QSize fullSize, QSize box)
{
    return toQSize(velmora::fitInside({fullSize.width(), fullSize.height()}, {box.width(), box.height()}));
}

ThumbnailResult decodeJpegThumbnail(QIODevice& device, QSize box, const std::atomic<bool>* cancel)
{
    DeviceIo io(device);
    const velmora::ScaledJpeg decoded = velmora::decodeScaledJpeg(io, {box.width(), box.height()}, cancel);
    ThumbnailResult result;
    result.fullSize = toQSize(decoded.fullSize);
    result.cancelled = decoded.cancelled;
    if (!decoded.decoded)
        return result;
    QImage& image = io.image();
    if (decoded.pixels != velmora::ScaledPixels::Rgb32)
        convertCmykInPlace(image, decoded.pixels == velmora::ScaledPixels::InvertedCmyk);
    const QSize target = fittedThumbnailSize(result.fullSize, box);
    result.image = image.size() == target ? image : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}
