#pragma once
// Encoding an RGB picture into a JPEG stream in memory, as the conversion writes its outputs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "jpeg/jpeg_error.h"

namespace velmora {

// Rows of 3 bytes a pixel (red, green, blue), top to bottom, stride bytes apart.
struct RgbPicture {
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
};

struct EncodedJpeg {
    struct Release {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t, Release> bytes;
    std::size_t size = 0;
    int width = 0;           // the encoded picture's size and the quality it was encoded at
    int height = 0;
    int quality = 0;
};

// Baseline JFIF 1.01 (density unit 0, 1:1), quality scaling with baseline forced, floating-point
// DCT, 4:2:0, standard Huffman tables, no restart markers, no other markers. The encoded
// stream may take no more than memoryLimit bytes while it grows. An empty picture gives an
// empty stream. Throws JpegError (out of resources when the stream would pass its limit;
// cancelled at the next band of rows once *cancel is set).
EncodedJpeg encodeJpeg(const RgbPicture& picture, int quality, std::uint64_t memoryLimit,
                       const std::atomic<bool>* cancel = nullptr);

// The longest side the encoder takes (libjpeg's JPEG_MAX_DIMENSION).
inline constexpr std::int64_t kMaxJpegSide = 65500;

// Whether the encoder refuses a picture of this size: a side longer than kMaxJpegSide. An empty
// picture is not refused: it encodes as an empty stream.
inline bool tooLargeForJpeg(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && (width > kMaxJpegSide || height > kMaxJpegSide);
}

// Throws the JpegError the encoder gives a picture tooLargeForJpeg, so that such an output is
// refused before it is drawn.
void requireEncodableSize(std::int64_t width, std::int64_t height);

// The stream's block keeps room to grow (see encodeJpeg); this gives it back, so that a stream
// held while another is encoded takes no more than its size.
void releaseSpareCapacity(EncodedJpeg& encoded);

} // namespace velmora
