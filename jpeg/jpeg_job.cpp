#include "jpeg/jpeg_job.h"

#include <algorithm>
#include <limits>

#include <jerror.h>

#include "jpeg/jpeg_error.h"
#include "jpeg/jpeg_header.h"

namespace velmora::libjpeg {

namespace {

[[noreturn]] void jumpToJob(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorJump*>(info->err);
    errors->outcome.messageCode = info->err->msg_code;
    info->err->format_message(info, errors->outcome.reason);
    std::longjmp(errors->jump, 1);
}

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
    if (scan > kMaxJpegScans)
        leaveJob(info, kTooManyScans);
}

} // namespace

void installErrorJump(ErrorJump& errors)
{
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
    if (cinfo->arith_code)
        return 0;
    const std::uint64_t bitsPerBlock = cinfo->progressive_mode ? 1 : 2;
    std::uint64_t bits = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& component = cinfo->comp_info[c];
        bits += std::uint64_t(component.width_in_blocks) * component.height_in_blocks * bitsPerBlock;
    }
    return bits / 8;
}

void refuseDataTooShort(j_decompress_ptr cinfo, std::uint64_t dataBytes)
{
    if (dataBytes < minimumDataBytes(cinfo))
        ERREXIT(cinfo, JWRN_JPEG_EOF);
}

JobOutcome libjpegMessage(int messageCode)
{
    jpeg_error_mgr manager;
    jpeg_std_error(&manager);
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
