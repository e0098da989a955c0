// libFuzzer target for the thumbnail decoder: the bytes are the file, read as the list reads it.

#include <QBuffer>
#include <QByteArray>
#include <QSize>

#include <cstddef>
#include <cstdint>

#include "platform/thumbnail_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    decodeJpegThumbnail(device, QSize(200, 200), nullptr);
    return 0;
}
