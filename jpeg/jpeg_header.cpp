#include "jpeg/jpeg_header.h"

#include "jpeg/jpeg_job.h"

namespace velmora {

namespace {

using namespace libjpeg;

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

} // namespace velmora
