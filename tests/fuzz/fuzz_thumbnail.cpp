// libFuzzer target for the thumbnail decoder's JPEG path: the bytes are the file, read as the
// list reads it (64 KB at a time, with skips), decoded for a 200 x 200 box. A file of an odd
// number of bytes is decoded as with the EXIF orientation followed, so the fuzzer can turn it
// on or off with one byte inserted or taken away.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/jpeg_scaled.h"

namespace {

class MemoryIo final : public velmora::ScaledJpegIo {
public:
    MemoryIo(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    long read(std::uint8_t* into, long capacity) noexcept override
    {
        const std::size_t count = std::min(std::size_t(capacity), size_ - at_);
        std::memcpy(into, data_ + at_, count);
        at_ += count;
        return long(count);
    }

    void skip(long count) noexcept override { at_ += std::min(std::size_t(count), size_ - at_); }

    std::uint64_t size() const noexcept override { return size_; }

    std::uint8_t* allocate(int width, int height, std::ptrdiff_t* stride) noexcept override
    {
        try {
            pixels_.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        } catch (...) {
            return nullptr;
        }
        *stride = std::ptrdiff_t(width) * 4;
        return pixels_.data();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::vector<std::uint8_t> pixels_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryIo io(data, size);
    const bool autoOrient = size % 2 == 1;
    const velmora::ScaledJpeg decoded = velmora::decodeScaledJpeg(io, {200, 200}, nullptr, autoOrient);
    // The tag is only reported when asked for, and then only as one of the eight values.
    if (decoded.orientation < 1 || decoded.orientation > 8 || (!autoOrient && decoded.orientation != 1))
        std::abort();
    return 0;
}
