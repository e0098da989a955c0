#pragma once
// What every libjpeg job of this layer shares: one error jump, one scan watch, one memory cap.
// A job is one function holding all libjpeg calls of one decode or encode, with trivially
// destructible locals only: the error manager longjmps back into it, which must never skip a
// C++ destructor. The job returns a JobOutcome, and throwJpegFailure turns it into a
// JpegError only after the job has returned. Only this layer's own sources include this.

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace velmora::libjpeg {

inline constexpr int kSucceeded = -1;
// Not libjpeg message numbers: the file has more scans than kMaxJpegScans; the caller gave up.
inline constexpr int kTooManyScans = -2;
inline constexpr int kCancelled = -3;

// What a job hands back: kSucceeded, or libjpeg's message number and its own text for it.
struct JobOutcome {
    int messageCode;
    char reason[JMSG_LENGTH_MAX];
};

// The setjmp that error_exit jumps to is the job's own; set it before jpeg_create_*.
struct ErrorJump {
    jpeg_error_mgr manager;   // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    JobOutcome outcome;
};

// Errors jump back to the job; warnings (data that ends early, corrupt entropy data) are
// ignored, so the picture completes.
void installErrorJump(ErrorJump& errors);

[[noreturn]] void throwJpegFailure(const JobOutcome& outcome);

// What a decode has done so far, and whether its caller has given up on it.
struct ScanWatch {
    jpeg_progress_mgr manager;   // first member: libjpeg hands back a pointer to it
    int* scansStarted;
    const std::atomic<bool>* cancel;
};

// libjpeg calls the watch before each step of input: a file of endless scans stops at the
// limit, a cancelled decode at its next step. Either may be null.
void installScanWatch(ScanWatch& watch, j_decompress_ptr cinfo, int* scansStarted, const std::atomic<bool>* cancel);

// For loops that call jpeg_consume_input, which calls no progress monitor of its own.
void checkScanWatch(j_decompress_ptr cinfo);

// Huffman-coded data gives every block at least two bits in a sequential scan (its DC and an end
// of block) and at least one in a progressive file's first DC scan: the fewest bytes a file can
// hold its declared picture in. Arithmetic coding has no such floor (0). After jpeg_read_header.
std::uint64_t minimumDataBytes(j_decompress_ptr cinfo);

// A file of fewer bytes ends far before its picture: decoding it would cost the time of the whole
// declared size for what libjpeg would only fill in grey. It is refused with libjpeg's own
// message for data that ends early.
void refuseDataTooShort(j_decompress_ptr cinfo, std::uint64_t dataBytes);

// The outcome libjpeg gives for its message code, with its own text.
JobOutcome libjpegMessage(int messageCode);

// libjpeg may allocate no more than bytes for its coefficient buffers.
void capMemory(j_common_ptr cinfo, std::uint64_t bytes);

} // namespace velmora::libjpeg
