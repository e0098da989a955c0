// The size limit: the highest quality not above the chosen one whose stream fits, the chosen
// quality's very bytes when it fits, quality 10 when nothing does, and the batch's count of
// outputs left over the limit.

#include "convert/core/batch.h"
#include "convert/core/conversion.h"
#include "convert/core/quality_search.h"
#include "jpeg/jpeg_header.h"
#include "jpeg/memory_bound.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace velmora;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A gradient with deterministic noise: its stream shrinks steadily as the quality falls.
fixture::Image noisyPicture(int width, int height)
{
    // The seed is fixed, so every run and every call with the same size gives the same samples.
    // The unsigned state wraps at 32 bits by design.
    fixture::Image image = fixture::gradient(width, height);
    std::uint32_t state = 12345;
    for (std::uint8_t& sample : image.samples) {
        state = state * 1103515245u + 12345u;
        // The remainder gives 0 to 60, so the noise is -30 to +30. Clamping comes before the
        // narrowing cast: 250 + 20 is held at 255, where the cast alone would wrap it to 14.
        sample = std::uint8_t(std::clamp(int(sample) + int((state >> 16) % 61) - 30, 0, 255));
    }
    return image;
}

EncodedJpeg fakeStream(int quality, std::uint64_t size)
{
    // Only the quality and the size are filled in, as the search test checks nothing else. There
    // are no bytes behind the size, so bytesOf must not be called on such a stream.
    EncodedJpeg encoded;
    encoded.quality = quality;
    encoded.size = std::size_t(size);
    return encoded;
}

Bytes bytesOf(const EncodedJpeg& encoded)
{
    // Copies the stream into a vector so that == compares length and contents, not pointers.
    return Bytes(encoded.bytes.get(), encoded.bytes.get() + encoded.size);
}

ConversionOptions limitOptions(int quality, int maxKb)
{
    // A maxKb of 0 means no limit, which is how the tests get their reference streams. Tests that
    // size by percentage replace the mode set here.
    ConversionOptions options;
    options.mode = SizingMode::FitWidth;
    options.width = 300;
    options.quality = quality;
    options.maxKb = maxKb;
    return options;
}

} // namespace

// Against every quality tried in turn, on size curves shaped as photographs, as flat pictures and
// as steps: the same answer, and on a photograph's curve at most four encodes after the first.
TEST_CASE("the search finds what trying every quality finds")
{
    // The size function stands in for an encoder, giving the bytes at a quality; mostEncodes
    // counts every call, the first one at the chosen quality included.
    struct Curve {
        const char* name;
        std::function<std::uint64_t(int)> size;
        int mostEncodes;
    };
    // Falls as the quality rises: 500 at 10, 100 at 50, 50 at 75. At 100 it would reach 0, and 0
    // to a negative power is infinite, so it is held at 1.
    const auto scale = [](int q) { return std::max(1.0, q < 50 ? 5000.0 / q : 200.0 - 2 * q); };
    // No curve ever falls as the quality rises, so the qualities that fit form one run from 10
    // upwards. On the steps, 50 to 59 all give 5500 bytes, and the search must return the top of
    // such a tie within the chosen quality.
    const Curve curves[] = {
        {"photograph", [&](int q) { return std::uint64_t(700 + 400000 * std::pow(scale(q), -0.65)); }, 5},
        {"photograph, steeper", [&](int q) { return std::uint64_t(600 + 900000 * std::pow(scale(q), -0.9)); }, 5},
        {"flat picture", [](int q) { return std::uint64_t(700 + 3 * q); }, 12},
        {"steps", [](int q) { return std::uint64_t(1000 * (q / 10) + 500); }, 12},
    };
    for (const Curve& curve : curves) {
        CAPTURE(curve.name);
        for (const int chosen : {10, 11, 50, 75, 90, 100}) {
            // The limits run from 50 bytes below the size at quality 10, where nothing fits, to 50
            // above the size at the chosen one, where no search is needed. The step is about a
            // 97th of the span but at least 1: with 10 chosen the span is 0, and a step of 0 would
            // never end the loop.
            for (std::uint64_t limit = curve.size(10) - 50; limit <= curve.size(chosen) + 50;
                 limit += std::max<std::uint64_t>(1, (curve.size(chosen) - curve.size(10)) / 97)) {
                CAPTURE(chosen);
                CAPTURE(limit);
                // Stays 10 when no quality fits, the same fallback the search must give. Counting
                // down from the chosen quality makes the first fit the highest one.
                int expected = 10;
                for (int q = chosen; q >= 10; --q)
                    if (curve.size(q) <= limit) {
                        expected = q;
                        break;
                    }
                int encodes = 0;
                // The callback's second argument is ignored here; the fake size depends on the
                // quality alone.
                const EncodedJpeg found = encodeWithinLimit(chosen, limit, [&](int quality, std::uint64_t) {
                    ++encodes;
                    return fakeStream(quality, curve.size(quality));
                });
                CHECK(found.quality == expected);
                CHECK(found.size == curve.size(expected));
                CHECK(encodes <= curve.mostEncodes);
                // When the chosen quality already fits, its first stream is the answer and a
                // second encode would be wasted work.
                if (curve.size(chosen) <= limit)
                    CHECK(encodes == 1);
            }
        }
    }
}

TEST_CASE("a conversion with a size limit")
{
    const fixture::TemporaryFolder folder;
    const fs::path source = folder / "photo.jpg";
    fixture::writeJpeg(source.string(), noisyPicture(640, 480), 95);
    for (const bool smooth : {false, true}) {
        CAPTURE(smooth);
        ConversionOptions plain = limitOptions(90, 0);
        plain.smooth = smooth;
        // The reference for the subcases below: quality 90 with no limit, from the same source and
        // drawing mode as the limited conversions.
        const EncodedJpeg unlimited = encodeConversion(source, plain);
        const auto limited = [&](int maxKb) {
            ConversionOptions options = plain;
            options.maxKb = maxKb;
            return encodeConversion(source, options);
        };
        // The limit stays 0 here, so the stream has exactly the asked quality and can be compared
        // with what the search returned.
        const auto atQuality = [&](int quality) {
            ConversionOptions options = plain;
            options.quality = quality;
            return encodeConversion(source, options);
        };

        SUBCASE("fits at the chosen quality: the same bytes as without a limit")
        {
            // Rounds up to whole KB so that the limit is never below the stream: 20000 bytes give
            // 20 KB, which is 20480, while rounding down would give 19 KB and force a lower
            // quality.
            const int justEnough = int((unlimited.size + 1023) / 1024);
            for (const int maxKb : {justEnough, justEnough + 1, kMaxKbRange.high}) {
                const EncodedJpeg output = limited(maxKb);
                CHECK(output.quality == 90);
                CHECK(bytesOf(output) == bytesOf(unlimited));
                CHECK_FALSE(overSizeLimit(output, limitOptions(90, maxKb)));
            }
        }
        SUBCASE("needs a lower quality: the highest that fits")
        {
            // About six tenths of the unlimited size, rounded down to whole KB: 20000 bytes give
            // 12000, then 11 KB, a limit of 11264 bytes.
            const int maxKb = int(unlimited.size * 6 / 10 / 1024);
            const EncodedJpeg output = limited(maxKb);
            CHECK(output.size <= std::uint64_t(maxKb) * 1024);
            // Strictly between 90 and 10, so the result is neither the first try nor the fallback,
            // and the checks on the neighbouring quality below mean something.
            CHECK(output.quality < 90);
            CHECK(output.quality > 10);
            // Only the quality may give way to the limit; the picture keeps its sides.
            CHECK(output.width == unlimited.width);
            CHECK(output.height == unlimited.height);
            CHECK_FALSE(overSizeLimit(output, limitOptions(90, maxKb)));
            // Exactly the stream of that quality, and the next one up would not have fitted.
            CHECK(bytesOf(output) == bytesOf(atQuality(output.quality)));
            CHECK(atQuality(output.quality + 1).size > std::uint64_t(maxKb) * 1024);
        }
        SUBCASE("cannot fit: quality 10, over the limit")
        {
            // With a limit of 1 KB even the lowest quality is too large. The stream is still
            // returned instead of an error, and overSizeLimit is what tells the caller.
            const EncodedJpeg output = limited(1);
            CHECK(output.quality == 10);
            CHECK(output.size > 1024);
            CHECK(overSizeLimit(output, limitOptions(90, 1)));
            CHECK(bytesOf(output) == bytesOf(atQuality(10)));
        }
    }
}

TEST_CASE("the estimate holds a second stream while the limit is searched for")
{
    const fixture::TemporaryFolder folder;
    // Enlarged five times, so that the encoding's canvas and streams are the most it holds.
    const Bytes source = fixture::encodeJpeg(noisyPicture(180, 120), 95);
    fixture::writeFile((folder / "in.jpg").string(), source);
    const JpegHeader header = readJpegHeader(source);
    ConversionOptions options = limitOptions(90, 0);
    options.mode = SizingMode::Percentage;
    options.percent = 500;
    // Taken while maxKb is still 0, so the two estimates differ by the limit alone.
    const std::uint64_t plain = estimateConversionMemory(header, source.size(), options);
    options.maxKb = 20;
    const std::uint64_t need = estimateConversionMemory(header, source.size(), options);
    // The stream kept during the search counts at the limit's size, not at its worst case: 20 KB
    // adds exactly 20480 bytes.
    CHECK(need == plain + 20 * 1024);
    // The estimate itself is given as the memory limit, so a conversion that needed more than it
    // promises would fail here.
    CHECK_NOTHROW(convertImage(folder / "in.jpg", folder / "out.jpg", options, {.memoryLimit = need}));
    CHECK(fs::file_size(folder / "out.jpg") <= 20 * 1024);
}

TEST_CASE("the batch writes each output at its own quality and counts those over the limit")
{
    const fixture::TemporaryFolder folder;
    fs::create_directory(folder / "out");
    // A plain colour fits anywhere; the noisy picture needs a lower quality; the large one fits at none.
    fixture::writeJpeg((folder / "plain.jpg").string(), fixture::solid(300, 200, 90, 120, 150), 95);
    fixture::writeJpeg((folder / "noisy.jpg").string(), noisyPicture(300, 200), 95);
    fixture::writeJpeg((folder / "large.jpg").string(), noisyPicture(1200, 900), 95);
    ConversionOptions unlimited = limitOptions(85, 0);
    unlimited.mode = SizingMode::Percentage;
    unlimited.percent = 100;
    // Seven tenths of the noisy picture's unlimited size, so that picture cannot keep quality 85.
    const int maxKb = int(encodeConversion(folder / "noisy.jpg", unlimited).size * 7 / 10 / 1024);
    ConversionOptions lowest = unlimited;
    lowest.quality = 10;
    // If the large picture did fit at quality 10, the count of one over the limit below would be
    // wrong, so the test stops here instead.
    REQUIRE(encodeConversion(folder / "large.jpg", lowest).size > std::uint64_t(maxKb) * 1024);
    ConversionOptions options = unlimited;
    options.maxKb = maxKb;
    std::vector<BatchItem> items;
    // The picture that cannot fit stands between the two that can, so going over the limit must
    // not keep the batch from the item after it.
    for (const char* name : {"plain", "large", "noisy"})
        items.push_back({folder / (std::string(name) + ".jpg"), folder / "out" / ("NEW_" + std::string(name) + ".jpg")});

    for (const unsigned jobs : {1u, 2u}) {
        CAPTURE(jobs);
        // Both rounds use the same destinations, so the second one finds the first one's outputs
        // already there.
        const BatchOutcome outcome = convertBatch(items, options, {jobs, conversionMemoryBound(), {}}, true);
        // An output over the limit is still written: it counts among the three and in overLimit,
        // but not as a failure.
        CHECK(outcome.written == 3);
        CHECK(outcome.failures.empty());
        CHECK(outcome.overLimit == 1);
        for (const BatchItem& item : items) {
            CAPTURE(item.source.filename().string());
            // Each source converted on its own is the reference, so neither the other items nor
            // the number of jobs may change an output's bytes.
            const EncodedJpeg expected = encodeConversion(item.source, options);
            CHECK(fixture::readFile(item.destination.string()) == bytesOf(expected));
        }
        // The same size as without a limit shows that the plain picture was not lowered along with
        // the others.
        CHECK(fs::file_size(folder / "out" / "NEW_plain.jpg") == encodeConversion(folder / "plain.jpg", unlimited).size);
        CHECK(fs::file_size(folder / "out" / "NEW_noisy.jpg") <= std::uint64_t(maxKb) * 1024);
        CHECK(fs::file_size(folder / "out" / "NEW_large.jpg") > std::uint64_t(maxKb) * 1024);
    }
}
