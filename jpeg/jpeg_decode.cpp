/*
 * Decodes a whole JPEG held in memory and passes its rows to a sink as RGB, one at a time.
 * decodeJpeg checks the settings and runs decodeJob, which does all the libjpeg work and reports
 * how it ended as a JobOutcome; only then is a failure turned into an exception. Inside the job,
 * chooseOutput picks the sample format once the header is known, and toRgb converts each row from
 * that format.
 */
#include "jpeg/jpeg_decode.h"

#include <algorithm>
#include <iterator>

#include "jpeg/jpeg_color.h"
#include "jpeg/jpeg_job.h"

namespace velmora {

namespace {

using namespace libjpeg;

constexpr int kGreyLevels = 236;

enum class SampleLayout { Rgb, GreyIndex, Cmyk };

// Has to run after jpeg_read_header, which sets these fields to defaults, and before
// jpeg_start_decompress, which acts on them. With a reduction of 8, a 1001-pixel side comes out as
// 126.
SampleLayout chooseOutput(jpeg_decompress_struct& cinfo, const DecodeSettings& settings)
{
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(settings.reduction);
    cinfo.dct_method = settings.exact ? JDCT_FLOAT : JDCT_ISLOW;
    cinfo.do_fancy_upsampling = settings.smoothChroma ? TRUE : FALSE;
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
    // A colour space libjpeg cannot turn into RGB fails in jpeg_start_decompress with its own
    // conversion error.
    default:
        cinfo.out_color_space = JCS_RGB;
        return SampleLayout::Rgb;
    }
}

const std::uint8_t* toRgb(SampleLayout layout, const JSAMPLE* samples, std::uint8_t* rgb, JDIMENSION width,
                          JSAMPARRAY colormap, const CmykConversion* cmyk)
{
    switch (layout) {
    case SampleLayout::Rgb:
        return samples;
    case SampleLayout::GreyIndex:
        // Quantised samples are palette indexes, not brightness: index 235, the last of the 236,
        // stands for 255.
        for (JDIMENSION x = 0; x < width; ++x)
            std::fill_n(rgb + 3 * std::size_t(x), 3, colormap[0][samples[x]]);
        return rgb;
    case SampleLayout::Cmyk:
        cmykToRgb(cmyk, samples, rgb, width);
        return rgb;
    }
    return samples;
}

// The row buffers come from libjpeg's own image pool, which jpeg_destroy_decompress frees on every path.
JobOutcome decodeJob(const std::uint8_t* data, std::size_t size, JpegRowSink* sink, std::uint64_t memoryLimit,
                     int* scansStarted, const std::atomic<bool>* cancel, const DecodeSettings* settings)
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
    // Clears the struct but keeps err, so the error manager is set before it; the memory manager
    // that capMemory limits exists only after it.
    jpeg_create_decompress(&cinfo);
    capMemory(reinterpret_cast<j_common_ptr>(&cinfo), memoryLimit);
    // libjpeg calls the watch for every row it absorbs (all of a progressive file's scans are
    // absorbed in jpeg_start_decompress) and every row it hands out: a cancel is seen at once.
    installScanWatch(watch, &cinfo, scansStarted, cancel);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const SampleLayout layout = chooseOutput(cinfo, *settings);
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    JSAMPARRAY samples = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * JDIMENSION(cinfo.output_components), 1);
    JSAMPARRAY rgb = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 3, 1);
    // Rows the sink does not need are still read, since the decoder runs strictly in order and the
    // dithering carries its error into the next row. Only their conversion and drawing are saved.
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, samples, 1);
        if (sink->needsRow(y))
            sink->drawRow(y, toRgb(layout, samples[0], rgb[0], width, cinfo.colormap, settings->cmyk));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return errors.outcome;
}

} // namespace

void decodeJpeg(std::span<const std::uint8_t> data, JpegRowSink& sink, std::uint64_t memoryLimit,
                DecodeProgress* progress, const std::atomic<bool>* cancel, const DecodeSettings& settings)
{
    DecodeSettings checked = settings;
    // A reduction not in the table, such as 3, falls back to full size.
    if (std::find(std::begin(kDecodeReductions), std::end(kDecodeReductions), checked.reduction)
        == std::end(kDecodeReductions))
        checked.reduction = 1;
    const JobOutcome result = decodeJob(data.data(), data.size(), &sink, memoryLimit,
                                        progress ? &progress->scansStarted : nullptr, cancel, &checked);
    if (result.messageCode != kSucceeded)
        throwJpegFailure(result);
}

} // namespace velmora
