// The batch engine: what reaches the disk, in which order the events come, failures, cancel and
// the memory budget, on worker threads as the window and velmora-convert run it.

#include "convert/core/batch.h"
#include "convert/core/batch_memory.h"
#include "convert/core/conversion.h"
#include "jpeg/jpeg_encode.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"
#include "jpeg_fixture.h"
#include "system_reason.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr int kJobs[] = {1, 2};

velmora::ConversionOptions testOptions()
{
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    options.width = 60;
    options.square = true;
    options.rotation = 90;
    options.background = {10, 200, 30};
    return options;
}

// The events of one batch as text, in the order they came: "written 1/5", "failed 2", "finished".
class EventLog {
public:
    velmora::BatchEvents events()
    {
        velmora::BatchEvents events;
        events.written = [this](std::size_t written, std::size_t total) {
            add("written " + std::to_string(written) + "/" + std::to_string(total));
        };
        events.failed = [this](const velmora::BatchFailure& failure) {
            add("failed " + std::to_string(failure.index));
            const std::lock_guard lock(mutex_);
            messages_.push_back(failure.message);
        };
        events.finished = [this] { add("finished"); };
        return events;
    }

    Strings lines() const
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    Strings messages() const
    {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    void add(const std::string& line)
    {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }

    mutable std::mutex mutex_;
    Strings lines_;
    Strings messages_;
};

// A JPEG's headers alone: SOI, a frame of `components` (the first at 2 x 2, the others 1 x 1) and
// the first scan's header with `inFirstScan` components. Enough for the memory estimate, which
// reads up to the first scan; no tables, no data.
std::vector<std::uint8_t> headerOnly(std::uint8_t frameMarker, int width, int height, int components, int inFirstScan)
{
    std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, frameMarker, 0, std::uint8_t(8 + 3 * components), 8,
                                    std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8),
                                    std::uint8_t(width), std::uint8_t(components)};
    for (int component = 0; component < components; ++component)
        bytes.insert(bytes.end(), {std::uint8_t(component + 1), std::uint8_t(component == 0 ? 0x22 : 0x11), 0});
    bytes.insert(bytes.end(), {0xFF, 0xDA, 0, std::uint8_t(6 + 2 * inFirstScan), std::uint8_t(inFirstScan)});
    for (int component = 0; component < inFirstScan; ++component)
        bytes.insert(bytes.end(), {std::uint8_t(component + 1), 0});
    const bool progressive = frameMarker == 0xC2;
    bytes.insert(bytes.end(), {0, std::uint8_t(progressive ? 0 : 63), 0});
    return bytes;
}

// The same file with `bytes` of comment segments between its start and its first segment.
std::vector<std::uint8_t> behindComments(const std::vector<std::uint8_t>& jpeg, std::size_t bytes)
{
    std::vector<std::uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t length = std::min<std::size_t>(left, 65533);
        file.insert(file.end(), {0xFF, 0xFE, std::uint8_t((length + 2) >> 8), std::uint8_t((length + 2) & 0xFF)});
        file.insert(file.end(), length, 'x');
        left -= length;
    }
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    return file;
}

// An APP1 segment of `payload`, marker and length included.
std::vector<std::uint8_t> app1(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> segment(4 + payload.size());
    segment[0] = 0xFF;
    segment[1] = 0xE1;
    segment[2] = std::uint8_t((payload.size() + 2) >> 8);
    segment[3] = std::uint8_t((payload.size() + 2) & 0xFF);
    std::copy(payload.begin(), payload.end(), segment.begin() + 4);
    return segment;
}

// An EXIF APP1 segment whose IFD0 holds only the orientation tag, little-endian.
std::vector<std::uint8_t> exifSegment(int orientation)
{
    return app1({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                 std::uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0});
}

// The file with `segments` right after its start of image, and `beforeScan` right before its first scan.
std::vector<std::uint8_t> withSegments(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& segments,
                                       const std::vector<std::uint8_t>& beforeScan = {})
{
    std::vector<std::uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
    file.insert(file.end(), segments.begin(), segments.end());
    std::size_t scan = 2;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    file.insert(file.end(), jpeg.begin() + 2, jpeg.begin() + std::ptrdiff_t(scan));
    file.insert(file.end(), beforeScan.begin(), beforeScan.end());
    file.insert(file.end(), jpeg.begin() + std::ptrdiff_t(scan), jpeg.end());
    return file;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Strings outputNames(std::size_t count)
{
    Strings names;
    for (std::size_t index = 0; index < count; ++index)
        names.push_back("NEW_" + std::to_string(index) + ".jpg");
    return names;
}

// A folder of sources and one of outputs, fresh for each test.
class Workspace {
public:
    Workspace()
    {
        fs::create_directory(sources());
        fs::create_directory(outputs());
    }
    fs::path folder() const { return work_.path(); }
    fs::path sources() const { return work_ / "src"; }
    fs::path outputs() const { return work_ / "out"; }

    // "ok" a small photograph, "bad" a file that is no JPEG, "lost" one whose output folder is missing,
    // "fifo" a FIFO named like a photograph, which no one ever writes.
    std::vector<velmora::BatchItem> makeItems(const Strings& kinds) const
    {
        std::vector<velmora::BatchItem> items;
        for (std::size_t index = 0; index < kinds.size(); ++index) {
            const std::string name = std::to_string(index) + ".jpg";
            const fs::path source = sources() / name;
            if (kinds[index] == "bad")
                fixture::writeFile(source.string(), {'B', 'M', 0, 0});
#ifndef _WIN32
            else if (kinds[index] == "fifo")
                REQUIRE(::mkfifo(source.c_str(), 0644) == 0);
#endif
            else
                fixture::writeJpeg(source.string(), fixture::gradient(80 + 7 * int(index), 50 + 3 * int(index)));
            const fs::path folder = kinds[index] == "lost" ? work_ / "gone" : outputs();
            items.push_back({source, folder / ("NEW_" + name)});
        }
        return items;
    }

    // The files in the output folder, hidden ones too, in name order.
    Strings written() const
    {
        Strings names;
        for (const auto& entry : fs::directory_iterator(outputs()))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fixture::TemporaryFolder work_;
};

std::string joined(const Strings& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

} // namespace

TEST_CASE("failures and order")
{
    struct Row {
        std::string name;
        int jobs;
        Strings kinds;
        bool stopAtFirstFailure;
        Strings expectedOutputs;
        Strings expectedEvents;
        std::string message;
    };
    const Strings fine{"ok", "ok", "ok", "ok", "ok"};
    std::vector<Row> rows;
    for (const int jobs : kJobs) {
        const auto row = [&rows, jobs](const char* name, Strings kinds, bool stop, Strings outputs, Strings events,
                                       std::string message) {
            rows.push_back({std::string(name) + ", " + std::to_string(jobs) + " jobs", jobs, std::move(kinds), stop,
                            std::move(outputs), std::move(events), std::move(message)});
        };
        row("all converted", fine, true, outputNames(5),
            {"written 1/5", "written 2/5", "written 3/5", "written 4/5", "written 5/5", "finished"}, "");
        row("empty list", {}, true, {}, {"finished"}, "");
        row("bad file first", {"bad", "ok", "ok", "ok", "ok"}, true, {}, {"failed 0", "finished"}, "JPEG error #53");
        row("bad file in the middle", {"ok", "ok", "bad", "ok", "ok"}, true, outputNames(2),
            {"written 1/5", "written 2/5", "failed 2", "finished"}, "JPEG error #53");
        row("bad file last", {"ok", "ok", "ok", "ok", "bad"}, true, outputNames(4),
            {"written 1/5", "written 2/5", "written 3/5", "written 4/5", "failed 4", "finished"}, "JPEG error #53");
        row("output folder missing in the middle", {"ok", "lost", "ok"}, true, outputNames(1),
            {"written 1/3", "failed 1", "finished"}, "Cannot create file");
        row("keep going past two bad files", {"bad", "ok", "bad", "ok"}, false, {"NEW_1.jpg", "NEW_3.jpg"},
            {"failed 0", "written 1/4", "failed 2", "written 2/4", "finished"}, "JPEG error #53");
    }
    for (const Row& row : rows) {
        SUBCASE(row.name.c_str())
        {
            const Workspace workspace;
            EventLog log;
            const velmora::BatchOutcome outcome = velmora::convertBatch(
                workspace.makeItems(row.kinds), testOptions(), {unsigned(row.jobs), 1 << 30, {}},
                row.stopAtFirstFailure, log.events());

            CHECK(workspace.written() == row.expectedOutputs);
            CHECK(log.lines() == row.expectedEvents);
            CHECK(outcome.written == row.expectedOutputs.size());
            CHECK(outcome.total == row.kinds.size());
            CHECK(!outcome.cancelled);
            for (const std::string& text : log.messages()) {
                CAPTURE(text);
                CHECK(text.starts_with(row.message));
            }
            CHECK(outcome.failures.size() == log.messages().size());
        }
    }
}

TEST_CASE("outputs match one at a time")
{
    const Workspace workspace;
    const std::vector<velmora::BatchItem> items = workspace.makeItems({"ok", "ok", "ok", "ok", "ok", "ok"});
    const fs::path direct = workspace.folder() / "direct";
    REQUIRE(fs::create_directory(direct));

    velmora::convertBatch(items, testOptions(), {2, 1 << 30, velmora::conversionMemoryOfFile}, true);

    for (const velmora::BatchItem& item : items) {
        const fs::path alone = direct / item.destination.filename();
        velmora::convertImage(item.source, alone, testOptions());
        CHECK(fixture::readFile(item.destination.string()) == fixture::readFile(alone.string()));
    }
    CHECK(workspace.written() == outputNames(6));
}

TEST_CASE("cancel")
{
    struct Row {
        const char* name;
        std::string when;
        int jobs;
        std::size_t fewestWritten, mostWritten;
        bool cancelled;
    };
    const Row rows[] = {
        {"before start", "before", 2, 0, 0, true},
        // Cancelled as the fourth file is about to start: what is not written by then is discarded.
        {"during, 1 job", "during", 1, 3, 3, true},
        // With two workers the files before it may still be in flight or waiting their turn, and a
        // cancel discards those too: none of them need be on disk.
        {"during, 2 jobs", "during", 2, 0, 3, true},
        {"after the end", "after", 2, 8, 8, false},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            EventLog log;
            velmora::BatchConversion* running = nullptr;
            velmora::BatchLimits limits{unsigned(row.jobs), 1 << 30, {}};
            limits.estimate = [&](const fs::path& source, const velmora::ConversionOptions&) {
                if (row.when == "during" && source.filename() == "3.jpg")
                    running->cancel();
                return std::uint64_t(1);
            };
            velmora::BatchConversion batch(workspace.makeItems(Strings(8, "ok")), testOptions(), limits, true,
                                           log.events());
            running = &batch;

            if (row.when == "before")
                batch.cancel();
            batch.start();
            velmora::BatchOutcome outcome = batch.wait();
            if (row.when == "after") {
                batch.cancel();
                outcome = batch.wait();
            }

            const Strings files = workspace.written();
            CAPTURE(joined(files));
            CHECK(files.size() >= row.fewestWritten);
            CHECK(files.size() <= row.mostWritten);
            CHECK(files == outputNames(files.size()));
            CHECK(outcome.written == files.size());
            CHECK(outcome.cancelled == row.cancelled);
            CHECK(outcome.failures.empty());
            const Strings lines = log.lines();
            CHECK(lines.size() == files.size() + 1);
            REQUIRE(!lines.empty());
            CHECK(lines.back() == "finished");
        }
    }
}

TEST_CASE("destroying a running batch leaves a prefix")
{
    const Workspace workspace;
    // The fifth file is held at its start until the batch is being destroyed.
    std::atomic<bool> fifthReached{false};
    velmora::BatchLimits limits{2, 1 << 30, {}};
    limits.estimate = [&](const fs::path& source, const velmora::ConversionOptions&) {
        if (source.filename() == "4.jpg") {
            fifthReached = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return std::uint64_t(1);
    };
    {
        velmora::BatchConversion batch(workspace.makeItems(Strings(12, "ok")), testOptions(), limits, true);
        batch.start();
        while (!fifthReached)
            std::this_thread::yield();
    }

    const Strings files = workspace.written();
    CAPTURE(joined(files));
    CHECK(files.size() <= 4);
    CHECK(files == outputNames(files.size()));
}

TEST_CASE("memory budget bounds the conversions in flight")
{
    struct Row {
        const char* name;
        std::uint64_t estimate;
        unsigned mostAtOnce;
    };
    // In megabytes: each conversion may take the budget less what the others have reserved, and
    // the small fixtures need far less than that.
    constexpr std::uint64_t kMegabyte = 1 << 20;
    const Row rows[] = {
        {"two fit", 40 * kMegabyte, 2},
        {"one fits", 60 * kMegabyte, 1},
        {"larger than the whole budget: alone", 500 * kMegabyte, 1},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            velmora::BatchLimits limits{2, 100 * kMegabyte, {}};
            const std::uint64_t estimate = row.estimate;
            limits.estimate = [estimate](const fs::path&, const velmora::ConversionOptions&) { return estimate; };

            const velmora::BatchOutcome outcome =
                velmora::convertBatch(workspace.makeItems(Strings(8, "ok")), testOptions(), limits, true);

            CHECK(workspace.written() == outputNames(8));
            CAPTURE(outcome.peakConverting);
            CHECK(outcome.peakConverting <= row.mostAtOnce);
            // One at a time, beside at most the small encoded outputs still waiting for their turn to
            // be written (they keep their bytes reserved until then).
            if (row.mostAtOnce == 1) {
                CHECK(outcome.peakReservedBytes >= estimate);
                CHECK(outcome.peakReservedBytes < estimate + kMegabyte);
            } else
                CHECK(outcome.peakReservedBytes <= 100 * kMegabyte);
        }
    }
}

TEST_CASE("a conversion runs within the batch's memory budget")
{
    const Workspace workspace;
    const std::vector<velmora::BatchItem> items = workspace.makeItems({"ok"});
    const std::uint64_t need = velmora::conversionMemoryOfFile(items[0].source, testOptions());
    REQUIRE(need > 0);
    struct Row {
        const char* name;
        std::uint64_t budget;
        bool converts;
    };
    // Admitted alone whatever its estimate; the budget is then the limit its conversion must keep.
    const Row rows[] = {
        {"budget as large as the estimate", need, true},
        {"a byte less", need - 1, false},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const velmora::BatchOutcome outcome = velmora::convertBatch(
                items, testOptions(), {1, row.budget, velmora::conversionMemoryOfFile}, true);
            CHECK(outcome.written == (row.converts ? 1u : 0u));
            if (!row.converts) {
                REQUIRE(outcome.failures.size() == 1);
                CHECK(outcome.failures[0].message == velmora::errors::kOutOfResources);
            }
        }
    }
}

// The file's header, read from the disk up to its first scan, gives the conversion's own estimate.
TEST_CASE("estimate reads the header")
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> header;
        bool multiScan;
    };
    const Row rows[] = {
        {"baseline", headerOnly(0xC0, 1600, 1200, 3, 3), false},
        {"progressive", headerOnly(0xC2, 1600, 1200, 3, 1), true},
        {"sequential scans of one component each", headerOnly(0xC1, 1600, 1200, 3, 1), true},
        {"progressive behind 1.5 MiB of comments", behindComments(headerOnly(0xC2, 1600, 1200, 3, 1), 3 << 19), true},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const fs::path path = workspace.sources() / "header.jpg";
            fixture::writeFile(path.string(), row.header);
            velmora::ConversionOptions options;
            options.mode = velmora::SizingMode::FitWidth;
            options.width = 800;
            velmora::JpegHeader expected;
            expected.width = 1600;
            expected.height = 1200;
            expected.components = {{2, 2}, {1, 1}, {1, 1}};
            expected.multiScan = row.multiScan;

            const std::uint64_t estimate = velmora::conversionMemoryOfFile(path, options);

            CHECK(estimate == velmora::estimateConversionMemory(expected, std::uint64_t(row.header.size()), options));
            // Where no frame header can be found, nothing is known: the file runs alone.
            fixture::writeFile(path.string(), {'B', 'M', 1, 2, 3});
            CHECK(velmora::conversionMemoryOfFile(path, options) == velmora::conversionMemoryBound());
        }
    }
}

// Two files that together need more than the budget never run at once, however much metadata
// stands before their frame headers; the first still runs alone although it needs more than all.
TEST_CASE("the budget holds the files in flight together")
{
    const Workspace workspace;
    velmora::ConversionOptions options = testOptions();
    std::vector<velmora::BatchItem> items;
    for (const int index : {0, 1}) {
        const fs::path source = workspace.sources() / (std::to_string(index) + ".jpg");
        fixture::writeFile(source.string(), behindComments(headerOnly(0xC2, 20000, 20000, 3, 1), 3 << 19));
        items.push_back({source, workspace.outputs() / ("NEW_" + std::to_string(index) + ".jpg")});
    }
    const std::uint64_t each = velmora::conversionMemoryOfFile(items[0].source, options);
    REQUIRE(each > 1'000'000'000);   // the coefficients of 20000 x 20000

    const velmora::BatchOutcome outcome
        = velmora::convertBatch(items, options, {2, each + each / 2, velmora::conversionMemoryOfFile}, false);

    CHECK(outcome.peakConverting == 1);
    CHECK(outcome.peakReservedBytes == each);
    CHECK(outcome.failures.size() == 2);   // headers without data
}

// The estimate takes the orientation from the same segments the conversion's header read takes
// it from: the first EXIF APP1 segment, wherever it stands before the first scan.
TEST_CASE("the estimate reads the orientation as the conversion does")
{
    const std::vector<std::uint8_t> photo = fixture::encodeJpeg(fixture::gradient(40, 30), 90);
    const std::vector<std::uint8_t> xmp = app1({'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0, '<', 'x', '>'});
    std::vector<std::uint8_t> damagedExif = exifSegment(6);
    damagedExif[10] = 'X';   // no byte order
    struct Row {
        const char* name;
        std::vector<std::uint8_t> file;
        int orientation;
    };
    const Row rows[] = {
        {"no EXIF", photo, 1},
        {"turned a quarter", withSegments(photo, exifSegment(6)), 6},
        {"behind XMP", withSegments(photo, xmp + exifSegment(8)), 8},
        {"behind 1.5 MiB of comments", behindComments(withSegments(photo, exifSegment(7)), 3 << 19), 7},
        {"the first of two EXIF segments", withSegments(photo, exifSegment(3) + exifSegment(6)), 3},
        {"a damaged first EXIF segment", withSegments(photo, damagedExif + exifSegment(6)), 1},
        {"an APP1 too short for the signature", withSegments(photo, app1({'E', 'x'}) + exifSegment(5)), 5},
        {"between the frame header and the scan", withSegments(photo, {}, exifSegment(2)), 2},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const std::optional<velmora::JpegHeader> walked
                = velmora::findJpegFrame([&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
                      if (offset >= row.file.size())
                          return std::size_t(0);
                      const std::size_t taken = std::min<std::size_t>(count, row.file.size() - offset);
                      std::copy_n(row.file.begin() + std::ptrdiff_t(offset), taken, into);
                      return taken;
                  });
            REQUIRE(walked);
            CHECK(walked->orientation == row.orientation);
            CHECK(velmora::readJpegHeader(row.file).orientation == row.orientation);
        }
    }
}

// Followed, an orientation that turns the picture makes the conversion decode it whole, and one
// that exchanges its sides turns it into a second picture: the estimate counts both, and so the
// batch holds such files apart where together they would pass the budget.
TEST_CASE("tagged files are estimated whole and held apart")
{
    const Workspace workspace;
    velmora::ConversionOptions options = testOptions();
    options.autoOrient = true;
    std::vector<velmora::BatchItem> items;
    for (const int index : {0, 1}) {
        const fs::path source = workspace.sources() / (std::to_string(index) + ".jpg");
        fixture::writeFile(source.string(), withSegments(headerOnly(0xC0, 20000, 20000, 3, 3), exifSegment(6 + index)));
        items.push_back({source, workspace.outputs() / ("NEW_" + std::to_string(index) + ".jpg")});
    }
    const std::uint64_t each = velmora::conversionMemoryOfFile(items[0].source, options);
    // Two pictures of 20000 x 20000 at least 3 bytes a pixel: the stored one and the turned one.
    REQUIRE(each >= std::uint64_t(2) * 20000 * 20000 * 3);
    CHECK(velmora::conversionMemoryOfFile(items[1].source, options) == each);
    velmora::ConversionOptions asStored = options;
    asStored.autoOrient = false;
    CHECK(velmora::conversionMemoryOfFile(items[0].source, asStored) < each / 100);   // streamed into the canvas

    const velmora::BatchOutcome outcome
        = velmora::convertBatch(items, options, {2, each + each / 2, velmora::conversionMemoryOfFile}, false);

    CHECK(outcome.peakConverting == 1);
    CHECK(outcome.peakReservedBytes == each);
    CHECK(outcome.failures.size() == 2);   // headers without data
}

// An output with a side longer than JPEG takes is refused from its size, before anything is drawn,
// with the encoder's own message; the batch's estimate counts it as nothing.
TEST_CASE("an output too large for JPEG is refused before it is drawn")
{
    struct Row {
        const char* name;
        int stripHeight;
        int width;     // fitted to this width
        bool refused;
    };
    const Row rows[] = {
        {"65500 rows", 32750, 32, false},
        {"65502 rows", 32751, 32, true},
        {"131000 rows", 65500, 32, true},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const fs::path source = workspace.sources() / "strip.jpg";
            fixture::writeJpeg(source.string(), fixture::gradient(16, row.stripHeight), 80);
            velmora::ConversionOptions options;
            options.mode = velmora::SizingMode::FitWidth;
            options.width = row.width;
            const std::vector<velmora::BatchItem> items{{source, workspace.outputs() / "NEW_strip.jpg"}};

            const velmora::BatchOutcome outcome = velmora::convertBatch(
                items, options, {1, velmora::conversionMemoryBound(), velmora::conversionMemoryOfFile}, true);

            if (row.refused) {
                REQUIRE(outcome.failures.size() == 1);
                CHECK(outcome.failures[0].message == "JPEG error #41");
                CHECK(outcome.failures[0].detail == "Maximum supported image dimension is 65500 pixels");
                CHECK(workspace.written().empty());
                CHECK(velmora::conversionMemoryOfFile(source, options) == 0);
                // Refused before the canvas is sought: a megabyte, far too little for it, makes no difference.
                CHECK_THROWS_WITH(velmora::encodeConversion(source, options, {.memoryLimit = 1 << 20}), "JPEG error #41");
            } else {
                CHECK(outcome.failures.empty());
                CHECK(workspace.written() == Strings{"NEW_strip.jpg"});
            }
        }
    }
    // The encoder's own refusal, for a picture that reaches it.
    const std::vector<std::uint8_t> row(3 * 65501, 128);
    const velmora::RgbPicture wide{65501, 1, row.data(), row.size()};
    try {
        velmora::encodeJpeg(wide, 80, std::uint64_t(1) << 30);
        FAIL("encoded");
    } catch (const velmora::JpegError& error) {
        CHECK(error.messageCode() == 41);
        CHECK(std::string(error.what()) == "Maximum supported image dimension is 65500 pixels");
    }
}

// Kept going, a batch whose output folder disappears looks at the folder once, when a write fails,
// and then fails the files left for it with the same message, without converting them.
TEST_CASE("a vanished output folder stops the conversions for it")
{
    for (const int jobs : kJobs) {
        CAPTURE(jobs);
        const Workspace workspace;
        const fs::path elsewhere = workspace.folder() / "elsewhere";
        fs::create_directory(elsewhere);
        std::vector<velmora::BatchItem> items = workspace.makeItems({"ok", "ok", "ok", "ok", "ok", "ok"});
        items.back().destination = elsewhere / "NEW_5.jpg";
        std::atomic<int> estimated{0};
        velmora::BatchLimits limits{unsigned(jobs), velmora::conversionMemoryBound(), {}};
        limits.estimate = [&](const fs::path&, const velmora::ConversionOptions&) {
            ++estimated;
            return std::uint64_t(0);
        };
        velmora::BatchEvents events;
        events.written = [&](std::size_t written, std::size_t) {
            if (written == 1)
                fs::remove_all(workspace.outputs());
        };

        const velmora::BatchOutcome outcome = velmora::convertBatch(items, testOptions(), limits, false, events);

        CHECK(outcome.written == 2);   // the first, and the one in the other folder
        CHECK(fs::exists(elsewhere / "NEW_5.jpg"));
        REQUIRE(outcome.failures.size() == 4);
        for (std::size_t k = 0; k < 4; ++k) {
            CHECK(outcome.failures[k].index == k + 1);
            CHECK(outcome.failures[k].message
                  == "Cannot create file \"" + velmora::errors::utf8(items[k + 1].destination) + "\". "
                         + fixture::systemReason(ENOENT, 3 /* ERROR_PATH_NOT_FOUND */));
        }
        // Converted: the first, the one that found the folder gone and the one in the other folder;
        // with two jobs also those that were under way when the folder was found gone.
        if (jobs == 1)
            CHECK(estimated.load() == 3);
    }
}

#ifndef _WIN32
// The estimate opens every file before its conversion does: a FIFO must not block it there.
TEST_CASE("a FIFO between two photographs is refused without waiting")
{
    for (const bool keepGoing : {false, true}) {
        CAPTURE(keepGoing);
        const Workspace workspace;
        const std::vector<velmora::BatchItem> items = workspace.makeItems({"ok", "fifo", "ok"});
        const velmora::BatchLimits limits{2, velmora::conversionMemoryBound(), velmora::conversionMemoryOfFile};

        const velmora::BatchOutcome outcome = velmora::convertBatch(items, testOptions(), limits, !keepGoing);

        REQUIRE(outcome.failures.size() == 1);
        CHECK(outcome.failures[0].index == 1);
        CHECK(outcome.failures[0].message == "Cannot open file \"" + velmora::errors::utf8(items[1].source)
                                                 + "\". Not a regular file");
        CHECK(workspace.written() == (keepGoing ? Strings{"NEW_0.jpg", "NEW_2.jpg"} : Strings{"NEW_0.jpg"}));
    }
}
#endif
