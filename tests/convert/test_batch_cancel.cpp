// Cancelling a batch while a long conversion is in flight, exact or smooth: the conversion stops part-way, nothing
// of it reaches the disk (no output, no temporary file), and the output written before it stays.

#include "convert/core/batch.h"
#include "jpeg/memory_bound.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

} // namespace

TEST_CASE("cancel stops the conversion in flight and keeps what was written")
{
    const fixture::TemporaryFolder work;
    const fs::path out = work / "out";
    fs::create_directory(out);
    fixture::writeJpeg((work / "small.jpg").string(), fixture::gradient(64, 48));
    // Large enough that its decode is still going when the cancel comes.
    fixture::writeFile((work / "large.jpg").string(),
                       fixture::encodeJpeg(fixture::gradient(4500, 4500), 90, fixture::ScanLayout::Progressive));
    std::vector<velmora::BatchItem> items{{work / "small.jpg", out / "NEW_small.jpg"},
                                          {work / "large.jpg", out / "NEW_large.jpg"},
                                          {work / "small.jpg", out / "NEW_after.jpg"}};

    struct Run {
        unsigned jobs;
        bool smooth;
    };
    for (const Run run : {Run{1, false}, Run{2, false}, Run{1, true}}) {
        const unsigned jobs = run.jobs;
        CAPTURE(jobs);
        CAPTURE(run.smooth);
        fs::remove_all(out);
        fs::create_directory(out);
        std::atomic<bool> largeStarting{false};
        velmora::BatchLimits limits{jobs, velmora::conversionMemoryBound(), {}};
        limits.estimate = [&](const fs::path& source, const velmora::ConversionOptions&) {
            if (source.filename() == "large.jpg")
                largeStarting = true;
            return std::uint64_t(1);
        };
        velmora::ConversionOptions options;
        options.rotation = 90;
        options.smooth = run.smooth;
        // The cancel waits for the small file's output, which two workers may still be writing.
        std::atomic<bool> smallWritten{false};
        velmora::BatchEvents events;
        events.written = [&](std::size_t, std::size_t) { smallWritten = true; };
        velmora::BatchConversion batch(items, options, limits, true, events);
        batch.start();
        while (!largeStarting || !smallWritten)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        batch.cancel();
        const velmora::BatchOutcome outcome = batch.wait();

        CHECK(outcome.cancelled);
        CHECK(outcome.failures.empty());
        CHECK(outcome.written == 1);
        CHECK(fixture::namesIn(out) == std::vector<std::string>{"NEW_small.jpg"});
    }
}
