#pragma once
// JPEG behind the picture layer's decoder interface; the JPEG layer below drives libjpeg.

#include <memory>
#include <span>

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

private:
    std::span<const std::uint8_t> data_;
    JpegHeader jpeg_;
    PictureHeader header_;
};

std::unique_ptr<PictureDecoder> openJpegPicture(std::span<const std::uint8_t> data);

} // namespace velmora
