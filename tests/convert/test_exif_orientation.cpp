// The EXIF orientation tag read from APP1 payloads: both byte orders, every value, and every
// way a payload can be missing, damaged or out of range, which all read as "as stored".

#include <doctest/doctest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "jpeg/exif_orientation.h"

using velmora::exifOrientation;

namespace {

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;   // a SHORT sits in the first two bytes of the value field
};

// "Exif\0\0", a TIFF header and IFD0 holding `entries`, in the byte order asked for.
std::vector<std::uint8_t> payload(bool bigEndian, const std::vector<Entry>& entries, std::uint32_t directory = 8)
{
    std::vector<std::uint8_t> bytes{'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](std::uint16_t v) {
        bigEndian ? bytes.insert(bytes.end(), {std::uint8_t(v >> 8), std::uint8_t(v)})
                  : bytes.insert(bytes.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    const auto put32 = [&](std::uint32_t v) {
        bigEndian ? (put16(std::uint16_t(v >> 16)), put16(std::uint16_t(v)))
                  : (put16(std::uint16_t(v)), put16(std::uint16_t(v >> 16)));
    };
    bytes.push_back(bigEndian ? 'M' : 'I');
    bytes.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(directory);
    put16(std::uint16_t(entries.size()));
    for (const Entry& entry : entries) {
        put16(entry.tag);
        put16(entry.type);
        put32(entry.count);
        if (entry.type == 3) {
            put16(std::uint16_t(entry.value));
            put16(0);
        } else {
            put32(entry.value);
        }
    }
    put32(0);   // no next IFD
    return bytes;
}

Entry orientation(std::uint32_t value) { return {0x0112, 3, 1, value}; }
const Entry kWidth{0x0100, 4, 1, 4000};
const Entry kMake{0x010F, 2, 6, 26};

} // namespace

TEST_CASE("every orientation value is read in both byte orders")
{
    for (bool bigEndian : {false, true})
        for (int value = 1; value <= 8; ++value) {
            CAPTURE(bigEndian);
            CAPTURE(value);
            CHECK(exifOrientation(payload(bigEndian, {kWidth, kMake, orientation(value)})) == value);
            CHECK(exifOrientation(payload(bigEndian, {orientation(value)})) == value);
        }
}

TEST_CASE("a missing, damaged or out-of-range tag reads as stored")
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases{
        {"empty", {}},
        {"no orientation entry", payload(false, {kWidth, kMake})},
        {"value 0", payload(false, {orientation(0)})},
        {"value 9", payload(true, {orientation(9)})},
        {"value 0xFFFF", payload(false, {orientation(0xFFFF)})},
        {"stored as LONG", payload(false, {{0x0112, 4, 1, 6}})},
        {"count of two", payload(true, {{0x0112, 3, 2, 6}})},
        {"directory beyond the end", payload(false, {orientation(6)}, 4000)},
        {"directory offset near 2^32", payload(true, {orientation(6)}, 0xFFFFFFF8u)},
    };
    auto badSignature = payload(false, {orientation(6)});
    badSignature[4] = 'x';
    cases.push_back({"XMP-like signature", badSignature});
    auto badOrder = payload(false, {orientation(6)});
    badOrder[7] = 'M';
    cases.push_back({"mixed byte order mark", badOrder});
    auto badMagic = payload(true, {orientation(6)});
    badMagic[9] = 43;
    cases.push_back({"not 42", badMagic});
    auto lateTag = payload(false, {kWidth, kMake, orientation(6)});
    lateTag[14] = 0xFF;
    lateTag[15] = 0xFF;
    lateTag.resize(lateTag.size() - 4 - 12);   // the entry holding the tag is cut off
    cases.push_back({"entries run past the end", lateTag});

    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(exifOrientation(c.bytes) == 1);
    }
}

TEST_CASE("an entry count larger than the payload still finds a tag that is there")
{
    auto bytes = payload(false, {orientation(6)});
    bytes[14] = 0xFF;   // claims 255 entries; the tag is the first
    CHECK(exifOrientation(bytes) == 6);
}

TEST_CASE("a payload cut anywhere before the tag's value reads as stored")
{
    for (bool bigEndian : {false, true}) {
        const std::vector<std::uint8_t> whole = payload(bigEndian, {kWidth, orientation(8)});
        const std::size_t entryEnd = 6 + 8 + 2 + 12 + 12;   // signature, header, count, kWidth, the tag's entry
        for (std::size_t length = 0; length < whole.size(); ++length) {
            CAPTURE(length);
            const std::span<const std::uint8_t> cut(whole.data(), length);
            CHECK(exifOrientation(cut) == (length >= entryEnd ? 8 : 1));
        }
    }
}
