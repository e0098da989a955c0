// The output stream itself: a baseline JFIF 1.01 JPEG with the scaled standard tables and nothing else.

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "convert/core/conversion.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

using namespace velmora;
using conversion_test::Segment;

namespace {

using Table = std::array<int, 64>;

// ITU T.81 Annex K, tables K.1 and K.2, in natural (row by row) order.
constexpr Table kLuminance{16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
                           14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
                           18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// In the same row by row order as kLuminance; the tests match it against DQT table 1 and
// kLuminance against table 0.
constexpr Table kChrominance{17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                             24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in natural order of each zigzag entry, the order DQT stores them in.
constexpr std::array<int, 64> kZigzag{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Scaled by 5000 / Q per cent below 50 and 200 - 2Q per cent from 50 on, rounded, kept in 1..255.
Table scaled(const Table& base, int quality)
{
    // Both formulas meet at Q 50 with 100 per cent, which leaves the base table unchanged. Q 25
    // gives 5000 / 25 = 200, and Q 100 gives 0. Quality must be at least 1, because 0 would divide
    // by zero.
    const int percent = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    Table table{};
    // Adding 50 before the integer division rounds to nearest. At Q 100 each entry comes to 50 /
    // 100 = 0 and is raised to 1, since a quantiser step of 0 is not valid. At Q 10 a base of 61
    // gives 305, cut to 255 so that it fits the one byte an entry has here.
    for (int i = 0; i < 64; ++i)
        table[i] = std::clamp((base[i] * percent + 50) / 100, 1, 255);
    return table;
}

// The DQT table with this index, in natural order.
Table quantisationTable(const std::vector<Segment>& segments, int index)
{
    for (const Segment& segment : segments) {
        if (segment.marker != 0xDB)
            continue;
        // One DQT segment may hold several tables back to back, so both layouts are accepted. A
        // table is one byte of precision and index plus 64 one-byte entries, hence the stride of
        // 65; the bound keeps a partial table at the end from being read.
        for (std::size_t at = 0; at + 65 <= segment.payload.size(); at += 65) {
            // The low four bits hold the table's index, the high four its precision.
            if ((segment.payload[at] & 0x0F) != index)
                continue;
            Table table{};
            // Undoes the zigzag: the third stored entry, i = 2, goes to position 8, the start of
            // the second row.
            for (int i = 0; i < 64; ++i)
                table[kZigzag[i]] = segment.payload[at + 1 + i];
            return table;
        }
    }
    // An all-zero table marks "not found". scaled() never returns an entry below 1, so a missing
    // table fails the comparison.
    return {};
}

// The Huffman tables' code-length counts, by table class and index.
std::vector<int> huffmanCounts(const std::vector<Segment>& segments, int classAndIndex)
{
    for (const Segment& segment : segments) {
        if (segment.marker != 0xC4)
            continue;
        std::size_t at = 0;
        // A segment may pack several tables of different lengths: one byte of class and index, 16
        // counts, then the symbols. The 17 bytes must be there before they are read.
        while (at + 17 <= segment.payload.size()) {
            std::vector<int> counts(segment.payload.begin() + std::ptrdiff_t(at + 1),
                                    segment.payload.begin() + std::ptrdiff_t(at + 17));
            // The high four bits are the class, 0 for DC and 1 for AC, and the low four the index:
            // 0x10 is AC table 0.
            if (segment.payload[at] == classAndIndex)
                return counts;
            // The counts add up to the number of symbol bytes that follow, which gives the
            // distance to the next table. The DC table expected for 0x00 has 12 symbols, so it
            // takes 17 + 12 = 29 bytes.
            int symbols = 0;
            for (const int count : counts)
                symbols += count;
            at += 17 + std::size_t(symbols);
        }
    }
    // Empty, so it never equals an expected list of 16 counts.
    return {};
}

// Markers found after the first SOS, other than stuffed bytes: a sequential, unrestarted
// stream has only its EOI there.
std::vector<int> markersAfterScan(const std::vector<std::uint8_t>& jpeg, std::size_t scanStart)
{
    std::vector<int> markers;
    // Goes byte by byte, so in FF FF D9 the first pair is passed over as fill and the second still
    // reports D9. scanStart must be past the SOS header, whose bytes are not entropy-coded data.
    for (std::size_t i = scanStart; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && jpeg[i + 1] != 0xFF)
            markers.push_back(jpeg[i + 1]);
    return markers;
}

// A source carrying the extras a camera writes: EXIF (with an orientation), a comment.
std::vector<std::uint8_t> withCameraExtras(std::vector<std::uint8_t> jpeg)
{
    // The length field counts its own two bytes: 0x10 is 2 + 14 of payload, and the comment's 7
    // below is 2 + 5.
    const std::vector<std::uint8_t> exif{0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    const std::vector<std::uint8_t> comment{0xFF, 0xFE, 0x00, 0x07, 'h', 'e', 'l', 'l', 'o'};
    // Both go in at offset 2, just behind SOI, so the one inserted last comes first: EXIF, then
    // the comment, then the original segments.
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// Goes through real files because convertImage takes paths. Width and height keep the defaults of
// ConversionOptions, which the frame check in the first test relies on.
std::vector<std::uint8_t> convertBytes(const std::vector<std::uint8_t>& source, int quality)
{
    const fixture::TemporaryFolder folder;
    fixture::writeFile((folder / "in.jpg").string(), source);
    ConversionOptions options;
    options.mode = SizingMode::FixedSize;
    options.quality = quality;
    convertImage(folder / "in.jpg", folder / "out.jpg", options);
    return fixture::readFile((folder / "out.jpg").string());
}

} // namespace

TEST_CASE("writes baseline JFIF with nothing else")
{
    struct Row {
        const char* name;
        const char* kind;
    };
    const Row rows[] = {
        {"colour photograph", "colour"},
        {"with EXIF and a comment", "camera"},
        {"CMYK with an Adobe marker", "cmyk"},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const std::string kind = row.kind;
            std::vector<std::uint8_t> source = fixture::encodeJpeg(fixture::gradient(640, 480));
            if (kind == "camera")
                source = withCameraExtras(source);
            // Four components go in, yet the same three-component frame is expected below.
            if (kind == "cmyk")
                source = fixture::encodeJpeg(fixture::Image{640, 480, 4, std::vector<std::uint8_t>(640 * 480 * 4, 200)});

            const std::vector<std::uint8_t> jpeg = convertBytes(source, 90);
            CHECK(jpeg[0] == 0xFF);
            CHECK(jpeg[1] == 0xD8);
            CHECK(jpeg[jpeg.size() - 2] == 0xFF);
            CHECK(jpeg[jpeg.size() - 1] == 0xD9);

            const std::vector<Segment> segments = conversion_test::headerSegments(jpeg);
            REQUIRE(!segments.empty());
            const std::vector<std::uint8_t> jfif{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
            CHECK(segments.front().marker == 0xE0);
            CHECK(segments.front().payload == jfif);
            // Starts at 1 because the JFIF segment was checked above. A second APP0, an EXIF,
            // Adobe or comment segment, or a restart interval would fail here.
            for (std::size_t i = 1; i < segments.size(); ++i) {
                const int marker = segments[i].marker;
                CAPTURE(marker);
                // The inner parentheses are needed: doctest cannot take apart an expression with
                // || in it.
                CHECK((marker == 0xDB || marker == 0xC4 || marker == 0xC0 || marker == 0xDA));
            }

            const auto frame = conversion_test::findSegment(jpeg, 0xC0);
            REQUIRE(frame);
            // 8 bits a sample, height 0 * 256 + 240, width 1 * 256 + 64 = 320, three components.
            // Sampling 0x22 for the first and 0x11 for the others is 4:2:0; the first uses
            // quantisation table 0, the others table 1.
            const std::vector<std::uint8_t> expectedFrame{8, 0, 240, 1, 64, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
            CHECK(frame->payload == expectedFrame);

            // The standard Huffman tables (Annex K.3), not optimised ones.
            const std::vector<Segment>& all = segments;
            CHECK(huffmanCounts(all, 0x00) == std::vector<int>{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
            CHECK(huffmanCounts(all, 0x01) == std::vector<int>{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0});
            CHECK(huffmanCounts(all, 0x10) == std::vector<int>{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D});
            CHECK(huffmanCounts(all, 0x11) == std::vector<int>{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77});

            const Segment& scan = segments.back();
            REQUIRE(scan.marker == 0xDA);
            CHECK(int(scan.payload[0]) == 3);
            // Skips the marker and the length field, two bytes each, and the payload to reach the
            // coded data. A restart marker or a second scan would add to the list.
            CHECK(markersAfterScan(jpeg, scan.offset + 2 + scan.payload.size() + 2) == std::vector<int>{0xD9});
        }
    }
}

TEST_CASE("scales the standard tables by quality")
{
    struct Row {
        const char* name;
        int quality;
    };
    const Row rows[] = {
        {"Q 90, 20 %", 90},
        {"Q 50, as in Annex K", 50},
        {"Q 25, 200 %", 25},
        {"Q 10, 500 %, limited to 255", 10},
        {"Q 100, all ones", 100},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            // The source is encoded the same way for each row, so differing tables can come only
            // from the quality option.
            const std::vector<std::uint8_t> jpeg =
                convertBytes(fixture::encodeJpeg(fixture::gradient(320, 240)), row.quality);
            const std::vector<Segment> segments = conversion_test::headerSegments(jpeg);
            CHECK(quantisationTable(segments, 0) == scaled(kLuminance, row.quality));
            CHECK(quantisationTable(segments, 1) == scaled(kChrominance, row.quality));
            // A literal check that does not depend on scaled(): 16 at 20 per cent is (320 + 50) /
            // 100 = 3.
            if (row.quality == 90)
                CHECK(quantisationTable(segments, 0)[0] == 3);
        }
    }
}
