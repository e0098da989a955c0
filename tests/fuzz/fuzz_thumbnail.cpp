// libFuzzer target for the thumbnail decoder's JPEG path, the picture layer's small picture: the
// bytes are the file, read as the list reads it (64 KB at a time, with skips), drawn for a
// 200 x 200 box. A file of an odd number of bytes is drawn with the EXIF orientation followed, so
// the fuzzer can turn it on or off with one byte inserted or taken away.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "picture/small_picture.h"
#include "slow_by_nature.h"

namespace {

// Small enough that any input finishes in moments, large enough for the seeds' pictures.
constexpr std::uint64_t kMemoryLimit = std::uint64_t(64) << 20;

class MemoryIo final : public velmora::PictureSource {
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

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (fuzzing::isLargeArithmeticJpeg(data, size))
        return 0;
    MemoryIo io(data, size);
    const bool autoOrient = size % 2 == 1;
    const velmora::SmallPicture small = velmora::drawSmallPicture(io, {200, 200}, {.memoryLimit = kMemoryLimit}, autoOrient);
    // Turned or not, the picture drawn stays inside the box it was drawn for.
    if (small.picture.width() > 200 || small.picture.height() > 200)
        std::abort();
    return 0;
}
