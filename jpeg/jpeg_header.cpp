/*
 * Reads what a JPEG's headers declare, in two ways. For a file in memory, readJpegHeader lets
 * libjpeg parse the header into a RawHeader and adds a scan count from countJpegScans, which walks
 * the bytes itself. For a file behind a read callback, walkJpegSegments steps from marker to
 * marker through a small window and shows each segment to a visitor; findJpegFrame and
 * readJpegIccProfile are such visitors, which collect their findings in captured variables and
 * judge them after the walk. requireJpegData compares a header's byte floor with the size of the
 * file.
 */
#include "jpeg/jpeg_header.h"

#include <algorithm>
#include <array>

#include "jpeg/exif_orientation.h"
#include "jpeg/jpeg_job.h"

#include <jerror.h>

namespace velmora {

namespace {

using namespace libjpeg;

// The header as the libjpeg job sees it: trivially destructible, turned into a JpegHeader afterwards.
struct RawHeader {
    JDIMENSION width;
    JDIMENSION height;
    int components;
    // A fixed array instead of a vector, because a libjpeg error leaves the job by longjmp, which
    // runs no destructors.
    JpegSampling sampling[MAX_COMPONENTS];
    bool multiScan;
    int orientation;
    std::uint64_t minimumDataBytes;
};

JobOutcome readHeaderJob(const std::uint8_t* data, std::size_t size, RawHeader* header)
{
    jpeg_decompress_struct cinfo;
    ErrorJump errors;
    OrientationWatch orientation;
    installErrorJump(errors);
    cinfo.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return errors.outcome;
    }
    jpeg_create_decompress(&cinfo);
    installOrientationWatch(orientation, &cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // TRUE makes a stream that holds only tables, with no picture, an error. The call stops at the
    // first scan header, so no pixels are decoded.
    jpeg_read_header(&cinfo, TRUE);
    // Everything wanted is copied out before the destroy below, which frees comp_info along with
    // libjpeg's other memory.
    header->orientation = orientation.orientation;
    header->minimumDataBytes = minimumDataBytes(&cinfo);
    header->width = cinfo.image_width;
    header->height = cinfo.image_height;
    header->components = cinfo.num_components;
    for (int c = 0; c < cinfo.num_components; ++c)
        header->sampling[c] = {cinfo.comp_info[c].h_samp_factor, cinfo.comp_info[c].v_samp_factor};
    header->multiScan = jpeg_has_multiple_scans(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return errors.outcome;
}

} // namespace

JpegHeader readJpegHeader(std::span<const std::uint8_t> data)
{
    RawHeader raw{};
    const JobOutcome result = readHeaderJob(data.data(), data.size(), &raw);
    if (result.messageCode != kSucceeded)
        throwJpegFailure(result);
    return {raw.width, raw.height, {raw.sampling, raw.sampling + raw.components}, raw.multiScan,
            countJpegScans(data), raw.orientation, raw.minimumDataBytes};
}

// A floor of 0, as in a header from findJpegFrame, lets any size through; a file of exactly the
// floor passes too.
void requireJpegData(const JpegHeader& header, std::uint64_t dataBytes)
{
    if (dataBytes < header.minimumDataBytes)
        throwJpegFailure(libjpegMessage(JWRN_JPEG_EOF));
}

int countJpegScans(std::span<const std::uint8_t> data)
{
    constexpr std::uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA, kTemporary = 0x01;
    int scans = 0;
    // Starts past the two bytes of the start-of-image marker, which are not checked here.
    std::size_t at = 2;
    while (at + 1 < data.size()) {
        // Between segments, and inside entropy-coded data, only FF followed by a marker code counts.
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = data[at + 1];
        // FF 00 is a data byte of FF inside a scan, and the restart markers D0 to D7 also occur
        // there; neither has a length to step over.
        const bool standalone = marker == 0x00 || marker == 0xFF || marker == kTemporary || marker == kStartOfImage
            || (marker >= 0xD0 && marker <= 0xD7);
        if (marker == kEndOfImage)
            break;
        if (standalone) {
            // After FF FF only one byte is skipped, since the second FF may begin a marker: in FF
            // FF DA the scan is still counted.
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == kStartOfScan)
            ++scans;
        // A scan whose header is cut off here has already been counted.
        if (at + 3 >= data.size())
            break;
        // A segment's length counts its own two bytes; the scan's data follows its header.
        at += 2 + (std::size_t(data[at + 2]) << 8 | data[at + 3]);
    }
    return scans;
}

namespace {

// Reads the file through a window of a few kilobytes, so walking many small segments costs
// few reads and skipping a large one costs none.
class WindowedReader {
public:
    // Keeps a reference, so the reader function must outlive this object.
    explicit WindowedReader(const JpegFileReader& read) : read_(read) {}

    // The byte at offset, or -1 past the end of the file.
    int byteAt(std::uint64_t offset)
    {
        // On a miss the window is refilled from the wanted offset onwards, which suits a walk that
        // moves forward; a step back before the window costs another read.
        if (offset < start_ || offset >= start_ + valid_) {
            start_ = offset;
            valid_ = read_(offset, window_.data(), window_.size());
            if (valid_ == 0)
                return -1;
        }
        return window_[std::size_t(offset - start_)];
    }

    // A big-endian 16-bit value at offset, or -1.
    int wordAt(std::uint64_t offset)
    {
        // Fetched byte by byte, so a value that straddles the window's end still reads correctly.
        const int high = byteAt(offset);
        const int low = byteAt(offset + 1);
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }

private:
    const JpegFileReader& read_;
    std::array<std::uint8_t, 4096> window_{};
    std::uint64_t start_ = 0;
    std::size_t valid_ = 0;
};

constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;

// TEM, the restart markers and SOI stand alone, without a length.
bool hasNoLength(std::uint8_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// SOF0 to SOF15, but for DHT (C4), JPG (C8) and DAC (CC) among them.
bool isStartOfFrame(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

constexpr std::uint8_t kApp1 = 0xE1;

// The orientation of an APP1 segment as the decoder's own header read takes it: only the first
// segment that starts with the EXIF signature counts, and a damaged one leaves the picture as
// stored. Returns whether this was that segment.
bool readExifOrientation(const JpegFileReader& read, const JpegSegment& segment, int* orientation)
{
    constexpr std::uint32_t kSignatureBytes = 6;
    static constexpr std::uint8_t kExif[kSignatureBytes] = {'E', 'x', 'i', 'f', 0, 0};
    std::uint8_t signature[kSignatureBytes];
    // An APP1 segment with another signature returns false, which leaves the search open for a
    // later one.
    if (segment.length < kSignatureBytes || read(segment.offset, signature, kSignatureBytes) != kSignatureBytes
        || !std::equal(signature, signature + kSignatureBytes, kExif))
        return false;
    // At most 65533 bytes, since the length comes from a 16-bit field less its own two bytes.
    std::vector<std::uint8_t> payload(segment.length);
    const std::size_t got = read(segment.offset, payload.data(), payload.size());
    // A short read leaves only the bytes really read, not the zeros behind them.
    payload.resize(got);
    *orientation = exifOrientation(payload);
    return true;
}

} // namespace

// Example: with FF E1 00 10 at offset 2, the code is found at 3 and the length, 16, at 4. The
// visitor sees offset 6 and length 14, and the walk goes on at 4 + 16 = 20. A visitor that stops
// the walk also makes it return true, so the result alone does not tell that a scan was reached.
bool walkJpegSegments(const JpegFileReader& read, const std::function<bool(const JpegSegment&)>& visit)
{
    WindowedReader file(read);
    if (file.byteAt(0) != 0xFF || file.byteAt(1) != 0xD8)
        return false;
    std::uint64_t at = 2;
    for (;;) {
        // As libjpeg does: bytes before a marker are skipped, so are fill bytes, and FF 00.
        int byte = file.byteAt(at);
        while (byte >= 0 && byte != 0xFF)
            byte = file.byteAt(++at);
        while (byte == 0xFF)
            byte = file.byteAt(++at);
        if (byte < 0)
            return false;
        ++at;
        if (byte == 0x00)
            continue;
        const auto marker = std::uint8_t(byte);
        if (marker == kEndOfImage)
            return false;
        if (hasNoLength(marker))
            continue;
        const int length = file.wordAt(at);
        // Also catches the -1 of a file that ends here. A length below 2 would not even cover its
        // own two bytes.
        if (length < 2)
            return false;
        JpegSegment segment{marker, at + 2, std::uint32_t(length - 2)};
        // The walk cannot go past a scan header, because the entropy-coded data behind it has no
        // length to step by.
        if (!visit(segment) || marker == kStartOfScan)
            return true;
        at += std::uint64_t(length);
    }
}

// The walk's result is not used: a missing frame, or a first scan whose component count stayed 0,
// is what marks failure.
std::optional<JpegHeader> findJpegFrame(const JpegFileReader& read)
{
    constexpr std::uint32_t kFrameBytes = 6;
    constexpr std::uint32_t kMaxComponents = 10;
    std::optional<JpegHeader> frame;
    bool progressive = false;
    int componentsInFirstScan = 0;
    int orientation = kOrientationAsStored;
    bool exifFound = false;
    walkJpegSegments(read, [&](const JpegSegment& segment) {
        if (segment.marker == kApp1 && !exifFound) {
            exifFound = readExifOrientation(read, segment, &orientation);
            return true;
        }
        if (isStartOfFrame(segment.marker)) {
            std::array<std::uint8_t, kFrameBytes + 3 * kMaxComponents> bytes{};
            const std::uint32_t wanted = std::min<std::uint32_t>(segment.length, std::uint32_t(bytes.size()));
            // A second frame header ends the walk before a scan is seen, so the whole result
            // becomes nothing.
            if (frame || segment.length < kFrameBytes || read(segment.offset, bytes.data(), wanted) != wanted)
                return false;
            const int components = bytes[5];
            // The length must match the component count exactly: 3 components need 6 + 3 x 3 = 15
            // bytes. With at most 10 components, the 36-byte array holds any header that passes.
            if (components == 0 || std::uint32_t(components) > kMaxComponents
                || segment.length != kFrameBytes + 3 * std::uint32_t(components))
                return false;
            frame = JpegHeader{};
            frame->height = std::uint32_t(bytes[1]) << 8 | bytes[2];
            frame->width = std::uint32_t(bytes[3]) << 8 | bytes[4];
            for (int c = 0; c < components; ++c) {
                // Each component takes three bytes, with the sampling factors in the middle one,
                // horizontal in the high half: 0x21 means 2 across and 1 down.
                const std::uint8_t factors = bytes[kFrameBytes + 3 * c + 1];
                frame->components.push_back({factors >> 4, factors & 0x0F});
            }
            progressive = segment.marker == 0xC2 || segment.marker == 0xC6 || segment.marker == 0xCA
                || segment.marker == 0xCE;
            return true;
        }
        if (segment.marker == kStartOfScan) {
            // The first byte of a scan header is the number of components in that scan.
            std::uint8_t count = 0;
            if (segment.length >= 1 && read(segment.offset, &count, 1) == 1)
                componentsInFirstScan = count;
            return false;
        }
        return true;
    });
    if (!frame || componentsInFirstScan == 0)
        return std::nullopt;
    // A sequential file of three components whose first scan carries just one must have further
    // scans.
    frame->multiScan = progressive || componentsInFirstScan < int(frame->components.size());
    frame->orientation = orientation;
    return frame;
}

std::vector<std::uint8_t> readJpegIccProfile(const JpegFileReader& read)
{
    constexpr std::uint8_t kApp2 = 0xE2;
    constexpr std::uint32_t kSignatureBytes = 12;
    // The signature, then the chunk's number (from 1) and the number of chunks.
    constexpr std::uint32_t kChunkHeaderBytes = kSignatureBytes + 2;
    static constexpr std::uint8_t kSignature[kSignatureBytes] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    std::vector<std::uint8_t> profile;
    int chunks = 0;
    // Stays 0 when no chunk is found, which equals chunks and so gives an empty profile without
    // counting as damage.
    int expected = 0;
    bool damaged = false;
    walkJpegSegments(read, [&](const JpegSegment& segment) {
        if (segment.marker != kApp2 || segment.length < kChunkHeaderBytes)
            return true;
        std::uint8_t head[kChunkHeaderBytes];
        // APP2 segments with other contents are passed over and do not damage the set.
        if (read(segment.offset, head, kChunkHeaderBytes) != kChunkHeaderBytes
            || !std::equal(head, head + kSignatureBytes, kSignature))
            return true;
        const int number = head[kSignatureBytes];
        const int count = head[kSignatureBytes + 1];
        const std::uint32_t bytes = segment.length - kChunkHeaderBytes;
        // Chunks must arrive as 1, 2, 3 with the same count in each: 1 followed by 3, or a count
        // going from 3 to 4, rejects the whole profile.
        if (count == 0 || number != chunks + 1 || (chunks > 0 && count != expected) || number > count || bytes == 0) {
            damaged = true;
            return false;
        }
        expected = count;
        const std::size_t at = profile.size();
        profile.resize(at + bytes);
        if (read(segment.offset + kChunkHeaderBytes, profile.data() + at, bytes) != bytes) {
            damaged = true;
            return false;
        }
        ++chunks;
        return true;
    });
    // Catches a set that stops early, such as two chunks found where three were announced.
    if (damaged || chunks != expected)
        return {};
    return profile;
}

std::vector<std::uint8_t> readJpegIccProfile(std::span<const std::uint8_t> data)
{
    // Wraps the bytes in the JpegFileReader contract: a short count at the end, 0 past it. The
    // span is captured by value, but the data it refers to is not copied.
    return readJpegIccProfile([data](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
        // Also keeps the subtraction below from wrapping around.
        if (offset >= data.size())
            return 0;
        const std::size_t available = std::min<std::size_t>(count, data.size() - std::size_t(offset));
        std::copy_n(data.data() + offset, available, into);
        return available;
    });
}

} // namespace velmora
