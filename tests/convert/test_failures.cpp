// Every way a conversion can fail, with its exact message, and what it leaves on disk: the
// destination stays as it was (or absent), and no temporary file survives.

#include <doctest/doctest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <stdexcept>
#include <utility>
#include <system_error>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>

#include "file_size_cap.h"
#endif

#include "conversion_test_support.h"
#include "convert/core/conversion.h"
#include "jpeg_fixture.h"
#include "system_reason.h"
#include "temporary_folder.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

// Runs convertImage on sources and destinations that make it fail and compares the ConversionError
// text exactly. Each case builds a Workspace, a temporary folder that already holds an earlier
// destination, then adds its own source from sourceBytes or photo and calls failureOf or
// failureWithDetailOf. Afterwards it usually asks the Workspace whether the earlier destination
// still has its bytes and whether the folder lists only the expected names, which is how a
// leftover temporary file would show up. One case expects success: a source cut short must still
// give a full-size picture.
const std::vector<std::uint8_t> kEarlierDestination{'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// Takes the three check box states rather than a SizingMode, so sizingModeOf makes the choice here
// as well. With fixed false the result is Percentage whatever the two fit flags say. The
// percentage stays at 50 unless a case passes its own.
ConversionOptions mode(bool fixed, bool fitWidth, bool fitHeight, bool square, int percent = 50)
{
    ConversionOptions options;
    options.mode = sizingModeOf(fixed, fitWidth, fitHeight);
    options.square = square;
    options.percent = percent;
    return options;
}

const ConversionOptions kFixedSize = mode(true, false, false, false);
const ConversionOptions kPercentage = mode(false, false, false, false);

using fixture::utf8;

// The same fault has its own number and words on each system.
#ifdef _WIN32
constexpr unsigned long kFileNotFound = ERROR_FILE_NOT_FOUND, kPathNotFound = ERROR_PATH_NOT_FOUND,
                        kAccessDenied = ERROR_ACCESS_DENIED;
#else
// The tests pass systemReason an errno value and a Windows code side by side, so these names must
// exist on every system for the calls to compile; outside Windows they are only zeros.
constexpr unsigned long kFileNotFound = 0, kPathNotFound = 0, kAccessDenied = 0;
#endif

// The default size keeps fixtures small. Tests that need a file of some length, to cut it short or
// to overrun a size cap, ask for 640 x 480 instead.
std::vector<std::uint8_t> photo(int width = 64, int height = 48)
{
    return fixture::encodeJpeg(fixture::gradient(width, height), 90);
}

// Overwrites bytes of the first segment with this marker, counting from its payload.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> jpeg, std::uint8_t marker, std::size_t at,
                                  const std::vector<std::uint8_t>& bytes)
{
    // The JPEG comes in by value, so the edit is made on a copy. Only the first segment with the
    // marker is changed; later ones keep their bytes.
    const auto segment = conversion_test::findSegment(jpeg, marker);
    // A std::logic_error is not a ConversionError, so a broken fixture stops the test instead of
    // passing for a conversion failure.
    if (!segment)
        throw std::logic_error("fixture has no marker " + std::to_string(marker));
    // The 4 skips the two marker bytes and the two length bytes, so `at` 0 is the first payload
    // byte. The copy does not check its bounds: `at` plus the number of new bytes must stay inside
    // the segment.
    std::copy(bytes.begin(), bytes.end(), jpeg.begin() + std::ptrdiff_t(segment->offset + 4 + at));
    return jpeg;
}

// Turns a kind named in the test tables into file contents. The four foreign formats are only the
// first few bytes of such a file, as the start alone has to be enough for the refusal.
std::vector<std::uint8_t> sourceBytes(const std::string& kind)
{
    // The first two bytes, 0x89 and 'P' (0x50), are quoted in the reason that the detail test
    // expects, so changing them breaks that row.
    if (kind == "png")
        return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (kind == "bmp")
        return {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0};
    if (kind == "gif")
        return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0};
    if (kind == "tiff")
        return {'I', 'I', 42, 0, 8, 0, 0, 0};
    if (kind == "empty")
        return {};
    // The first payload byte of the frame header (0xC0) is the sample precision. Setting it to 12
    // gives the "precision 12" in the expected reason.
    if (kind == "bad precision")
        return patched(photo(), 0xC0, 0, {12});
    // The file stays well formed but carries its last progressive scan 600 more times. The
    // expected outcome is "Out of system resources" with no library reason beside it.
    if (kind == "too many scans")
        return fixture::withLastScanRepeated(fixture::encodeJpeg(fixture::gradient(64, 48), 90, fixture::ScanLayout::Progressive),
                                             600);
    // In the scan header (0xDA), payload byte 0 is the component count, byte 1 the first
    // component's id and byte 2 its table numbers. 0x33 selects DC table 3 and AC table 3, which
    // the fixture does not define, so the header still reads well and the fault appears only when
    // decoding starts.
    if (kind == "undefined Huffman table")
        return patched(photo(), 0xDA, 2, {0x33});
    // A misspelt kind in a table throws here rather than yielding an empty file, which would be a
    // valid case of its own.
    throw std::logic_error("unknown source kind " + kind);
}

// A folder with the source and an earlier destination; checks afterwards that they are all it holds.
class Workspace {
public:
    // Only the earlier destination is written. The source is left to each test, which may write a
    // file there, make a folder of that name or leave it absent.
    Workspace()
    {
        fixture::writeFile(utf8(destination()), kEarlierDestination);
    }
    fs::path folder() const { return dir_.path(); }
    fs::path source() const { return folder() / "photo.jpg"; }
    fs::path destination() const { return folder() / "NEW_photo.jpg"; }
    std::vector<std::string> entries() const
    {
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared. Capitals sort before small letters, which puts "NEW_photo.jpg" ahead of
        // "photo.jpg" in the expected lists. Folders are listed too.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // True only if the bytes are the earlier ones and the folder holds exactly these two names. It
    // is therefore false when a test has no photo.jpg or adds an entry of its own; such tests
    // check the bytes or the list directly.
    bool destinationUntouched() const
    {
        return fixture::readFile(utf8(destination())) == kEarlierDestination
            && entries() == std::vector<std::string>{"NEW_photo.jpg", "photo.jpg"};
    }

private:
    // Owns the folder on disk, so paths taken from a Workspace are of use only while it lives.
    fixture::TemporaryFolder dir_;
};

// The message the window shows and the reason the library gave beside it.
std::pair<std::string, std::string> failureWithDetailOf(const fs::path& source, const fs::path& destination,
                                                        const ConversionOptions& options)
{
    // Only ConversionError is turned into text. Any other exception escapes and fails the test
    // case, so an unexpected error type cannot slip through as a message.
    try {
        convertImage(source, destination, withArguments(options, 320, 240, 90, true));
    } catch (const ConversionError& error) {
        return {error.what(), error.detail()};
    }
    return {"no error", {}};
}

std::string failureOf(const fs::path& source, const fs::path& destination, const ConversionOptions& options)
{
    // A conversion that succeeds falls through to "no error", which matches no expected message,
    // so a fault that goes unnoticed fails the comparison.
    try {
        convertImage(source, destination, withArguments(options, 320, 240, 90, true));
    } catch (const ConversionError& error) {
        return error.what();
    }
    return "no error";
}

// Takes the number from the jerror.h this test is built with, so these rows follow that header's
// numbering. Rows that spell out #42 or #53 pin the number itself.
std::string jpegError(int number)
{
    return "JPEG error #" + std::to_string(number);
}

} // namespace

TEST_CASE("rejects the source")
{
    struct Row {
        std::string name;
        const char* kind;
        ConversionOptions options;
        std::string message;
    };
    std::vector<Row> rows;
    for (const char* kind : {"png", "bmp", "gif", "tiff"})
        rows.push_back({kind, kind, kFixedSize, "JPEG error #53"});
    // An empty source has two outcomes. The fixed modes divide a target size by the source size
    // and stop at the division by zero; percentage mode takes its scale from the percentage alone,
    // so libjpeg's own complaint about the empty input comes out. In the last row, 64 x 48 at 1
    // percent is 0.64 x 0.48, which rounds to 1 x 0: nothing to draw, yet the damaged data must
    // still be reported.
    rows.insert(rows.end(), {
        {"empty, fit to width", "empty", mode(true, true, false, false), "Floating point division by zero"},
        {"empty, fit to height", "empty", mode(true, false, true, true), "Floating point division by zero"},
        {"empty, fixed size", "empty", kFixedSize, "Floating point division by zero"},
        {"empty, percentage", "empty", kPercentage, "JPEG error #42"},
        {"empty, percentage, square", "empty", mode(false, false, false, true), "JPEG error #42"},
        {"damaged header", "bad precision", kFixedSize, jpegError(JERR_BAD_PRECISION)},
        {"damaged data", "undefined Huffman table", kFixedSize, jpegError(JERR_NO_HUFF_TABLE)},
        {"damaged data, zero canvas still decodes", "undefined Huffman table", mode(false, false, false, false, 1),
         jpegError(JERR_NO_HUFF_TABLE)},
    });
    for (const Row& row : rows) {
        // doctest runs the whole test case again for each subcase, so every row gets a fresh
        // Workspace. Subcases on the same line are told apart by name, so row names must differ.
        SUBCASE(row.name.c_str())
        {
            Workspace workspace;
            fixture::writeFile(utf8(workspace.source()), sourceBytes(row.kind));
            CHECK(failureOf(workspace.source(), workspace.destination(), row.options) == row.message);
            CHECK(workspace.destinationUntouched());
        }
    }
}

TEST_CASE("carries libjpeg's reason beside the message")
{
    struct Row {
        const char* name;
        const char* kind;
        ConversionOptions options;
        std::string message;
        std::string detail;
    };
    // The reason is filled only where libjpeg raised the error. The last two rows fail for other
    // causes and must leave it empty.
    const Row rows[] = {
        {"not a JPEG", "png", kFixedSize, "JPEG error #53", "Not a JPEG file: starts with 0x89 0x50"},
        {"empty", "empty", kPercentage, "JPEG error #42", "Empty input file"},
        {"damaged header", "bad precision", kFixedSize, jpegError(JERR_BAD_PRECISION),
         "Unsupported JPEG data precision 12"},
        {"out of memory has no reason", "too many scans", kFixedSize, "Out of system resources", ""},
        {"division has no reason", "empty", kFixedSize, "Floating point division by zero", ""},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            Workspace workspace;
            fixture::writeFile(utf8(workspace.source()), sourceBytes(row.kind));
            const auto [shown, reason] = failureWithDetailOf(workspace.source(), workspace.destination(), row.options);
            CHECK(shown == row.message);
            CHECK(reason == row.detail);
        }
    }
}

TEST_CASE("reports a missing source")
{
    Workspace workspace;
    const fs::path missing = workspace.folder() / "gone.jpg";
    CHECK(failureOf(missing, workspace.destination(), kFixedSize)
          == "Cannot open file \"" + utf8(missing) + "\". " + fixture::systemReason(ENOENT, kFileNotFound));
    // With no photo.jpg in the folder destinationUntouched would be false, so only the bytes are
    // compared.
    CHECK(fixture::readFile(utf8(workspace.destination())) == kEarlierDestination);
}

TEST_CASE("reports a source that is a folder")
{
    Workspace workspace;
    // The folder takes the source's own name, so the entry list still matches what
    // destinationUntouched expects.
    fs::create_directory(workspace.source());
    CHECK(failureOf(workspace.source(), workspace.destination(), kFixedSize)
          == "Cannot open file \"" + utf8(workspace.source()) + "\". " + fixture::systemReason(EISDIR, kAccessDenied));
    CHECK(workspace.destinationUntouched());
}

// The permission bits cannot take away the right to read on Windows.
#ifndef _WIN32
TEST_CASE("reports an unreadable source")
{
    if (geteuid() == 0) {
        MESSAGE("skipped: permission bits do not bind root");
        return;
    }
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    // The later check lists the source by name and reads only the destination, so the permissions
    // need not be restored for it.
    fs::permissions(workspace.source(), fs::perms::none);
    CHECK(failureOf(workspace.source(), workspace.destination(), kFixedSize)
          == "Cannot open file \"" + utf8(workspace.source()) + "\". " + fixture::systemReason(EACCES, 0));
    CHECK(workspace.destinationUntouched());
}
#endif

TEST_CASE("completes a source that ends early")
{
    Workspace workspace;
    std::vector<std::uint8_t> truncated = photo(640, 480);
    // Keeps the first 60 percent: the headers and tables at the start survive and the picture data
    // stops part-way. libjpeg treats that as a warning and fills in the rest, so the conversion
    // must not throw. 640 x 480 into 320 x 240 is exactly one half, hence the full size checked
    // below.
    truncated.resize(truncated.size() * 6 / 10);
    fixture::writeFile(utf8(workspace.source()), truncated);
    convertImage(workspace.source(), workspace.destination(), withArguments(kFixedSize, 320, 240, 90, true));
    const fixture::Image output = fixture::decodeJpeg(fixture::readFile(utf8(workspace.destination())));
    CHECK(output.width == 320);
    CHECK(output.height == 240);
    CHECK(workspace.entries() == std::vector<std::string>{"NEW_photo.jpg", "photo.jpg"});
}

TEST_CASE("reports a destination that cannot be created")
{
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    const fs::path destination = workspace.folder() / "missing folder" / "NEW_photo.jpg";
    CHECK(failureOf(workspace.source(), destination, kFixedSize)
          == "Cannot create file \"" + utf8(destination) + "\". " + fixture::systemReason(ENOENT, kPathNotFound));
    // The exact entry list also shows that the missing folder was not created on the way.
    CHECK(workspace.destinationUntouched());
}

TEST_CASE("reports a destination that is a folder")
{
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    const fs::path destination = workspace.folder() / "NEW_folder.jpg";
    fs::create_directory(destination);
    CHECK(failureOf(workspace.source(), destination, kFixedSize)
          == "Cannot create file \"" + utf8(destination) + "\". " + fixture::systemReason(EISDIR, kAccessDenied));
    // The extra folder makes three entries, so the list is compared here directly; a temporary
    // file would be a fourth.
    CHECK(workspace.entries() == std::vector<std::string>{"NEW_folder.jpg", "NEW_photo.jpg", "photo.jpg"});
}

// Judged by the permission bits, as Windows judges its read-only attribute, so root is refused too.
TEST_CASE("keeps a read-only destination")
{
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    fs::permissions(workspace.destination(), fs::perms::owner_read);
#ifdef _WIN32
    // Wine run as root lets a read-only file be opened for writing; Windows itself never does.
    const HANDLE probe = ::CreateFileW(workspace.destination().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    // The probe opens the existing file without truncating or writing, so the earlier bytes are
    // intact whichever way it goes.
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        // Write access is given back before the early return, because the cleanup at the end of
        // the test is skipped on this path.
        fs::permissions(workspace.destination(), fs::perms::owner_all);
        MESSAGE("skipped: this system lets a read-only file be written");
        return;
    }
#endif
    CHECK(failureOf(workspace.source(), workspace.destination(), kFixedSize)
          == "Cannot create file \"" + utf8(workspace.destination()) + "\". "
                 + fixture::systemReason(EACCES, kAccessDenied));
    // The owner may still read the file, so its bytes can be compared before the permissions are
    // restored. A failed CHECK does not leave the test, so the restoring line below is reached.
    CHECK(workspace.destinationUntouched());
    // The folder goes with the test; its read-only file must not stop that on Windows.
    fs::permissions(workspace.destination(), fs::perms::owner_all);
}

// A disk that fills up part-way must not cost the seller the file that was there before.
// Windows has no per-process file size limit to stand in for a full disk.
#ifndef _WIN32
TEST_CASE("keeps the earlier destination when writing fails")
{
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo(640, 480));
    std::string message;
    {
        // The cap is set after the large source has been written and ends with this block, so it
        // covers the conversion alone and not the fixture or the checks that follow.
        const FileSizeCap limit(1024);
        message = failureOf(workspace.source(), workspace.destination(), kFixedSize);
    }
    CHECK(message == "Cannot write file \"" + utf8(workspace.destination()) + "\". " + fixture::systemReason(EFBIG, 0));
    CHECK(workspace.destinationUntouched());
}
#endif
