#include "picture/bmp_picture.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "jpeg/memory_bound.h"
#include "picture/format_support.h"

namespace velmora {

namespace {

constexpr const char* kName = "BMP";
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
// A run covers at most 255 pixels in two bytes, but a move skips up to 255 x 255 in four: the most
// pixels a run-length encoded picture may declare for each byte of its data. Far beyond what
// runs alone give (127), so that a file of runs and moves is read, and a few bytes claiming a
// huge picture are refused before its indices are allocated.
constexpr std::uint64_t kMostRlePixelsPerByte = 1024;
// The index of a pixel the runs leave out.
constexpr std::uint16_t kSkipped = 0xFFFF;

std::uint32_t read16(std::span<const std::uint8_t> data, std::size_t at)
{
    return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8;
}

std::uint32_t read32(std::span<const std::uint8_t> data, std::size_t at)
{
    return read16(data, at) | read16(data, at + 2) << 16;
}

// One colour channel held under a mask: shifted down and stretched to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m = 0)
        : mask(m)
        , shift(m ? std::countr_zero(m) : 0)
        , bits(m ? std::popcount(m) : 0)
    {
    }
    std::uint8_t of(std::uint32_t pixel) const
    {
        if (!bits)
            return 255;
        const std::uint32_t value = (pixel & mask) >> shift;
        const std::uint32_t top = (1u << std::min(bits, 31)) - 1;
        return std::uint8_t((value * 255 + top / 2) / top);
    }
};

[[noreturn]] void damaged(const char* reason)
{
    throw PictureDamaged(kName, reason);
}

class BmpPicture final : public PictureDecoder {
public:
    explicit BmpPicture(std::span<const std::uint8_t> data)
        : data_(data)
    {
        if (data.size() < kFileHeaderBytes + 12 || data[0] != 'B' || data[1] != 'M')
            damaged("Not a BMP file");
        pixelsAt_ = read32(data, 10);
        const std::uint32_t infoBytes = read32(data, kFileHeaderBytes);
        std::int64_t width = 0, height = 0;
        std::uint32_t compression = kRgb;
        std::uint32_t coloursUsed = 0;
        std::size_t paletteEntryBytes = 4;
        if (infoBytes == 12) {
            width = read16(data, 18);
            height = std::int16_t(read16(data, 20));
            bits_ = int(read16(data, 24));
            paletteEntryBytes = 3;
        } else if (infoBytes >= 40 && data.size() >= kFileHeaderBytes + 40) {
            width = std::int32_t(read32(data, 18));
            height = std::int32_t(read32(data, 22));
            bits_ = int(read16(data, 28));
            compression = read32(data, 30);
            coloursUsed = read32(data, 46);
        } else {
            damaged("Unknown header");
        }
        topDown_ = height < 0;
        height = topDown_ ? -height : height;
        if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
            damaged("Bad picture size");
        if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields
            && compression != kRle8 && compression != kRle4)
            damaged("Compression not supported");
        rle_ = compression == kRle8 || compression == kRle4;
        if ((compression == kRle8 && bits_ != 8) || (compression == kRle4 && bits_ != 4))
            damaged("Run-length encoding needs 8 or 4 bits");
        // The runs go from the bottom row up and have no way to go down.
        if (rle_ && topDown_)
            damaged("Run-length encoded rows must be stored bottom-up");
        if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
            damaged("Bit depth not supported");
        if ((compression == kBitFields || compression == kAlphaBitFields) && bits_ != 16 && bits_ != 32)
            damaged("Bit fields need 16 or 32 bits");
        if (bits_ <= 8)
            readPalette(infoBytes, coloursUsed, paletteEntryBytes);
        else
            readMasks(infoBytes, compression);
        header_.format = PictureFormat::Bmp;
        header_.size = {width, height};
        stride_ = ((std::uint64_t(width) * std::uint64_t(bits_) + 31) / 32) * 4;
    }

    const PictureHeader& header() const override { return header_; }
    std::span<const int> reductions() const override { return kNoReduction; }
    // Run-length encoded rows come bottom-up in one stream: their palette indices are held whole.
    std::uint64_t decodeBytes() const override
    {
        const std::uint64_t rows = multiplyBytes(std::uint64_t(header_.size.width), 7);
        if (!rle_)
            return rows;
        return addBytes(rows, multiplyBytes(pixelCount(), sizeof(std::uint16_t)));
    }

    // Uncompressed, every row is stored whole: the file holds them all or it is cut short.
    void requireData(std::uint64_t fileBytes) const override
    {
        if (rle_) {
            const std::uint64_t runBytes = fileBytes > pixelsAt_ ? fileBytes - pixelsAt_ : 0;
            if (runBytes == 0 || pixelCount() / kMostRlePixelsPerByte > runBytes)
                damaged("Not enough image data");
            return;
        }
        if (addBytes(pixelsAt_, multiplyBytes(stride_, std::uint64_t(header_.size.height))) > fileBytes)
            damaged("Not enough image data");
    }

    void decode(PictureRowSink& sink, const PictureDecodeSettings&, const ExecutionContext& context) override
    {
        requireDecodeFits(decodeBytes(), context);
        requireData(data_.size());
        const int width = int(header_.size.width), height = int(header_.size.height);
        const std::vector<std::uint16_t> indices = rle_ ? expandRuns(context) : std::vector<std::uint16_t>{};
        std::vector<std::uint8_t> rgba(std::size_t(width) * 4), rgb(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y) {
            if (!sink.needsRow(y))
                continue;
            if ((y & 63) == 0)
                stopIfCancelled(context);
            const std::size_t stored = std::size_t(topDown_ ? y : height - 1 - y);
            if (rle_) {
                const std::uint16_t* row = indices.data() + stored * std::size_t(width);
                for (int x = 0; x < width; ++x)
                    indexedPixel(row[x], &rgba[std::size_t(x) * 4]);
            } else {
                const std::uint8_t* row = data_.data() + pixelsAt_ + stored * stride_;
                for (int x = 0; x < width; ++x)
                    pixel(row, x, &rgba[std::size_t(x) * 4]);
            }
            flattenRow(rgba.data(), rgb.data(), width, background());
            sink.drawRow(y, rgb.data());
        }
    }

private:
    void readPalette(std::uint32_t infoBytes, std::uint32_t coloursUsed, std::size_t entryBytes)
    {
        const std::size_t most = std::size_t(1) << bits_;
        const std::size_t count = coloursUsed == 0 ? most : std::min<std::size_t>(coloursUsed, most);
        const std::size_t at = kFileHeaderBytes + infoBytes;
        if (at + count * entryBytes > data_.size())
            damaged("Palette cut short");
        // Indices past a short palette show black, as Windows shows them.
        palette_.assign(most, Rgb{0, 0, 0});
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = data_.data() + at + i * entryBytes;
            palette_[i] = Rgb{entry[2], entry[1], entry[0]};
        }
    }

    void readMasks(std::uint32_t infoBytes, std::uint32_t compression)
    {
        if (compression == kRgb) {
            if (bits_ == 16)
                red_ = Channel(0x7C00), green_ = Channel(0x03E0), blue_ = Channel(0x001F);
            else
                red_ = Channel(0xFF0000), green_ = Channel(0x00FF00), blue_ = Channel(0x0000FF);
            return;
        }
        // The masks follow a 40-byte header, or stand inside a V4 or V5 one, with alpha after them.
        const std::size_t at = kFileHeaderBytes + 40;
        if (at + 12 > data_.size())
            damaged("Bit fields cut short");
        red_ = Channel(read32(data_, at));
        green_ = Channel(read32(data_, at + 4));
        blue_ = Channel(read32(data_, at + 8));
        if ((infoBytes >= 56 || compression == kAlphaBitFields) && at + 16 <= data_.size())
            alpha_ = Channel(read32(data_, at + 12));
    }

    std::uint64_t pixelCount() const
    {
        return multiplyBytes(std::uint64_t(header_.size.width), std::uint64_t(header_.size.height));
    }

    // The runs laid out as the stored rows' palette indices, bottom row first; what they skip stays
    // kSkipped. Runs past the end of a row are cut at it, moves past the picture end it, and data
    // that ends without the end-of-picture mark leaves the rest skipped.
    std::vector<std::uint16_t> expandRuns(const ExecutionContext& context) const
    {
        const std::int64_t width = header_.size.width, height = header_.size.height;
        std::vector<std::uint16_t> indices(std::size_t(pixelCount()), kSkipped);
        const std::span<const std::uint8_t> runs = data_.subspan(std::size_t(pixelsAt_));
        const bool four = bits_ == 4;
        std::size_t at = 0;
        std::int64_t x = 0, y = 0;
        const auto put = [&](std::uint8_t index) {
            if (x < width)
                indices[std::size_t(y * width + x)] = index;
            ++x;
        };
        for (std::uint32_t step = 1; y < height && at + 2 <= runs.size(); ++step) {
            if ((step & 0xFFFF) == 0)
                stopIfCancelled(context);
            const std::uint8_t count = runs[at], value = runs[at + 1];
            at += 2;
            if (count > 0) {
                // One index repeated, or for four bits two alternating.
                const std::int64_t drawn = std::min<std::int64_t>(count, std::max<std::int64_t>(width - x, 0));
                for (std::int64_t i = 0; i < drawn; ++i)
                    put(four ? std::uint8_t(i % 2 ? value & 0x0F : value >> 4) : value);
                x += count - drawn;
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (at + 2 > runs.size())
                    break;
                x += runs[at];
                y += runs[at + 1];
                at += 2;
            } else {
                // That many indices as they are, padded to a whole number of 16-bit words.
                const std::size_t bytes = four ? (std::size_t(value) + 1) / 2 : value;
                if (at + bytes > runs.size())
                    break;
                for (std::size_t i = 0; i < value; ++i) {
                    const std::uint8_t byte = runs[at + (four ? i / 2 : i)];
                    put(four ? std::uint8_t(i % 2 ? byte & 0x0F : byte >> 4) : byte);
                }
                at += (bytes + 1) / 2 * 2;
            }
        }
        return indices;
    }

    void indexedPixel(std::uint16_t index, std::uint8_t* rgba) const
    {
        if (index == kSkipped) {
            rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
            return;
        }
        const Rgb colour = palette_[index];
        rgba[0] = colour.r, rgba[1] = colour.g, rgba[2] = colour.b, rgba[3] = 255;
    }

    void pixel(const std::uint8_t* row, int x, std::uint8_t* rgba) const
    {
        if (bits_ <= 8) {
            const int perByte = 8 / bits_;
            const std::uint8_t byte = row[x / perByte];
            const int shift = 8 - bits_ * (x % perByte + 1);
            indexedPixel((byte >> shift) & ((1 << bits_) - 1), rgba);
            return;
        }
        std::uint32_t value = 0;
        if (bits_ == 16)
            value = std::uint32_t(row[x * 2]) | std::uint32_t(row[x * 2 + 1]) << 8;
        else if (bits_ == 24)
            value = std::uint32_t(row[x * 3]) | std::uint32_t(row[x * 3 + 1]) << 8 | std::uint32_t(row[x * 3 + 2]) << 16;
        else
            value = std::uint32_t(row[x * 4]) | std::uint32_t(row[x * 4 + 1]) << 8 | std::uint32_t(row[x * 4 + 2]) << 16
                    | std::uint32_t(row[x * 4 + 3]) << 24;
        rgba[0] = red_.of(value), rgba[1] = green_.of(value), rgba[2] = blue_.of(value), rgba[3] = alpha_.of(value);
    }

    static constexpr int kNoReduction[] = {1};
    std::span<const std::uint8_t> data_;
    PictureHeader header_;
    std::uint64_t pixelsAt_ = 0;
    std::uint64_t stride_ = 0;
    int bits_ = 0;
    bool topDown_ = false;
    bool rle_ = false;
    std::vector<Rgb> palette_;
    Channel red_, green_, blue_, alpha_;
};

} // namespace

std::unique_ptr<PictureDecoder> openBmpPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<BmpPicture>(data);
}

} // namespace velmora
