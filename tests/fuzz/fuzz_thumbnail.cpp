// libFuzzer target for the thumbnail decoder's JPEG path: the bytes are the file, read as the
// list reads it (64 KB at a time, with skips), decoded for a 200 x 200 box.

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    velmora::decodeScaledJpeg(io, {200, 200}, nullptr);
    return 0;
}
