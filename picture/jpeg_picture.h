#pragma once
// JPEG behind the picture layer's decoder interface; the JPEG layer below drives libjpeg.

#include <memory>
#include <span>
#include <vector>

#include "jpeg/jpeg_header.h"
#include "picture/picture_decoder.h"

namespace velmora {

class JpegPicture final : public PictureDecoder {
public:
    // Reads the headers of the JPEG held in data (none for no data); throws JpegError.
    explicit JpegPicture(std::span<const std::uint8_t> data);

    const PictureHeader& header() const override { return header_; }
    std::span<const int> reductions() const override { return kDecodeReductions; }
    std::uint64_t decodeBytes() const override;
    void decode(PictureRowSink& sink, const PictureDecodeSettings& settings, const ExecutionContext& context) override;

    // What the JPEG's own headers say beyond the picture layer's header: components, scans.
    const JpegHeader& jpegHeader() const { return jpeg_; }
    std::span<const std::uint8_t> colourProfile() const override { return profile_; }
    // Whether its samples are CMYK (or YCCK), whose profile is a CMYK one.
    bool cmyk() const { return jpeg_.components.size() == 4; }

private:
    std::span<const std::uint8_t> data_;
    JpegHeader jpeg_;
    PictureHeader header_;
    std::vector<std::uint8_t> profile_;
};

std::unique_ptr<PictureDecoder> openJpegPicture(std::span<const std::uint8_t> data);

} // namespace velmora
