/*
 * Compresses an RGB picture into a JPEG stream held in one growing heap block. encodeJpeg
 * allocates the block and runs encodeJob, which sets up libjpeg and feeds it bands of rows;
 * libjpeg in turn calls startOutput, growOutput and finishOutput to fill, enlarge and measure the
 * block through the shared OutputBuffer. Ownership passes to the EncodedJpeg once the job has
 * returned, whatever its outcome. Callers can refuse an oversized picture beforehand with
 * requireEncodableSize and trim the finished block with releaseSpareCapacity.
 */
#include "jpeg/jpeg_encode.h"

#include <algorithm>
#include <limits>

#include <jerror.h>

#include "jpeg/jpeg_job.h"

namespace velmora {

namespace {

using namespace libjpeg;

constexpr int kRowsPerWrite = 16;

// The encoded stream grows in one malloc'd block the C++ side owns, so an error part-way
// through never leaks it.
struct OutputBuffer {
    std::uint8_t* data;
    // Bytes of finished stream, set only by finishOutput; until then the fill level is known from
    // the manager's free_in_buffer.
    std::size_t size;
    std::size_t capacity;
    std::uint64_t memoryLimit;
};

struct BufferDestination {
    jpeg_destination_mgr manager;   // first member: libjpeg hands back a pointer to it
    OutputBuffer* buffer;
};

BufferDestination& destinationOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<BufferDestination*>(cinfo->dest);
}

void startOutput(j_compress_ptr cinfo)
{
    BufferDestination& destination = destinationOf(cinfo);
    destination.manager.next_output_byte = destination.buffer->data;
    destination.manager.free_in_buffer = destination.buffer->capacity;
}

// libjpeg calls this when the whole block is full.
boolean growOutput(j_compress_ptr cinfo)
{
    BufferDestination& destination = destinationOf(cinfo);
    OutputBuffer& buffer = *destination.buffer;
    // Keeps the doubling below from wrapping around.
    if (buffer.capacity > std::numeric_limits<std::size_t>::max() / 2)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    // Doubling keeps the number of copies small for a long stream. Going from 1 MiB to 2 MiB needs
    // a limit of at least 3 MiB, because both blocks are counted.
    const std::size_t grown = std::max<std::size_t>(buffer.capacity * 2, 4096);
    // realloc may hold the old block and the new one at once.
    if (std::uint64_t(buffer.capacity) + grown > buffer.memoryLimit)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    void* moved = std::realloc(buffer.data, grown);
    if (!moved)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    // Stored only after realloc succeeds: on failure the old block is still valid, and buffer.data
    // must go on pointing to it so that encodeJpeg can free it.
    buffer.data = static_cast<std::uint8_t*>(moved);
    // The old block was full, so writing resumes right after its last byte, at the old capacity.
    destination.manager.next_output_byte = buffer.data + buffer.capacity;
    destination.manager.free_in_buffer = grown - buffer.capacity;
    buffer.capacity = grown;
    return TRUE;
}

void finishOutput(j_compress_ptr cinfo)
{
    BufferDestination& destination = destinationOf(cinfo);
    destination.buffer->size = destination.buffer->capacity - destination.manager.free_in_buffer;
}

// Needs in_color_space set beforehand, because jpeg_set_defaults derives the stream's colour space
// and components from it. The individual settings follow that call, which would otherwise
// overwrite them.
void setOutputOptions(jpeg_compress_struct& cinfo, int quality)
{
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.restart_in_rows = 0;
    // Two by two for the first component against one by one for the others stores chroma at half
    // the width and half the height.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int component = 1; component < 3; ++component) {
        cinfo.comp_info[component].h_samp_factor = 1;
        cinfo.comp_info[component].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    cinfo.write_Adobe_marker = FALSE;
}

JobOutcome encodeJob(const RgbPicture* picture, int quality, OutputBuffer* buffer, const std::atomic<bool>* cancel)
{
    jpeg_compress_struct cinfo;
    ErrorJump errors;
    BufferDestination destination;
    installErrorJump(errors);
    cinfo.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return errors.outcome;
    }
    jpeg_create_compress(&cinfo);
    destination.manager.init_destination = startOutput;
    destination.manager.empty_output_buffer = growOutput;
    destination.manager.term_destination = finishOutput;
    destination.buffer = buffer;
    cinfo.dest = &destination.manager;
    cinfo.image_width = JDIMENSION(picture->width);
    cinfo.image_height = JDIMENSION(picture->height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    setOutputOptions(cinfo, quality);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[kRowsPerWrite];
    while (cinfo.next_scanline < cinfo.image_height) {
        // Checked once per band, so a cancel waits for at most 16 rows. This exit does not pass
        // through the setjmp branch and has to destroy cinfo itself.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            jpeg_destroy_compress(&cinfo);
            errors.outcome.messageCode = kCancelled;
            return errors.outcome;
        }
        const JDIMENSION first = cinfo.next_scanline;
        // The last band may be shorter: 40 rows go out as 16, 16 and 8.
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerWrite, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(picture->pixels + std::size_t(first + i) * picture->stride);
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return errors.outcome;
}

// Photographs at ordinary qualities take one to three bits a pixel; starting near that avoids
// most regrowth without reserving the worst case.
std::size_t initialOutputCapacity(const RgbPicture& picture, std::uint64_t memoryLimit)
{
    // Half a byte a pixel plus 4096: a 4000 x 3000 picture starts with 6,004,096 bytes. The
    // factors are widened first so that the product does not overflow int.
    const std::uint64_t wanted = std::uint64_t(picture.width) * std::uint64_t(picture.height) / 2 + 4096;
    return std::size_t(std::min(wanted, memoryLimit));
}

} // namespace

EncodedJpeg encodeJpeg(const RgbPicture& picture, int quality, std::uint64_t memoryLimit,
                       const std::atomic<bool>* cancel)
{
    EncodedJpeg encoded;
    encoded.quality = quality;
    if (picture.width <= 0 || picture.height <= 0)
        return encoded;
    OutputBuffer buffer{nullptr, 0, initialOutputCapacity(picture, memoryLimit), memoryLimit};
    buffer.data = static_cast<std::uint8_t*>(std::malloc(buffer.capacity));
    if (!buffer.data)
        throw JpegError(JpegError::Kind::OutOfResources, JERR_OUT_OF_MEMORY, "Insufficient memory");
    const JobOutcome result = encodeJob(&picture, quality, &buffer, cancel);
    // Takes the block before the outcome is checked, so that it is freed when the throw below
    // unwinds. The pointer is read back from buffer because growOutput may have moved it.
    encoded.bytes.reset(buffer.data);
    if (result.messageCode != kSucceeded)
        throwJpegFailure(result);
    encoded.size = buffer.size;
    encoded.width = picture.width;
    encoded.height = picture.height;
    return encoded;
}

void requireEncodableSize(std::int64_t width, std::int64_t height)
{
    static_assert(kMaxJpegSide == JPEG_MAX_DIMENSION);
    if (!tooLargeForJpeg(width, height))
        return;
    // The text jpeg_start_compress would give, parameter included.
    jpeg_error_mgr manager;
    jpeg_std_error(&manager);
    jpeg_common_struct common{};
    common.err = &manager;
    manager.msg_code = JERR_IMAGE_TOO_BIG;
    manager.msg_parm.i[0] = int(JPEG_MAX_DIMENSION);
    char reason[JMSG_LENGTH_MAX];
    manager.format_message(&common, reason);
    throw JpegError(JpegError::Kind::Damaged, JERR_IMAGE_TOO_BIG, reason);
}

void releaseSpareCapacity(EncodedJpeg& encoded)
{
    // An empty stream has nothing to shrink, and realloc to zero bytes is not a dependable way to
    // keep a block.
    if (!encoded.bytes || encoded.size == 0)
        return;
    // Shrinking may fail and leave the block as it was, which is no harm.
    if (void* shrunk = std::realloc(encoded.bytes.get(), encoded.size)) {
        // realloc has already dealt with the old block, so the old pointer is let go without
        // freeing; a plain reset would free it a second time.
        encoded.bytes.release();
        encoded.bytes.reset(static_cast<std::uint8_t*>(shrunk));
    }
}

} // namespace velmora
