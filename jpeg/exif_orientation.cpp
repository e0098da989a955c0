/*
 * Finds the orientation in an APP1 payload by checking the signature, reading the TIFF header and
 * walking the entries of its first directory. TiffReader holds the byte order found in the header,
 * so readByteOrder must succeed before other values are read. Each step that fails returns
 * kOrientationAsStored.
 */
#include "jpeg/exif_orientation.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

constexpr std::array<std::uint8_t, 6> kExifSignature{'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kEntryBytes = 12;

// The TIFF structure after the signature; every read is checked against its end.
class TiffReader {
public:
    explicit TiffReader(std::span<const std::uint8_t> tiff) : tiff_(tiff) {}

    bool readByteOrder()
    {
        if (tiff_.size() < 8)
            return false;
        if (tiff_[0] == 'I' && tiff_[1] == 'I')
            bigEndian_ = false;
        else if (tiff_[0] == 'M' && tiff_[1] == 'M')
            bigEndian_ = true;
        else
            return false;
        return read16(2) == 42;
    }

    // Subtracts instead of adding, so a huge offset cannot wrap around. With 20 bytes, offset 12
    // and length 12 fail, since only 8 remain.
    bool fits(std::uint64_t offset, std::uint64_t bytes) const { return offset <= tiff_.size() && bytes <= tiff_.size() - offset; }

    // Does no bounds check itself; callers establish the range first. The bytes 01 12 give 0x0112
    // in big-endian order and 0x1201 in little-endian.
    std::uint16_t read16(std::size_t at) const
    {
        return bigEndian_ ? std::uint16_t(tiff_[at] << 8 | tiff_[at + 1]) : std::uint16_t(tiff_[at + 1] << 8 | tiff_[at]);
    }

    std::uint32_t read32(std::size_t at) const
    {
        const std::uint32_t high = read16(bigEndian_ ? at : at + 2);
        const std::uint32_t low = read16(bigEndian_ ? at + 2 : at);
        return high << 16 | low;
    }

private:
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_ = false;
};

} // namespace

int exifOrientation(std::span<const std::uint8_t> app1Payload)
{
    if (app1Payload.size() < kExifSignature.size()
        || !std::equal(kExifSignature.begin(), kExifSignature.end(), app1Payload.begin()))
        return kOrientationAsStored;
    TiffReader tiff(app1Payload.subspan(kExifSignature.size()));
    if (!tiff.readByteOrder())
        return kOrientationAsStored;
    // Offsets count from the TIFF header, not from the start of the payload.
    const std::uint32_t directory = tiff.read32(4);
    if (!tiff.fits(directory, 2))
        return kOrientationAsStored;
    const std::uint16_t entries = tiff.read16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // The entries follow the two-byte count: with the directory at 8, they start at 10, 22,
        // 34.
        const std::uint64_t entry = directory + 2 + std::uint64_t(i) * kEntryBytes;
        if (!tiff.fits(entry, kEntryBytes))
            return kOrientationAsStored;
        if (tiff.read16(entry) != kOrientationTag)
            continue;
        if (tiff.read16(entry + 2) != kShortType || tiff.read32(entry + 4) != 1)
            return kOrientationAsStored;
        // A single SHORT sits in the first two bytes of the value field, in either byte order.
        const int value = tiff.read16(entry + 8);
        return value >= 1 && value <= 8 ? value : kOrientationAsStored;
    }
    return kOrientationAsStored;
}

} // namespace velmora
