// Small files built to cost a decoder gigabytes or minutes: the conversion refuses them with the
// out-of-resources error before it allocates their pictures, or after a bounded number of scans,
// or as damaged when their data is far too short for the picture they declare.
// The work done is counted in scans and bytes, never in seconds.

#include <doctest/doctest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/core/conversion.h"
#include "jpeg/jpeg_decode.h"
#include "jpeg/memory_bound.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

using namespace velmora;
using Bytes = std::vector<std::uint8_t>;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
const std::string kOutOfResources = "Out of system resources";
// libjpeg's message number for data that ends early.
const std::string kPrematureEnd = "JPEG error #120";

ConversionOptions fixedSize()
{
    ConversionOptions options;
    options.mode = SizingMode::FixedSize;
    return options;
}

ConversionOptions squareTurned()
{
    ConversionOptions options;
    options.mode = SizingMode::FixedSize;
    options.width = 800;
    options.height = 800;
    options.square = true;
    options.rotation = 90;
    return options;
}

ConversionOptions percentage(int percent)
{
    ConversionOptions options;
    options.mode = SizingMode::Percentage;
    options.percent = percent;
    return options;
}

fixture::Image cmyk(int width, int height)
{
    fixture::Image image{width, height, 4, {}};
    for (int i = 0; i < width * height; ++i)
        image.samples.insert(image.samples.end(), {std::uint8_t(i), 40, 200, 255});
    return image;
}

Bytes progressive(const fixture::Image& image)
{
    return fixture::encodeJpeg(image, 90, fixture::ScanLayout::Progressive);
}

// A progressive picture whose last scan repeats until the file has `scans` of them.
Bytes withScans(int scans)
{
    const Bytes plain = progressive(fixture::gradient(400, 300));
    return fixture::withLastScanRepeated(plain, scans - fixture::scanCount(plain) + 1);
}

Bytes hostileFile(const std::string& kind)
{
    if (kind == "progressive CMYK, 22000 x 22000")
        return fixture::withFrameSize(progressive(cmyk(64, 64)), 22000, 22000);
    if (kind == "progressive, 22000 x 22000")
        return fixture::withFrameSize(progressive(fixture::gradient(64, 64)), 22000, 22000);
    if (kind == "progressive, 4000 x 3000 declared over 64 x 64 of data")
        return fixture::withFrameSize(progressive(fixture::gradient(64, 64)), 4000, 3000);
    if (kind == "progressive, 2000 x 1500, cut in half") {
        const Bytes whole = progressive(fixture::gradient(2000, 1500));
        return Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
    }
    if (kind == "baseline, 65500 x 65500 declared over 16 x 16 of data")
        return fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(16, 16)), 65500, 65500);
    if (kind == "progressive, 65500 x 65500 declared over 16 x 16 of data")
        return fixture::withFrameSize(progressive(fixture::gradient(16, 16)), 65500, 65500);
    if (kind == "arithmetic, 65500 x 65500 declared over 16 x 16 of data")
        return fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(16, 16), 90, fixture::ScanLayout::Arithmetic),
                                      65500, 65500);
    if (kind == "baseline, 65000 x 65000")
        return fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(64, 64)), 65000, 65000);
    if (kind == "20,000 scans")
        return withScans(20000);
    throw std::logic_error("unknown kind " + kind);
}

class NoRows final : public JpegRowSink {
public:
    bool needsRow(int) const noexcept override { return false; }
    void drawRow(int, const std::uint8_t*) noexcept override {}
};

class Workspace {
public:
    fs::path path(const char* name) const { return dir_ / name; }

    std::string conversionOutcome(const Bytes& source, const ConversionOptions& options, std::uint64_t memoryLimit)
    {
        fixture::writeFile(path("in.jpg").string(), source);
        fs::remove(path("out.jpg"));
        try {
            convertImage(path("in.jpg"), path("out.jpg"), options, {.memoryLimit = memoryLimit});
        } catch (const ConversionError& error) {
            return fs::exists(path("out.jpg")) ? "output written after a failure" : error.what();
        }
        return "converted";
    }

private:
    fixture::TemporaryFolder dir_;
};

// An EXIF thumbnail is a whole JPEG inside an APP1 segment: its scans are not the file's.
Bytes withEmbeddedThumbnail(const Bytes& jpeg)
{
    const Bytes thumbnail = fixture::encodeJpeg(fixture::gradient(16, 16), 80, fixture::ScanLayout::Progressive);
    const std::size_t length = thumbnail.size() + 2;
    Bytes bytes;
    bytes.reserve(6 + thumbnail.size() + jpeg.size());
    for (const int byte : {0xFF, 0xD8, 0xFF, 0xE1, int(length >> 8), int(length & 0xFF)})
        bytes.push_back(std::uint8_t(byte));
    bytes.insert(bytes.end(), thumbnail.begin(), thumbnail.end());
    bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
    return bytes;
}

} // namespace

TEST_CASE("bombs are refused")
{
    struct Row {
        const char* name;
        const char* kind;
        ConversionOptions options;
        std::uint64_t memoryLimit;
        std::string outcome;
    };
    // A 1 GiB bound stands for a 4 GB machine's quarter, whatever this machine has.
    const Row rows[] = {
        {"progressive CMYK, 3.9 GB of coefficients", "progressive CMYK, 22000 x 22000", fixedSize(), kGiB,
         kOutOfResources},
        {"progressive, 1.5 GB of coefficients", "progressive, 22000 x 22000", fixedSize(), kGiB, kOutOfResources},
        {"progressive, under the bound: converted where its data ends", "progressive, 2000 x 1500, cut in half",
         fixedSize(), kGiB, "converted"},
        // Decoding these at their declared size would take a minute for what libjpeg fills in grey.
        {"progressive, data far too short for its picture", "progressive, 4000 x 3000 declared over 64 x 64 of data",
         fixedSize(), kGiB, kPrematureEnd},
        {"baseline, 4.3 gigapixels declared in a few hundred bytes",
         "baseline, 65500 x 65500 declared over 16 x 16 of data", squareTurned(), conversionMemoryBound(),
         kPrematureEnd},
        // Arithmetic coding can pack thousands of empty blocks into a bit, but not millions.
        {"arithmetic, 4.3 gigapixels declared in a few hundred bytes",
         "arithmetic, 65500 x 65500 declared over 16 x 16 of data", squareTurned(), conversionMemoryBound(),
         kPrematureEnd},
        {"progressive, 4.3 gigapixels declared in a few hundred bytes",
         "progressive, 65500 x 65500 declared over 16 x 16 of data", squareTurned(), kGiB, kOutOfResources},
        {"baseline, 3.2 GB canvas at 50 %", "baseline, 65000 x 65000", percentage(50), kGiB, kOutOfResources},
        {"20,000 scans, whatever the bound", "20,000 scans", fixedSize(), conversionMemoryBound(), kOutOfResources},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            Workspace workspace;
            CHECK(workspace.conversionOutcome(hostileFile(row.kind), row.options, row.memoryLimit) == row.outcome);
        }
    }
}

// What the estimate says is what the conversion needs: at the estimate it converts, a byte
// below it fails before allocating. libjpeg, held to the rest, never asks for more than that.
TEST_CASE("the estimate is the bound")
{
    Workspace workspace;
    const Bytes source = hostileFile("progressive, 2000 x 1500, cut in half");
    const JpegHeader header = readJpegHeader(source);
    const std::uint64_t need = estimateConversionMemory(header, source.size(), fixedSize());
    CAPTURE(need);
    CHECK(need > jpegCoefficientBytes(header, kAllCoefficients));
    REQUIRE(workspace.conversionOutcome(source, fixedSize(), need) == "converted");
    const fixture::Image output = fixture::decodeJpeg(fixture::readFile(workspace.path("out.jpg").string()));
    CHECK(output.width == 320);
    CHECK(workspace.conversionOutcome(source, fixedSize(), need - 1) == kOutOfResources);
}

// The floor is two bits a block in a sequential scan: a file cut to it still converts (libjpeg
// completes the picture in grey), a byte less is refused as damaged.
TEST_CASE("data too short for its picture is refused as damaged")
{
    Workspace workspace;
    const Bytes whole = fixture::encodeJpeg(fixture::gradient(640, 480));
    const std::uint64_t floor = readJpegHeader(whole).minimumDataBytes;
    // 80 x 60 luminance blocks and twice 40 x 30 chroma blocks, at two bits each.
    CHECK(floor == (80 * 60 + 2 * 40 * 30) * 2 / 8);
    REQUIRE(whole.size() > floor);
    const Bytes atTheFloor(whole.begin(), whole.begin() + std::ptrdiff_t(floor));
    const Bytes belowIt(whole.begin(), whole.begin() + std::ptrdiff_t(floor - 1));
    CHECK(workspace.conversionOutcome(atTheFloor, fixedSize(), conversionMemoryBound()) == "converted");
    CHECK(workspace.conversionOutcome(belowIt, fixedSize(), conversionMemoryBound()) == kPrematureEnd);
}

// The arithmetic floor is one bit for 0x8000 blocks: a whole arithmetic-coded picture is far above it.
TEST_CASE("an arithmetic-coded picture converts")
{
    Workspace workspace;
    const Bytes whole = fixture::encodeJpeg(fixture::gradient(640, 480), 90, fixture::ScanLayout::Arithmetic);
    CHECK(readJpegHeader(whole).minimumDataBytes == (80 * 60 + 2 * 40 * 30) / 0x8000 / 8);
    CHECK(workspace.conversionOutcome(whole, fixedSize(), conversionMemoryBound()) == "converted");
}

TEST_CASE("libjpeg is held to its share")
{
    const Bytes source = hostileFile("progressive, 22000 x 22000");
    NoRows sink;
    try {
        decodeJpeg(source, sink, 64 * kMiB);
        FAIL("no error");
    } catch (const JpegError& error) {
        CHECK(error.outOfResources());
    }
}

TEST_CASE("coefficient buffers")
{
    struct Row {
        const char* name;
        std::string layout;
        int components;
        bool multiScan;
        std::uint64_t bytes;
    };
    // 22000 / 8 = 2750 blocks a side; 128 bytes a block.
    const Row rows[] = {
        {"baseline keeps no coefficients", "single", 3, false, 0},
        {"progressive 4:2:0", "progressive", 3, true, (2750ULL * 2750 + 2 * 1375ULL * 1375) * 128},
        {"progressive CMYK", "progressive", 4, true, 4 * 2750ULL * 2750 * 128},
        {"sequential scan per component", "per component", 3, true, (2750ULL * 2750 + 2 * 1375ULL * 1375) * 128},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const fixture::Image image = row.components == 4 ? cmyk(64, 64) : fixture::gradient(64, 64);
            const auto scans = row.layout == "progressive"     ? fixture::ScanLayout::Progressive
                               : row.layout == "per component" ? fixture::ScanLayout::ComponentPerScan
                                                               : fixture::ScanLayout::Single;
            const Bytes source = fixture::withFrameSize(fixture::encodeJpeg(image, 90, scans), 22000, 22000);
            const JpegHeader header = readJpegHeader(source);
            CHECK(int(header.components.size()) == row.components);
            CHECK(header.multiScan == row.multiScan);
            CHECK(std::uint64_t(jpegCoefficientBytes(header, kAllCoefficients)) == row.bytes);
        }
    }
}

// A 5000 x 5000 photograph at 500 % is a 1.9 GB canvas: within a 24 GB machine's quarter.
TEST_CASE("large canvas fits an ordinary machine")
{
    const Bytes source = fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(64, 64)), 5000, 5000);
    const std::uint64_t need = estimateConversionMemory(readJpegHeader(source), 8 * kMiB, percentage(500));
    CAPTURE(need);
    CHECK(need >= 25000ULL * 25000 * 3);
    CHECK(need <= 24 * kGiB / 4);
}

TEST_CASE("scans are counted without decoding")
{
    struct Row {
        const char* name;
        Bytes jpeg;
        int scans;
    };
    const fixture::Image picture = fixture::gradient(120, 90);
    const Bytes baseline = fixture::encodeJpeg(picture);
    const Row rows[] = {
        {"baseline", baseline, 1},
        {"progressive", progressive(picture), fixture::scanCount(progressive(picture))},
        {"scan per component", fixture::encodeJpeg(picture, 90, fixture::ScanLayout::ComponentPerScan), 3},
        {"20,000 scans", withScans(20000), 20000},
        {"EXIF thumbnail inside", withEmbeddedThumbnail(baseline), 1},
        {"cut inside its first scan", Bytes(baseline.begin(), baseline.end() - 100), 1},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            CHECK(countJpegScans(row.jpeg) == row.scans);
            CHECK(readJpegHeader(row.jpeg).scans == row.scans);
        }
    }
}

TEST_CASE("scans stop at the limit")
{
    struct Row {
        const char* name;
        int scans, scansRead;
        bool refused;
    };
    const Row rows[] = {
        {"as many as allowed", kMaxJpegScans, kMaxJpegScans, false},
        {"one more", kMaxJpegScans + 1, kMaxJpegScans + 1, true},
        {"20,000", 20000, kMaxJpegScans + 1, true},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Bytes source = withScans(row.scans);
            REQUIRE(fixture::scanCount(source) == row.scans);
            NoRows sink;
            DecodeProgress progress;
            std::string outcome = "decoded";
            try {
                decodeJpeg(source, sink, conversionMemoryBound(), &progress);
            } catch (const JpegError& error) {
                outcome = error.outOfResources() ? kOutOfResources : error.what();
            }
            CHECK(outcome == (row.refused ? kOutOfResources : "decoded"));
            CHECK(progress.scansStarted == row.scansRead);
        }
    }
}
