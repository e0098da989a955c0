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
#include "picture/raster.h"

namespace velmora {

// The formats a picture may come in. JPEG and BMP are always read; the others where their library
// was found when the program was built (pictureFormatReadable).
enum class PictureFormat { Unknown, Jpeg, Png, Gif, Bmp, Tiff, WebP, Heic };

// Whether this build has a decoder for the format.
bool pictureFormatReadable(PictureFormat format);
// "JPEG", "PNG", ... as failures name the format.
const char* pictureFormatName(PictureFormat format);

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
    // Throws, as the decode would fail, when a file of fileBytes cannot hold the picture its header
    // declares: a few bytes claiming a huge picture are refused before any time is spent on them.
    virtual void requireData(std::uint64_t fileBytes) const { (void)fileBytes; }
    // Whether the decoder scales the picture to any smaller size while it decodes, as cheaply as
    // at full size: reduceTo then gives exactly the size asked for (no larger than the picture),
    // so a smooth draw may have it decoded at the drawn size rather than at a reduction.
    virtual bool scalesFreely() const { return false; }
    // For a small picture: makes the decode give the smallest picture the format stores or decodes
    // cheaply (a stored thumbnail, a scaled decode) that still covers cover as stored, and returns
    // its size; the header's size where there is none. The reductions then no longer apply.
    virtual ImageSize reduceTo(ImageSize cover) { (void)cover; return header().size; }
    // The ICC colour profile the file embeds, as stored; empty where it has none, or only says
    // its colours are sRGB's.
    virtual std::span<const std::uint8_t> colourProfile() const { return {}; }
    // Where a picture has transparency, its pixels are laid on this colour (white unless set).
    void setBackground(Rgb colour) { background_ = colour; }
    // Decodes every row into the sink at settings.reduction, within context.memoryLimit; a cancel
    // in the context stops it at its next row. Throws JpegError (damaged, out of resources, cancelled).
    virtual void decode(PictureRowSink& sink, const PictureDecodeSettings& settings,
                        const ExecutionContext& context) = 0;

protected:
    Rgb background() const { return background_; }

private:
    Rgb background_;
};

// The decoder for the file held in data (which must outlive it), chosen by the format its bytes
// announce; null for a format without a decoder. Reads the header: throws JpegError where a JPEG's
// is damaged, PictureDamaged where another format's is.
std::unique_ptr<PictureDecoder> openPictureDecoder(std::span<const std::uint8_t> data);

} // namespace velmora
