#pragma once
// The one decoder interface every picture format sits behind: the format and the pixel size
// from the header, before any pixel is decoded, then the rows, at full size or reduced where the
// format can, into one row sink. A file's decoder is chosen by its content, never by its name.

#include <cstdint>
#include <memory>
#include <span>

#include "jpeg/jpeg_decode.h"
#include "picture/execution.h"
#include "picture/image_size.h"

namespace velmora {

// The formats the file-type list offers and those planned after them. Only JPEG has a decoder yet.
enum class PictureFormat { Unknown, Jpeg, Png, Gif, Bmp, Tiff, WebP, Heic };

// The format the first bytes of a file announce (a dozen bytes are enough); Unknown for none.
PictureFormat sniffPictureFormat(std::span<const std::uint8_t> start);

// Receives decoded rows, top to bottom, as RGB (3 bytes a pixel); never throws.
using PictureRowSink = JpegRowSink;

// How the rows are asked for: at 1/reduction of each side (one of the decoder's reductions), and
// whether speed may be traded for the exact pixels (a picture that is to be made smaller anyway).
using PictureDecodeSettings = DecodeSettings;

struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    ImageSize size;          // as stored
    int orientation = 1;     // the EXIF tag, 1 to 8; 1 where there is none
};

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;

    // Read when the decoder was opened, without decoding any pixel.
    virtual const PictureHeader& header() const = 0;
    // The reductions the format decodes at by itself, 1 first; {1} for a format that cannot.
    virtual std::span<const int> reductions() const = 0;
    // The most memory the decoder itself takes at any reduction, beside the file and the sink.
    virtual std::uint64_t decodeBytes() const = 0;
    // Decodes every row into the sink at settings.reduction, within context.memoryLimit; a cancel
    // in the context stops it at its next row. Throws JpegError (damaged, out of resources, cancelled).
    virtual void decode(PictureRowSink& sink, const PictureDecodeSettings& settings,
                        const ExecutionContext& context) = 0;
};

// The decoder for the file held in data (which must outlive it), chosen by the format its bytes
// announce; null for a format without a decoder. Reads the header: throws JpegError where it is damaged.
std::unique_ptr<PictureDecoder> openPictureDecoder(std::span<const std::uint8_t> data);

} // namespace velmora
