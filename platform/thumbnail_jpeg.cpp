#include "platform/thumbnail_jpeg.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <jerror.h>
#include <jpeglib.h>

#include "convert/core/memory_bound.h"

namespace {

// How much of the file is read at a time.
constexpr long kSourceBufferBytes = 64 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct ProgressManager {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* cancel;
    bool* cancelled;
};

// The output buffer is handed out by the caller, who owns it as a QImage.
using AllocateRows = unsigned char* (*)(void* owner, int width, int height, int* stride);
// The file is read through the caller too; both return what they managed, never throw, and a
// read gives 0 or less at the end of the file or on an error.
using ReadBytes = long (*)(void* device, unsigned char* into, long capacity);
using SkipBytes = void (*)(void* device, long count);

struct RawJpegJob {
    ReadBytes read;
    SkipBytes skip;
    void* device;
    int boxWidth;
    int boxHeight;
    const std::atomic<bool>* cancel;
    AllocateRows allocate;
    void* owner;
    // Filled by the decode.
    int fullWidth;
    int fullHeight;
    bool cmyk;
    bool invertedCmyk;
    bool cancelled;
};

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

void watchProgress(j_common_ptr info)
{
    auto* progress = reinterpret_cast<ProgressManager*>(info->progress);
    if (progress->cancel && progress->cancel->load(std::memory_order_relaxed)) {
        *progress->cancelled = true;
        jumpOut(info);
    }
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > velmora::kMaxJpegScans)
        jumpOut(info);
}

void chooseScale(j_decompress_ptr cinfo, int fitWidth, int fitHeight)
{
    cinfo->scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo->scale_num = num;
        jpeg_calc_output_dimensions(cinfo);
        if (int(cinfo->output_width) >= fitWidth && int(cinfo->output_height) >= fitHeight)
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
        // jpeg_consume_input calls no progress monitor of its own: the scan limit and the
        // cancel request are looked at here.
        watchProgress(reinterpret_cast<j_common_ptr>(cinfo));
        status = jpeg_consume_input(cinfo);
    } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED
             && !(status == JPEG_SCAN_COMPLETED && everyDcArrived(cinfo)));
    jpeg_start_output(cinfo, cinfo->input_scan_number);
}

struct DeviceSource {
    jpeg_source_mgr pub;
    RawJpegJob* job;
    JOCTET* buffer;
    bool readAnything;
};

void startSource(j_decompress_ptr) {}
void endSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<DeviceSource*>(cinfo->src);
    long got = source->job->read(source->job->device, source->buffer, kSourceBufferBytes);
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
    auto* source = reinterpret_cast<DeviceSource*>(cinfo->src);
    if (count <= 0)
        return;
    if (std::size_t(count) <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    count -= long(source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    source->job->skip(source->job->device, count);
}

void useDeviceSource(j_decompress_ptr cinfo, RawJpegJob* job)
{
    auto* source = static_cast<DeviceSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(DeviceSource)));
    source->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferBytes));
    source->job = job;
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
std::uint64_t dcStoreBytes(const velmora::JpegHeader& header)
{
    std::uint64_t window = 0;
    for (const velmora::JpegSampling& sampling : header.components)
        window += std::uint64_t(header.width / 8 + 2 * DCTSIZE) * sizeof(JBLOCK) * std::uint64_t(sampling.vertical);
    return velmora::addBytes(velmora::jpegCoefficientBytes(header, sizeof(JCOEF)), window * 2);
}

// The same bound as a conversion's: the output image, the coefficients libjpeg keeps and its
// rows. What is left after the image is libjpeg's to use.
long libjpegShare(j_decompress_ptr cinfo, bool dcOnly)
{
    try {
        velmora::JpegHeader header{cinfo->image_width, cinfo->image_height, {}, bool(jpeg_has_multiple_scans(cinfo))};
        for (int c = 0; c < cinfo->num_components; ++c)
            header.components.push_back({cinfo->comp_info[c].h_samp_factor, cinfo->comp_info[c].v_samp_factor});
        const std::uint64_t image = std::uint64_t(cinfo->output_width) * cinfo->output_height * 4;
        const std::uint64_t coefficients
            = dcOnly ? dcStoreBytes(header) : velmora::jpegCoefficientBytes(header, velmora::kAllCoefficients);
        const std::uint64_t need = velmora::addBytes(velmora::addBytes(image, coefficients),
                                                     velmora::jpegRowBytes(header, cinfo->output_width));
        const std::uint64_t bound = velmora::conversionMemoryBound();
        if (need > bound)
            return 0;
        return long(std::min<std::uint64_t>(bound - image, std::uint64_t(std::numeric_limits<long>::max())));
    } catch (...) {
        return 0;
    }
}

J_COLOR_SPACE nativeRgb32()
{
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
}

// All libjpeg calls of one decode. Only trivially destructible locals live here, so the
// longjmp of the error manager skips no destructor.
bool decodeRaw(RawJpegJob* job)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    ProgressManager progress;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jumpOut;
    err.pub.emit_message = ignoreMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.pub.progress_monitor = watchProgress;
    progress.cancel = job->cancel;
    progress.cancelled = &job->cancelled;
    cinfo.progress = &progress.pub;
    useDeviceSource(&cinfo, job);
    jpeg_read_header(&cinfo, TRUE);
    job->fullWidth = int(cinfo.image_width);
    job->fullHeight = int(cinfo.image_height);
    job->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    job->invertedCmyk = job->cmyk && cinfo.saw_Adobe_marker;
    cinfo.out_color_space = job->cmyk ? JCS_CMYK : nativeRgb32();
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    const QSize fitted = fittedThumbnailSize(QSize(job->fullWidth, job->fullHeight), QSize(job->boxWidth, job->boxHeight));
    chooseScale(&cinfo, fitted.width(), fitted.height());
    const bool dcOnly = dcIsEnough(&cinfo);
    cinfo.mem->max_memory_to_use = libjpegShare(&cinfo, dcOnly);
    if (cinfo.mem->max_memory_to_use == 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (dcOnly)
        keepOnlyDc(&cinfo);
    jpeg_start_decompress(&cinfo);
    if (dcOnly)
        consumeDcScans(&cinfo);
    int stride = 0;
    unsigned char* pixels = job->allocate(job->owner, int(cinfo.output_width), int(cinfo.output_height), &stride);
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + std::ptrdiff_t(stride) * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Without the DC shortcut the rest of the file is checked as usual; with it, left unread.
    if (!dcOnly)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

unsigned char* allocateImage(void* owner, int width, int height, int* stride)
{
    auto* image = static_cast<QImage*>(owner);
    *image = QImage(width, height, QImage::Format_RGB32);
    if (image->isNull())
        return nullptr;
    *stride = int(image->bytesPerLine());
    return image->bits();
}

// Called from inside libjpeg, which no exception may cross.
long readDevice(void* device, unsigned char* into, long capacity)
{
    try {
        return long(static_cast<QIODevice*>(device)->read(reinterpret_cast<char*>(into), capacity));
    } catch (...) {
        return -1;
    }
}

void skipDevice(void* device, long count)
{
    try {
        static_cast<QIODevice*>(device)->skip(count);
    } catch (...) {
        // Left short, the position makes libjpeg meet a corrupt file and give up on it.
    }
}

// libjpeg hands CMYK out as four bytes a pixel, in the same buffer as RGB32 would be.
void convertCmykInPlace(QImage& image, bool inverted)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar* bytes = image.scanLine(y);
        auto* pixels = reinterpret_cast<QRgb*>(bytes);
        for (int x = 0; x < image.width(); ++x) {
            int c = bytes[4 * x], m = bytes[4 * x + 1], yellow = bytes[4 * x + 2], k = bytes[4 * x + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yellow = 255 - yellow;
                k = 255 - k;
            }
            pixels[x] = qRgb(c * k / 255, m * k / 255, yellow * k / 255);
        }
    }
}

} // namespace

QSize fittedThumbnailSize(QSize fullSize, QSize box)
{
    if (fullSize.isEmpty() || box.isEmpty())
        return {0, 0};
    if (fullSize.width() <= box.width() && fullSize.height() <= box.height())
        return fullSize;
    const double scale = std::min(double(box.width()) / fullSize.width(), double(box.height()) / fullSize.height());
    return {std::clamp(qRound(fullSize.width() * scale), 1, box.width()),
            std::clamp(qRound(fullSize.height() * scale), 1, box.height())};
}

ThumbnailResult decodeJpegThumbnail(QIODevice& device, QSize box, const std::atomic<bool>* cancel)
{
    ThumbnailResult result;
    QImage decoded;
    RawJpegJob job{};
    job.read = readDevice;
    job.skip = skipDevice;
    job.device = &device;
    job.boxWidth = box.width();
    job.boxHeight = box.height();
    job.cancel = cancel;
    job.allocate = allocateImage;
    job.owner = &decoded;
    const bool ok = decodeRaw(&job);
    result.fullSize = QSize(job.fullWidth, job.fullHeight);
    result.cancelled = job.cancelled;
    if (!ok)
        return result;
    if (job.cmyk)
        convertCmykInPlace(decoded, job.invertedCmyk);
    const QSize target = fittedThumbnailSize(result.fullSize, box);
    result.image = decoded.size() == target
        ? decoded
        : decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}
