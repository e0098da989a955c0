#pragma once
// The single-image conversion: one source picture (JPEG, PNG, WebP, ...) in, one output JPEG out.
// Knows nothing of windows; the caller passes the options and the execution context it runs under.

#include <cstdint>
#include <atomic>
#include <filesystem>

#include "convert/core/errors.h"
#include "picture/execution.h"
#include "convert/core/options.h"
#include "jpeg/jpeg_encode.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"
#include "picture/picture_decoder.h"

namespace velmora {

// Converts one file; throws ConversionError carrying the message the user sees.
// Safe to run on several threads at once for different files: it keeps no shared state.
// Everything it allocates stays within the context's memory limit: a file whose conversion would
// need more fails with the out-of-resources error before its pictures are allocated.
void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  const ConversionOptions& options, const ExecutionContext& context = {});

// The most memory converting a file of fileBytes bytes with this header takes at any one time
// (the file, libjpeg's coefficient buffer or rows, the canvas, the rotation's second image, the
// encoded stream): what a caller running several conversions at once reserves for this one.
// Throws as the conversion would where the size cannot be computed (a fixed-size mode on 0 x 0).
// An output too large for JPEG needs nothing: it is refused before anything is allocated.
std::uint64_t estimateConversionMemory(const JpegHeader& header, std::uint64_t fileBytes,
                                       const ConversionOptions& options);
// The same for a source of any format, by its opened decoder.
std::uint64_t estimateConversionMemory(const PictureDecoder& source, std::uint64_t fileBytes,
                                       const ConversionOptions& options);

// The two halves of convertImage, for callers that decide when an output may reach the disk:
// everything up to the encoded stream in memory, then the write of exactly those bytes.
// Both throw ConversionError as convertImage does. Once the context's cancel flag is set, the
// conversion throws ConversionCancelled at its next row of decoding, turning or encoding.
EncodedJpeg encodeConversion(const std::filesystem::path& source, const ConversionOptions& options,
                             const ExecutionContext& context = {});
// Whether an encoded output is larger than the options' size limit (never, without a limit).
inline bool overSizeLimit(const EncodedJpeg& encoded, const ConversionOptions& options)
{
    return options.maxKb > 0 && encoded.size > std::uint64_t(options.maxKb) * 1024;
}

void writeConversion(const std::filesystem::path& destination, const EncodedJpeg& encoded);

} // namespace velmora
