#pragma once
// A small picture of a file (a thumbnail, the enlarged view) drawn by the same steps as an
// output: the reduced decode, the smooth draw's filter, the one turn.

#include "jpeg/jpeg_scaled.h"
#include "picture/colour_profile.h"
#include "picture/execution.h"
#include "picture/image_size.h"
#include "picture/picture_decoder.h"
#include "picture/raster.h"

namespace velmora {

// Where a small picture's file is read from, as far as the decode needs and no further.
using PictureSource = ScaledJpegIo;

struct SmallPicture {
    Raster picture;        // empty when the file could not be decoded
    ImageSize fullSize;    // the picture's own size as shown (0 x 0 when even the header could not be read)
    bool cancelled = false;
};

// Decodes a JPEG at the smallest DCT scale that still covers fitInside(fullSize, box), filters it
// down to that size with the smooth draw's Lanczos-3 (as an output drawn smaller is), and with
// autoOrient turns it as its EXIF orientation says (box then bounds the turned picture, and
// fullSize is the turned size). A cancel in the context stops the decode at its next step.
// With colours (the file's embedded profile, jpegColourConversion) its colours are converted to
// sRGB as an output's are. Never throws.
SmallPicture drawSmallPicture(PictureSource& source, ImageSize box, const ExecutionContext& context,
                              bool autoOrient = false, const ColourConversion* colours = nullptr);

// The same small picture of a file of any format, through its opened decoder: the smallest
// picture the format offers cheaply that covers the fitted size (reduceTo), then the smooth draw's
// filter and the turn, its colours converted to sRGB as an output's are. Transparency is laid on
// white. Never throws.
SmallPicture drawSmallPicture(PictureDecoder& source, ImageSize box, const ExecutionContext& context,
                              bool autoOrient = false);

} // namespace velmora
