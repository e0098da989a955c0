#include "platform/thumbnail_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg may not claim more than this for its own buffers (progressive coefficient arrays).
constexpr long kMaxLibjpegMemory = 256L * 1024 * 1024;
// A real photograph has a handful of scans; thousands mean a file built to stall the decoder.
constexpr int kMaxScans = 1000;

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

struct RawJpegJob {
    const unsigned char* data;
    unsigned long size;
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
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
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
bool dcIsEnough(j_decompress_ptr cinfo)
{
    return cinfo->scale_num == 1 && cinfo->scale_denom == 8 && jpeg_has_multiple_scans(cinfo);
}

bool everyDcArrived(j_decompress_ptr cinfo)
{
    for (int c = 0; c < cinfo->num_components; ++c)
        if (cinfo->coef_bits[c][0] < 0)
            return false;
    return true;
}

void consumeDcScans(j_decompress_ptr cinfo)
{
    int status = JPEG_SUSPENDED;
    do {
        status = jpeg_consume_input(cinfo);
    } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED
             && !(status == JPEG_SCAN_COMPLETED && everyDcArrived(cinfo)));
    jpeg_start_output(cinfo, cinfo->input_scan_number);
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
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
    progress.pub.progress_monitor = watchProgress;
    progress.cancel = job->cancel;
    progress.cancelled = &job->cancelled;
    cinfo.progress = &progress.pub;
    jpeg_mem_src(&cinfo, job->data, job->size);
    jpeg_read_header(&cinfo, TRUE);
    job->fullWidth = int(cinfo.image_width);
    job->fullHeight = int(cinfo.image_height);
    if (static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height > kMaxThumbnailSourcePixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    job->invertedCmyk = job->cmyk && cinfo.saw_Adobe_marker;
    cinfo.out_color_space = job->cmyk ? JCS_CMYK : nativeRgb32();
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    const QSize fitted = fittedThumbnailSize(QSize(job->fullWidth, job->fullHeight), QSize(job->boxWidth, job->boxHeight));
    chooseScale(&cinfo, fitted.width(), fitted.height());
    const bool dcOnly = dcIsEnough(&cinfo);
    cinfo.buffered_image = dcOnly ? TRUE : FALSE;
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

ThumbnailResult decodeJpegThumbnail(const unsigned char* data, std::size_t size, QSize box,
                                    const std::atomic<bool>* cancel)
{
    ThumbnailResult result;
    QImage decoded;
    RawJpegJob job{};
    job.data = data;
    job.size = static_cast<unsigned long>(size);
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
