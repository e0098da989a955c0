#include "jpeg/jpeg_scaled.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <jerror.h>

#include "jpeg/jpeg_color.h"
#include "jpeg/jpeg_job.h"
#include "jpeg/memory_bound.h"

namespace velmora {

namespace {

using namespace libjpeg;

// How much of the file is read at a time.
constexpr long kSourceBufferBytes = 64 * 1024;

// One decode's request and what it found, trivially destructible for the job.
struct ScaledJob {
    ScaledJpegIo* io;
    ScaledJpegTarget* target;
    const std::atomic<bool>* cancel;
    std::uint32_t width;
    std::uint32_t height;
    bool autoOrient;
    int orientation;
};

void chooseScale(j_decompress_ptr cinfo, int coverWidth, int coverHeight)
{
    cinfo->scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo->scale_num = num;
        jpeg_calc_output_dimensions(cinfo);
        if (int(cinfo->output_width) >= coverWidth && int(cinfo->output_height) >= coverHeight)
            return;
    }
}

// At 1/8 scale a block shows only its DC coefficient, so a progressive file needs no more
// than its first scans: reading the rest would cost most of the time of a large photograph.
// A file of several sequential scans gains the smaller coefficient store only.
bool dcIsEnough(j_decompress_ptr cinfo)
{
    return cinfo->scale_num == 1 && cinfo->scale_denom == 8 && jpeg_has_multiple_scans(cinfo);
}

bool everyDcArrived(j_decompress_ptr cinfo)
{
    // Sequential scans bring all of a component's coefficients at once and leave coef_bits
    // unset; such a file is read to its end.
    if (!cinfo->progressive_mode)
        return false;
    for (int c = 0; c < cinfo->num_components; ++c)
        if (cinfo->coef_bits[c][0] < 0)
            return false;
    return true;
}

void consumeDcScans(j_decompress_ptr cinfo)
{
    int status = JPEG_SUSPENDED;
    do {
        checkScanWatch(cinfo);
        status = jpeg_consume_input(cinfo);
    } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED
             && !(status == JPEG_SCAN_COMPLETED && everyDcArrived(cinfo)));
    jpeg_start_output(cinfo, cinfo->input_scan_number);
}

struct IoSource {
    jpeg_source_mgr pub;   // first member: libjpeg hands back a pointer to it
    ScaledJpegIo* io;
    JOCTET* buffer;
    bool readAnything;
};

void startSource(j_decompress_ptr) {}
void endSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<IoSource*>(cinfo->src);
    long got = source->io->read(source->buffer, kSourceBufferBytes);
    if (got <= 0) {
        if (!source->readAnything)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A cut-off file ends here as if it were complete, so what did arrive is shown.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->readAnything = true;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = std::size_t(got);
    return TRUE;
}

void skipSource(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<IoSource*>(cinfo->src);
    if (count <= 0)
        return;
    if (std::size_t(count) <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    count -= long(source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    source->io->skip(count);
}

void useIoSource(j_decompress_ptr cinfo, ScaledJpegIo* io)
{
    auto* source = static_cast<IoSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(IoSource)));
    source->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferBytes));
    source->io = io;
    source->readAnything = false;
    source->pub.init_source = startSource;
    source->pub.fill_input_buffer = fillSource;
    source->pub.skip_input_data = skipSource;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = endSource;
    source->pub.next_input_byte = nullptr;
    source->pub.bytes_in_buffer = 0;
    cinfo->src = &source->pub;
}

// When only the DC coefficients are shown, libjpeg's whole-image coefficient buffer (64
// coefficients a block, zeroed before use) costs more than the decode itself: 72 MB for a
// 5640 x 3172 photograph. This store keeps one coefficient a block and lends libjpeg a window
// of block rows at a time. The AC coefficients in the window are never read at 1/8 scale with
// block smoothing off, so what an AC scan leaves there does no harm.
struct DcStore {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION maxAccess;
    JCOEF* dc;
    JBLOCKARRAY window;
    JDIMENSION windowStart;
    JDIMENSION windowRows;
    bool windowWritten;
};

jvirt_barray_ptr requestDcStore(j_common_ptr cinfo, int pool, boolean, JDIMENSION blocksPerRow,
                                JDIMENSION rows, JDIMENSION maxAccess)
{
    auto* store = static_cast<DcStore*>((*cinfo->mem->alloc_small)(cinfo, pool, sizeof(DcStore)));
    const std::size_t blocks = std::size_t(blocksPerRow) * rows;
    store->blocksPerRow = blocksPerRow;
    store->rows = rows;
    store->maxAccess = maxAccess;
    store->dc = static_cast<JCOEF*>((*cinfo->mem->alloc_large)(cinfo, pool, blocks * sizeof(JCOEF)));
    std::memset(store->dc, 0, blocks * sizeof(JCOEF));
    store->window = (*cinfo->mem->alloc_barray)(cinfo, pool, blocksPerRow, maxAccess);
    for (JDIMENSION row = 0; row < maxAccess; ++row)
        std::memset(store->window[row], 0, std::size_t(blocksPerRow) * sizeof(JBLOCK));
    store->windowStart = 0;
    store->windowRows = 0;
    store->windowWritten = false;
    return reinterpret_cast<jvirt_barray_ptr>(store);
}

JBLOCKARRAY accessDcStore(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION rowCount,
                          boolean writable)
{
    auto* store = reinterpret_cast<DcStore*>(array);
    if (rowCount > store->maxAccess || startRow > store->rows || rowCount > store->rows - startRow)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (store->windowWritten) {
        for (JDIMENSION row = 0; row < store->windowRows; ++row) {
            JCOEF* dc = store->dc + std::size_t(store->windowStart + row) * store->blocksPerRow;
            for (JDIMENSION block = 0; block < store->blocksPerRow; ++block)
                dc[block] = store->window[row][block][0];
        }
    }
    for (JDIMENSION row = 0; row < rowCount; ++row) {
        const JCOEF* dc = store->dc + std::size_t(startRow + row) * store->blocksPerRow;
        for (JDIMENSION block = 0; block < store->blocksPerRow; ++block)
            store->window[row][block][0] = dc[block];
    }
    store->windowStart = startRow;
    store->windowRows = rowCount;
    store->windowWritten = writable;
    return store->window;
}

// Must run before jpeg_start_decompress, which requests the coefficient buffers.
void keepOnlyDc(j_decompress_ptr cinfo)
{
    cinfo->buffered_image = TRUE;
    // Smoothing estimates AC coefficients, which the 1/8 scale never uses.
    cinfo->do_block_smoothing = FALSE;
    cinfo->mem->request_virt_barray = requestDcStore;
    cinfo->mem->access_virt_barray = accessDcStore;
}

// The DC store keeps one coefficient a block, and lends libjpeg a window of whole blocks.
std::uint64_t dcStoreBytes(const JpegHeader& header)
{
    std::uint64_t window = 0;
    for (const JpegSampling& sampling : header.components)
        window += std::uint64_t(header.width / 8 + 2 * DCTSIZE) * sizeof(JBLOCK) * std::uint64_t(sampling.vertical);
    return addBytes(jpegCoefficientBytes(header, sizeof(JCOEF)), window * 2);
}

// The same bound as a conversion's: the output image (four bytes a pixel, more than the target's
// picture and its filter take), the coefficients libjpeg keeps and its
// rows. What is left after the image is libjpeg's to use; 0 when the decode does not fit.
std::uint64_t libjpegShare(j_decompress_ptr cinfo, bool dcOnly)
{
    try {
        JpegHeader header{cinfo->image_width, cinfo->image_height, {}, bool(jpeg_has_multiple_scans(cinfo))};
        for (int c = 0; c < cinfo->num_components; ++c)
            header.components.push_back({cinfo->comp_info[c].h_samp_factor, cinfo->comp_info[c].v_samp_factor});
        const std::uint64_t image = std::uint64_t(cinfo->output_width) * cinfo->output_height * 4;
        const std::uint64_t coefficients
            = dcOnly ? dcStoreBytes(header) : jpegCoefficientBytes(header, kAllCoefficients);
        const std::uint64_t need = addBytes(addBytes(image, coefficients), jpegRowBytes(header, cinfo->output_width));
        const std::uint64_t bound = conversionMemoryBound();
        return need > bound ? 0 : bound - image;
    } catch (...) {
        return 0;
    }
}

JobOutcome scaledDecodeJob(ScaledJob* job)
{
    jpeg_decompress_struct cinfo;
    ErrorJump errors;
    ScanWatch watch;
    OrientationWatch orientation;
    installErrorJump(errors);
    cinfo.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return errors.outcome;
    }
    jpeg_create_decompress(&cinfo);
    installScanWatch(watch, &cinfo, nullptr, job->cancel);
    if (job->autoOrient)
        installOrientationWatch(orientation, &cinfo);
    useIoSource(&cinfo, job->io);
    jpeg_read_header(&cinfo, TRUE);
    job->orientation = job->autoOrient ? orientation.orientation : 1;
    job->width = cinfo.image_width;
    job->height = cinfo.image_height;
    if (const std::uint64_t bytes = job->io->size())
        refuseDataTooShort(&cinfo, bytes);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    int coverWidth = 0;
    int coverHeight = 0;
    job->target->cover(job->width, job->height, job->orientation, &coverWidth, &coverHeight);
    chooseScale(&cinfo, coverWidth, coverHeight);
    const bool dcOnly = dcIsEnough(&cinfo);
    const std::uint64_t share = libjpegShare(&cinfo, dcOnly);
    if (share == 0)
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    capMemory(reinterpret_cast<j_common_ptr>(&cinfo), share);
    if (dcOnly)
        keepOnlyDc(&cinfo);
    jpeg_start_decompress(&cinfo);
    if (dcOnly)
        consumeDcScans(&cinfo);
    JpegRowSink* sink = job->target->start(int(cinfo.output_width), int(cinfo.output_height));
    if (!sink)
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 1);
    const JDIMENSION width = cinfo.output_width;
    // The row buffers come from libjpeg's image pool, which jpeg_destroy_decompress frees.
    JSAMPARRAY samples = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * JDIMENSION(cinfo.output_components), 1);
    JSAMPARRAY rgb = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 3, 1)
                          : samples;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, samples, 1);
        if (!sink->needsRow(y))
            continue;
        if (cmyk)
            cmykToRgb(job->target->cmykConversion(), samples[0], rgb[0], width);
        sink->drawRow(y, rgb[0]);
    }
    // Without the DC shortcut the rest of the file is checked as usual; with it, left unread.
    if (!dcOnly)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return errors.outcome;
}

} // namespace

ScaledJpeg decodeScaledJpeg(ScaledJpegIo& io, ScaledJpegTarget& target, const std::atomic<bool>* cancel,
                            bool autoOrient)
{
    ScaledJob job{};
    job.io = &io;
    job.target = &target;
    job.cancel = cancel;
    job.autoOrient = autoOrient;
    job.orientation = 1;
    const JobOutcome outcome = scaledDecodeJob(&job);
    ScaledJpeg result;
    result.width = job.width;
    result.height = job.height;
    result.decoded = outcome.messageCode == kSucceeded;
    result.cancelled = outcome.messageCode == kCancelled;
    result.orientation = job.orientation;
    return result;
}

} // namespace velmora
