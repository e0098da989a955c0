#include "convert/core/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jpeglib.h>
#include <jerror.h>

#include "convert/core/errors.h"

// Every libjpeg job below sits in one function whose locals are all trivially destructible:
// libjpeg reports errors by longjmp, which must never skip a C++ destructor. The job returns
// libjpeg's message number and text, and the C++ side throws only after it has returned.

namespace velmora {

namespace {

constexpr int kSucceeded = -1;
// Not a libjpeg message number: the file has more scans than kMaxJpegScans.
constexpr int kTooManyScans = -2;
constexpr int kGreyLevels = 236;
constexpr int kRowsPerWrite = 16;

// What a job hands back: kSucceeded, or libjpeg's message number and its own text for it.
struct JobOutcome {
    int messageCode;
    char reason[JMSG_LENGTH_MAX];
};

struct ErrorJump {
    jpeg_error_mgr manager;   // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    JobOutcome outcome;
};

[[noreturn]] void jumpToCaller(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorJump*>(info->err);
    errors->outcome.messageCode = info->err->msg_code;
    info->err->format_message(info, errors->outcome.reason);
    std::longjmp(errors->jump, 1);
}

// Warnings (data that ends early, corrupt entropy data) are ignored: the picture completes.
void ignoreMessage(j_common_ptr, int) {}

void installErrorJump(ErrorJump& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpToCaller;
    errors.manager.emit_message = ignoreMessage;
    errors.outcome.messageCode = kSucceeded;
    errors.outcome.reason[0] = '\0';
}

[[noreturn]] void throwJpegFailure(const JobOutcome& outcome)
{
    // Without a backing store, libjpeg reports a coefficient buffer beyond max_memory_to_use so.
    if (outcome.messageCode == JERR_OUT_OF_MEMORY || outcome.messageCode == JERR_NO_BACKING_STORE
        || outcome.messageCode == kTooManyScans)
        throw ConversionError(errors::kOutOfResources);
    throw ConversionError(errors::jpegError(outcome.messageCode), outcome.reason);
}

// max_memory_to_use is a long, and 0 would mean no limit at all.
long libjpegMemoryLimit(std::uint64_t bytes)
{
    return long(std::clamp<std::uint64_t>(bytes, 1, std::uint64_t(std::numeric_limits<long>::max())));
}

struct ScanWatch {
    jpeg_progress_mgr manager;   // first member: libjpeg hands back a pointer to it
    DecodeProgress* progress;
};

// libjpeg calls this before each step of input, so a file of endless scans stops at the limit.
void watchScans(j_common_ptr info)
{
    const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
    DecodeProgress* progress = reinterpret_cast<ScanWatch*>(info->progress)->progress;
    if (progress)
        progress->scansStarted = scan;
    if (scan > kMaxJpegScans) {
        auto* errors = reinterpret_cast<ErrorJump*>(info->err);
        errors->outcome.messageCode = kTooManyScans;
        std::longjmp(errors->jump, 1);
    }
}

// The header as the libjpeg job sees it: trivially destructible, turned into a JpegHeader afterwards.
struct RawHeader {
    JDIMENSION width;
    JDIMENSION height;
    int components;
    JpegSampling sampling[MAX_COMPONENTS];
    bool multiScan;
};

JobOutcome readHeaderJob(const std::uint8_t* data, std::size_t size, RawHeader* header)
{
    jpeg_decompress_struct cinfo;
    ErrorJump errors;
    installErrorJump(errors);
    cinfo.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return errors.outcome;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    header->width = cinfo.image_width;
    header->height = cinfo.image_height;
    header->components = cinfo.num_components;
    for (int c = 0; c < cinfo.num_components; ++c)
        header->sampling[c] = {cinfo.comp_info[c].h_samp_factor, cinfo.comp_info[c].v_samp_factor};
    header->multiScan = jpeg_has_multiple_scans(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return errors.outcome;
}

enum class SampleLayout { Rgb, GreyIndex, Cmyk };

SampleLayout chooseOutput(jpeg_decompress_struct& cinfo)
{
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = kGreyLevels;
        cinfo.dither_mode = JDITHER_FS;
        cinfo.two_pass_quantize = FALSE;
        return SampleLayout::GreyIndex;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        return SampleLayout::Cmyk;
    default:
        cinfo.out_color_space = JCS_RGB;
        return SampleLayout::Rgb;
    }
}

const std::uint8_t* toRgb(SampleLayout layout, const JSAMPLE* samples, std::uint8_t* rgb, JDIMENSION width,
                          JSAMPARRAY colormap)
{
    switch (layout) {
    case SampleLayout::Rgb:
        return samples;
    case SampleLayout::GreyIndex:
        for (JDIMENSION x = 0; x < width; ++x)
            std::fill_n(rgb + 3 * std::size_t(x), 3, colormap[0][samples[x]]);
        return rgb;
    case SampleLayout::Cmyk:
        for (JDIMENSION x = 0; x < width; ++x) {
            const JSAMPLE* cmyk = samples + 4 * std::size_t(x);
            const unsigned k = cmyk[3];
            for (int channel = 0; channel < 3; ++channel)
                rgb[3 * std::size_t(x) + channel] = std::uint8_t(k * cmyk[channel] / 255);
        }
        return rgb;
    }
    return samples;
}

// The row buffers come from libjpeg's own image pool, which jpeg_destroy_decompress frees on every path.
JobOutcome decodeJob(const std::uint8_t* data, std::size_t size, SourceRowSink* sink, std::uint64_t memoryLimit,
                     DecodeProgress* progress)
{
    jpeg_decompress_struct cinfo;
    ErrorJump errors;
    ScanWatch watch;
    installErrorJump(errors);
    cinfo.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return errors.outcome;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = libjpegMemoryLimit(memoryLimit);
    watch.manager.progress_monitor = watchScans;
    watch.progress = progress;
    cinfo.progress = &watch.manager;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const SampleLayout layout = chooseOutput(cinfo);
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    JSAMPARRAY samples = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * JDIMENSION(cinfo.output_components), 1);
    JSAMPARRAY rgb = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, samples, 1);
        if (sink->needsRow(y))
            sink->drawRow(y, toRgb(layout, samples[0], rgb[0], width, cinfo.colormap));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return errors.outcome;
}

// The encoded stream grows in one malloc'd block the C++ side owns, so an error part-way
// through never leaks it.
struct OutputBuffer {
    std::uint8_t* data;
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
    if (buffer.capacity > std::numeric_limits<std::size_t>::max() / 2)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    const std::size_t grown = std::max<std::size_t>(buffer.capacity * 2, 4096);
    // realloc may hold the old block and the new one at once.
    if (std::uint64_t(buffer.capacity) + grown > buffer.memoryLimit)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    void* moved = std::realloc(buffer.data, grown);
    if (!moved)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    buffer.data = static_cast<std::uint8_t*>(moved);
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

void setOutputOptions(jpeg_compress_struct& cinfo, int quality)
{
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.restart_in_rows = 0;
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

JobOutcome encodeJob(const Raster* canvas, int quality, OutputBuffer* buffer)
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
    cinfo.image_width = JDIMENSION(canvas->width());
    cinfo.image_height = JDIMENSION(canvas->height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    setOutputOptions(cinfo, quality);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[kRowsPerWrite];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerWrite, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(canvas->row(int(first + i)));
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return errors.outcome;
}

// Photographs at ordinary qualities take one to three bits a pixel; starting near that avoids
// most regrowth without reserving the worst case.
std::size_t initialOutputCapacity(const Raster& canvas, std::uint64_t memoryLimit)
{
    const std::uint64_t wanted = std::uint64_t(canvas.width()) * std::uint64_t(canvas.height()) / 2 + 4096;
    return std::size_t(std::min(wanted, memoryLimit));
}

} // namespace

JpegHeader readJpegHeader(std::span<const std::uint8_t> data)
{
    RawHeader raw{};
    const JobOutcome result = readHeaderJob(data.data(), data.size(), &raw);
    if (result.messageCode != kSucceeded)
        throwJpegFailure(result);
    return {raw.width, raw.height, {raw.sampling, raw.sampling + raw.components}, raw.multiScan,
            countJpegScans(data)};
}

int countJpegScans(std::span<const std::uint8_t> data)
{
    constexpr std::uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA, kTemporary = 0x01;
    int scans = 0;
    std::size_t at = 2;
    while (at + 1 < data.size()) {
        // Between segments, and inside entropy-coded data, only FF followed by a marker code counts.
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = data[at + 1];
        const bool standalone = marker == 0x00 || marker == 0xFF || marker == kTemporary || marker == kStartOfImage
            || (marker >= 0xD0 && marker <= 0xD7);
        if (marker == kEndOfImage)
            break;
        if (standalone) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == kStartOfScan)
            ++scans;
        if (at + 3 >= data.size())
            break;
        // A segment's length counts its own two bytes; the scan's data follows its header.
        at += 2 + (std::size_t(data[at + 2]) << 8 | data[at + 3]);
    }
    return scans;
}

void decodeJpeg(std::span<const std::uint8_t> data, SourceRowSink& sink, std::uint64_t memoryLimit,
                DecodeProgress* progress)
{
    const JobOutcome result = decodeJob(data.data(), data.size(), &sink, memoryLimit, progress);
    if (result.messageCode != kSucceeded)
        throwJpegFailure(result);
}

EncodedJpeg encodeJpeg(const Raster& canvas, int quality, std::uint64_t memoryLimit)
{
    EncodedJpeg encoded;
    if (canvas.empty())
        return encoded;
    OutputBuffer buffer{nullptr, 0, initialOutputCapacity(canvas, memoryLimit), memoryLimit};
    buffer.data = static_cast<std::uint8_t*>(std::malloc(buffer.capacity));
    if (!buffer.data)
        throw ConversionError(errors::kOutOfResources);
    const JobOutcome result = encodeJob(&canvas, quality, &buffer);
    encoded.bytes.reset(buffer.data);
    if (result.messageCode != kSucceeded)
        throwJpegFailure(result);
    encoded.size = buffer.size;
    return encoded;
}

} // namespace velmora
