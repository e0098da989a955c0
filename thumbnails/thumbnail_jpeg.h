#pragma once

#include <QImage>
#include <QSize>
#include <atomic>

class QIODevice;

namespace velmora {
struct SmallPicture;
}

// What decoding one file for the thumbnail list gave. fullSize is the image's own pixel size
// as its header states it (0 x 0 when even the header could not be read); image is null when
// the picture could not be decoded.
struct ThumbnailResult {
    QImage image;
    QSize fullSize{0, 0};
    bool cancelled = false;
};

// The size an image of fullSize takes when fitted inside box, aspect kept, never enlarged.
QSize fittedThumbnailSize(QSize fullSize, QSize box);

// Draws the picture layer's small picture of a JPEG read from the device's present position:
// decoded at the smallest DCT scale whose output still fills the fitted size, filtered down to
// that size as an output drawn smaller is. The device
// is read only as far as the decode needs. Setting *cancel makes a decode in progress give
// up soon. With autoOrient the picture is turned as its EXIF orientation says, and fullSize is
// the size of the turned picture.
ThumbnailResult decodeJpegThumbnail(QIODevice& device, QSize box, const std::atomic<bool>* cancel,
                                    bool autoOrient = false);

// A small picture of the picture layer as the list shows it.
ThumbnailResult toThumbnailResult(const velmora::SmallPicture& small);
