/*
 * Carries the way out of a libjpeg job and the limits it runs under. installErrorJump and
 * installScanWatch hang callbacks on libjpeg's structs; a libjpeg error, a cancel or one scan too
 * many then fills the outcome in ErrorJump and longjmps to the job's setjmp. Once the job has
 * returned, throwJpegFailure sorts that outcome by its code into a kind of JpegError. The
 * orientation watch reads the EXIF tag while the header is parsed, and refuseDataTooShort needs
 * the block counts which that header sets.
 */
#include "jpeg/jpeg_job.h"

#include <algorithm>
#include <limits>

#include <jerror.h>

#include "jpeg/exif_orientation.h"
#include "jpeg/jpeg_error.h"
#include "jpeg/jpeg_header.h"

namespace velmora::libjpeg {

namespace {

// Formats the text before the jump, while the manager still holds the message's parameters. The
// outcome sits beside the manager in ErrorJump, so the job can still read it after the longjmp.
[[noreturn]] void jumpToJob(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorJump*>(info->err);
    errors->outcome.messageCode = info->err->msg_code;
    info->err->format_message(info, errors->outcome.reason);
    std::longjmp(errors->jump, 1);
}

// Leaves reason as installErrorJump set it, since throwJpegFailure has its own text for these
// codes.
[[noreturn]] void leaveJob(j_common_ptr info, int code)
{
    auto* errors = reinterpret_cast<ErrorJump*>(info->err);
    errors->outcome.messageCode = code;
    std::longjmp(errors->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

void watchScans(j_common_ptr info)
{
    const auto* watch = reinterpret_cast<ScanWatch*>(info->progress);
    if (watch->cancel && watch->cancel->load(std::memory_order_relaxed))
        leaveJob(info, kCancelled);
    const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
    if (watch->scansStarted)
        *watch->scansStarted = scan;
    // Exactly kMaxJpegScans scans still pass. The count is stored first, so the caller also sees
    // the number that broke the limit.
    if (scan > kMaxJpegScans)
        leaveJob(info, kTooManyScans);
}

// The program's sources never suspend; a source that did could not be resumed inside a marker.
void readSegmentBytes(j_decompress_ptr cinfo, std::uint8_t* into, std::size_t count)
{
    jpeg_source_mgr* source = cinfo->src;
    while (count > 0) {
        if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(cinfo))
            ERREXIT(cinfo, JERR_CANT_SUSPEND);
        const std::size_t taken = std::min(count, source->bytes_in_buffer);
        std::copy_n(source->next_input_byte, taken, into);
        source->next_input_byte += taken;
        source->bytes_in_buffer -= taken;
        into += taken;
        count -= taken;
    }
}

// libjpeg calls this with the marker code consumed and the length still unread. Each return must
// leave the source at the end of the segment, or the search for the next marker starts inside it.
boolean readApp1(j_decompress_ptr cinfo)
{
    constexpr std::size_t kSignatureBytes = 6;
    static constexpr std::uint8_t kExif[kSignatureBytes] = {'E', 'x', 'i', 'f', 0, 0};
    auto* watch = static_cast<OrientationWatch*>(cinfo->client_data);
    std::uint8_t lengthBytes[2];
    readSegmentBytes(cinfo, lengthBytes, 2);
    // The length counts its own two bytes.
    const long length = long(lengthBytes[0] << 8 | lengthBytes[1]) - 2;
    // Only the first Exif segment counts. A length field of 0 or 1 makes length negative, and then
    // nothing is skipped.
    if (watch->found || length < long(kSignatureBytes)) {
        if (length > 0)
            (*cinfo->src->skip_input_data)(cinfo, length);
        return TRUE;
    }
    std::uint8_t signature[kSignatureBytes];
    readSegmentBytes(cinfo, signature, kSignatureBytes);
    if (!std::equal(signature, signature + kSignatureBytes, kExif)) {
        (*cinfo->src->skip_input_data)(cinfo, length - long(kSignatureBytes));
        return TRUE;
    }
    // The image pool is freed with the decompressor, even if the read below longjmps out.
    // exifOrientation gets the signature too, so it is put back in front.
    auto* payload = static_cast<std::uint8_t*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, std::size_t(length)));
    std::copy_n(signature, kSignatureBytes, payload);
    readSegmentBytes(cinfo, payload + kSignatureBytes, std::size_t(length) - kSignatureBytes);
    watch->found = true;
    watch->orientation = exifOrientation({payload, std::size_t(length)});
    return TRUE;
}

} // namespace

void installOrientationWatch(OrientationWatch& watch, j_decompress_ptr cinfo)
{
    watch.orientation = kOrientationAsStored;
    watch.found = false;
    cinfo->client_data = &watch;
    jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, readApp1);
}

void installErrorJump(ErrorJump& errors)
{
    // Fills in the standard callbacks, so the two overrides must come after it.
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpToJob;
    errors.manager.emit_message = ignoreMessage;
    errors.outcome.messageCode = kSucceeded;
    errors.outcome.reason[0] = '\0';
}

void throwJpegFailure(const JobOutcome& outcome)
{
    switch (outcome.messageCode) {
    case kTooManyScans:
        throw JpegError(JpegError::Kind::OutOfResources, outcome.messageCode, "More scans than a decode may take");
    case kCancelled:
        throw JpegError(JpegError::Kind::Cancelled, outcome.messageCode, "Cancelled");
    // Without a backing store, libjpeg reports a coefficient buffer beyond max_memory_to_use so.
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        throw JpegError(JpegError::Kind::OutOfResources, outcome.messageCode, outcome.reason);
    default:
        throw JpegError(JpegError::Kind::Damaged, outcome.messageCode, outcome.reason);
    }
}

void installScanWatch(ScanWatch& watch, j_decompress_ptr cinfo, int* scansStarted, const std::atomic<bool>* cancel)
{
    watch.manager.progress_monitor = watchScans;
    watch.scansStarted = scansStarted;
    watch.cancel = cancel;
    cinfo->progress = &watch.manager;
}

void checkScanWatch(j_decompress_ptr cinfo)
{
    watchScans(reinterpret_cast<j_common_ptr>(cinfo));
}

std::uint64_t minimumDataBytes(j_decompress_ptr cinfo)
{
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& component = cinfo->comp_info[c];
        blocks += std::uint64_t(component.width_in_blocks) * component.height_in_blocks;
    }
    // Arithmetic coding takes at least one decision a block (its DC), and the coder's interval,
    // shrinking by at least 1 in 0x8000 a decision, puts out a bit at the latest every 0x8000
    // decisions: a floor far below Huffman's, yet 4 gigapixels still need some 400 bytes.
    if (cinfo->arith_code)
        return blocks / 0x8000 / 8;
    // 10000 blocks need 10000 * 2 / 8 = 2500 bytes in a sequential file and 1250 in a progressive
    // one.
    const std::uint64_t bitsPerBlock = cinfo->progressive_mode ? 1 : 2;
    return blocks * bitsPerBlock / 8;
}

// JWRN_JPEG_EOF is a warning code, but ERREXIT sends it through error_exit, so the job ends and
// throwJpegFailure reports Damaged.
void refuseDataTooShort(j_decompress_ptr cinfo, std::uint64_t dataBytes)
{
    if (dataBytes < minimumDataBytes(cinfo))
        ERREXIT(cinfo, JWRN_JPEG_EOF);
}

JobOutcome libjpegMessage(int messageCode)
{
    jpeg_error_mgr manager;
    jpeg_std_error(&manager);
    // The standard format_message reads only err from this struct, so no decompressor has to
    // exist.
    jpeg_common_struct common{};
    common.err = &manager;
    manager.msg_code = messageCode;
    JobOutcome outcome{messageCode, {}};
    manager.format_message(&common, outcome.reason);
    return outcome;
}

// max_memory_to_use is a long, and 0 would mean no limit at all.
void capMemory(j_common_ptr cinfo, std::uint64_t bytes)
{
    cinfo->mem->max_memory_to_use
        = long(std::clamp<std::uint64_t>(bytes, 1, std::uint64_t(std::numeric_limits<long>::max())));
}

} // namespace velmora::libjpeg
