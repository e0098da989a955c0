/*
 * Decodes the first frame of a GIF with giflib and lays it on the file's screen over the
 * background colour. GifFile opens the data and walks its records up to the first image
 * descriptor, where the pixel rows come next. GifPicture does this once on construction, for the
 * sizes alone, and again in decode, because giflib only reads forward. decode collects the frame's
 * palette indices, then builds the screen row by row for the sink. Later frames are not read.
 */
#include "picture/gif_picture.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg/memory_bound.h"
#include "picture/format_support.h"

namespace velmora {

namespace {

constexpr const char* kName = "GIF";
// An LZW code of 12 bits stands for at most 4096 pixels.
constexpr std::uint64_t kLzwPixelsPerByte = 4096 * 8 / 12;
constexpr std::uint64_t kLibraryBytes = 64 * 1024;
// The screen around the first frame holds no data of its own, only the background: a tiny file
// may not claim a screen far larger than its frame, or every row of it would be drawn for nothing.
constexpr std::uint64_t kScreenPerFramePixel = 64;
// 16777216 pixels, such as 4096 x 4096: a screen up to this size passes however small its frame
// is.
constexpr std::uint64_t kFreeScreenPixels = std::uint64_t(16) << 20;

// What giflib reads from. position never passes data.size(), so the bytes left can be had by plain
// subtraction.
struct Reader {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

int readData(GifFileType* gif, GifByteType* into, int count)
{
    auto* reader = static_cast<Reader*>(gif->UserData);
    // Near the end fewer bytes are given than asked for: with 10 left, a request for 255 returns
    // 10, and giflib takes the short count as a read error. A negative count reads nothing.
    const std::size_t n = std::min<std::size_t>(std::size_t(std::max(count, 0)), reader->data.size() - reader->position);
    std::memcpy(into, reader->data.data() + reader->position, n);
    reader->position += n;
    return int(n);
}

// The file opened and walked to the first frame's descriptor, with the transparent colour its
// graphic control extension names (-1 for none).
class GifFile {
public:
    explicit GifFile(std::span<const std::uint8_t> data)
    {
        reader_.data = data;
        int error = 0;
        // giflib calls readData during the open itself, so reader_ must hold the data before this
        // line.
        gif_.reset(DGifOpen(&reader_, readData, &error));
        if (!gif_)
            throw PictureDamaged(kName, GifErrorString(error) ? GifErrorString(error) : "Not a GIF file");
        // Ends only by returning at the first image descriptor or by throwing.
        for (;;) {
            GifRecordType record;
            if (DGifGetRecordType(gif_.get(), &record) == GIF_ERROR)
                fail();
            if (record == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif_.get()) == GIF_ERROR)
                    fail();
                return;
            }
            if (record == TERMINATE_RECORD_TYPE)
                throw PictureDamaged(kName, "No image in the file");
            if (record == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR)
                    fail();
                // block[0] is the block's length and its content starts one byte later; a graphic
                // control needs four bytes. Where several come before the frame, the last one read
                // decides, and one without the transparency flag sets -1 again.
                if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                    GraphicsControlBlock control;
                    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                        transparent_ = control.TransparentColor;
                }
                // An extension is a chain of sub-blocks that ends with a null block. It must be
                // read to its end, or the next record would be looked for in the middle of it.
                while (block) {
                    if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR)
                        fail();
                }
            }
        }
    }
    GifFileType* operator->() const { return gif_.get(); }
    GifFileType* get() const { return gif_.get(); }
    int transparent() const { return transparent_; }

    // Reads the error out of the open file, so it may be called only once gif_ is set.
    [[noreturn]] void fail() const
    {
        const char* text = GifErrorString(gif_->Error);
        throw PictureDamaged(kName, text ? text : "Damaged file");
    }

private:
    struct Close {
        void operator()(GifFileType* gif) const
        {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    };
    // giflib keeps this member's address, so a GifFile must stay where it was built. Declared
    // before gif_, it is destroyed after the file is closed.
    Reader reader_;
    std::unique_ptr<GifFileType, Close> gif_;
    int transparent_ = NO_TRANSPARENT_COLOR;
};

class GifPicture final : public PictureDecoder {
public:
    explicit GifPicture(std::span<const std::uint8_t> data)
        : data_(data)
    {
        GifFile gif(data);
        const GifImageDesc& frame = gif->Image;
        // A screen of no size (some writers leave it 0) is the first frame's.
        const std::int64_t width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
        // The frame's offset counts as well: at top 10 with 90 rows, the screen becomes 100 high
        // and holds the whole frame.
        const std::int64_t height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
        header_.format = PictureFormat::Gif;
        header_.size = {width, height};
        // Held at 0 before the cast, since a negative side would turn into a huge unsigned one.
        frameWidth_ = std::uint64_t(std::max(frame.Width, 0));
        frameHeight_ = std::uint64_t(std::max(frame.Height, 0));
        const std::uint64_t screen = multiplyBytes(std::uint64_t(width), std::uint64_t(height));
        // The larger allowance holds: a 10 x 10 frame earns 6400 pixels, so the free 16777216
        // apply, while a 1000 x 1000 frame allows 64 million.
        if (screen > std::max(multiplyBytes(multiplyBytes(frameWidth_, frameHeight_), kScreenPerFramePixel), kFreeScreenPixels))
            throw PictureDamaged(kName, "Screen far larger than its picture");
    }

    const PictureHeader& header() const override { return header_; }
    std::span<const int> reductions() const override { return kNoReduction; }

    // One byte for each frame pixel, one RGB row of the screen and a fixed allowance: a 100 x 50
    // frame on a screen 200 wide takes 5000 + 600 + 65536 = 71136.
    std::uint64_t decodeBytes() const override
    {
        return addBytes(addBytes(multiplyBytes(frameWidth_, frameHeight_), multiplyBytes(std::uint64_t(header_.size.width), 3)),
                        kLibraryBytes);
    }

    void requireData(std::uint64_t fileBytes) const override
    {
        // Each byte can yield at most 2730 pixels, so a 10000 x 10000 frame needs a file of at
        // least 36630 bytes. This is only a lower bound; data that ends early shows up in
        // DGifGetLine.
        if (multiplyBytes(frameWidth_, frameHeight_) / kLzwPixelsPerByte > fileBytes)
            throw PictureDamaged(kName, "Not enough image data");
    }

    void decode(PictureRowSink& sink, const PictureDecodeSettings&, const ExecutionContext& context) override
    {
        requireDecodeFits(decodeBytes(), context);
        GifFile gif(data_);
        const GifImageDesc& frame = gif->Image;
        // The frame's own colour map goes before the one shared by the whole file.
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!map)
            throw PictureDamaged(kName, "No colour map");
        const int frameWidth = frame.Width, frameHeight = frame.Height;
        // The frame is held whole because interlaced rows arrive out of order, while the sink gets
        // its rows from the top down.
        std::vector<GifPixelType> indices(std::size_t(frameWidth) * std::size_t(frameHeight));
        // An interlaced frame stores every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            // Ten interlaced rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so each
            // row is filled once.
            const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
            for (int y = start; y < frameHeight; y += step) {
                stopIfCancelled(context);
                if (DGifGetLine(gif.get(), indices.data() + std::size_t(y) * std::size_t(frameWidth), frameWidth)
                    == GIF_ERROR)
                    gif.fail();
            }
        }
        const Rgb under = background();
        const int width = int(header_.size.width), height = int(header_.size.height);
        std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y) {
            if (!sink.needsRow(y))
                continue;
            for (int x = 0; x < width; ++x) {
                std::uint8_t* to = &rgb[std::size_t(x) * 3];
                // Each pixel starts as background and keeps it outside the frame, where the index
                // is transparent, or where the index lies past the colour map.
                to[0] = under.r, to[1] = under.g, to[2] = under.b;
                // Screen to frame position: with Left at 10, x = 10 is the frame's column 0 and x
                // = 9 gives -1, outside it.
                const int fx = x - frame.Left, fy = y - frame.Top;
                if (fx < 0 || fy < 0 || fx >= frameWidth || fy >= frameHeight)
                    continue;
                const int index = indices[std::size_t(fy) * std::size_t(frameWidth) + std::size_t(fx)];
                if (index == gif.transparent() || index >= map->ColorCount)
                    continue;
                const GifColorType& colour = map->Colors[index];
                to[0] = colour.Red, to[1] = colour.Green, to[2] = colour.Blue;
            }
            sink.drawRow(y, rgb.data());
        }
    }

private:
    static constexpr int kNoReduction[] = {1};
    // A view, not a copy: decode reads the file again from here, so the bytes must outlive the
    // picture.
    std::span<const std::uint8_t> data_;
    PictureHeader header_;
    std::uint64_t frameWidth_ = 0, frameHeight_ = 0;
};

} // namespace

std::unique_ptr<PictureDecoder> openGifPicture(std::span<const std::uint8_t> data)
{
    return std::make_unique<GifPicture>(data);
}

} // namespace velmora
