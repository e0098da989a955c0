/*
 * Builds ICC profiles in memory with Little CMS, encodes sRGB pixels into a profile's space, and
 * puts profile bytes into JPEG, PNG and WebP streams or into a TIFF laid out here byte by byte.
 * Profiles pass between functions as plain byte vectors: the builders end in saved(), conversions
 * start with open(), and no Little CMS handle leaves this code. Single colours and whole pictures
 * share fromSrgb() and encodeWith(), so both round alike. The JPEG and PNG functions splice at
 * fixed offsets without parsing, so their input must start with the standard headers.
 */
#include "colour_fixture.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#ifdef VELMORA_FIXTURE_WEBPMUX
#include <webp/mux.h>
#endif

namespace fixture {

namespace {

// Lets unique_ptr own a cmsHPROFILE, which is a plain void pointer, so a profile is closed when a
// later step throws too.
struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

// A transform stays usable after its profiles are closed, so it is owned apart from them;
// fromSrgb() relies on this.
struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;

// Serialises in two passes: with a null buffer Little CMS reports only the size, then the second
// call fills a vector of that size. A null handle throws, so builders can pass on a creation
// result without testing it. The handle stays the caller's.
std::vector<std::uint8_t> saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size))
        throw std::runtime_error("cannot save a profile");
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// Takes over the curve and frees it, so a caller passes a newly built one and must not use it
// afterwards.
std::vector<std::uint8_t> rgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Profile profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    // The curve is read while the profile is created, and the profile keeps its own copy, so it
    // can go before the profile is saved.
    cmsFreeToneCurve(curve);
    return saved(profile.get());
}

Profile open(std::span<const std::uint8_t> bytes)
{
    Profile profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (!profile)
        throw std::runtime_error("cannot open a profile");
    return profile;
}

// Rounds to nearest: 0.5 gives 128.0 and so 128, while 1.0 gives 255.5, clamped to 255. The clamp
// comes before the cast because converting a double outside the byte's range is undefined.
std::uint8_t toByte(double value)
{
    return std::uint8_t(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
}

// The caller provides four writable bytes. PNG lengths and CRCs and the ICC size field are all
// stored this way: 300 becomes 00 00 01 2C.
void putBigEndian(std::uint8_t* at, std::uint32_t value)
{
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

// Lays out length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data: one data byte gives length 1, a CRC over 5 bytes and a chunk of 13.
std::vector<std::uint8_t> pngChunk(const char* type, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> chunk(8 + data.size());
    putBigEndian(chunk.data(), std::uint32_t(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // Computed before the chunk grows, so that size minus 4 spans exactly the type and data. The
    // inner call returns zlib's starting value.
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(chunk.size() - 4));
    chunk.resize(chunk.size() + 4);
    putBigEndian(chunk.data() + chunk.size() - 4, std::uint32_t(crc));
    return chunk;
}

// After the signature (8 bytes) and IHDR (25).
std::vector<std::uint8_t> afterIhdr(const std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& chunk)
{
    // IHDR is 4 bytes of length, 4 of type, 13 of data and 4 of CRC. Colour chunks must come
    // before the palette and the pixel data, and this is the first place that allows it.
    constexpr std::size_t kAfterIhdr = 8 + 25;
    std::vector<std::uint8_t> out = png;
    out.insert(out.begin() + std::ptrdiff_t(kAfterIhdr), chunk.begin(), chunk.end());
    return out;
}

// The CLUT of swappedCmykProfile: CMYK ink amounts (0 = none) to D50 Lab.
cmsInt32Number sampleSwappedCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const auto toLab = static_cast<cmsHTRANSFORM>(cargo);
    // Undoes the inversion: full ink, 65535, becomes 0 and no ink becomes 1, so the products below
    // are the plain rule's.
    double stored[4];
    for (int i = 0; i < 4; ++i)
        stored[i] = 1.0 - in[i] / 65535.0;
    // Red takes the magenta factor and green the cyan one, which is the exchange. Full cyan ink
    // alone makes stored {0, 1, 1, 1} and rgb {1, 0, 1}, magenta instead of cyan.
    const double rgb[3] = {stored[3] * stored[1], stored[3] * stored[0], stored[3] * stored[2]};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // A zero return would stop the sampling with the rest of the grid unfilled.
    return TRUE;
}

// The profiles and the transform are built on the first call and reused. With cmsFLAGS_NOCACHE the
// shared transform doesn't remember the last pixel between calls.
cmsCIELab labOf(const Colour& colour)
{
    static const Profile srgb(cmsCreate_sRGBProfile());
    static const Profile lab(cmsCreateLab4Profile(nullptr));
    static const Transform transform(
        cmsCreateTransform(srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    cmsCIELab result;
    cmsDoTransform(transform.get(), colour.data(), &result, 1);
    return result;
}

} // namespace

std::vector<std::uint8_t> displayP3Profile()
{
    // SMPTE EG 432-1's primaries with D65 and sRGB's curve, as Apple's Display P3.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // Type 4 reads the numbers as g, a, b, c, d: (a*x + b)^g from d upwards, c*x below. At x =
    // 0.04045 both pieces give about 0.0031, so the curve has no jump.
    return rgbProfile({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}},
                      cmsBuildParametricToneCurve(nullptr, 4, srgbCurve));
}

std::vector<std::uint8_t> adobeRgbProfile()
{
    // Adobe RGB (1998): its primaries, D65, gamma 563/256.
    return rgbProfile({{0.640, 0.330, 1.0}, {0.210, 0.710, 1.0}, {0.150, 0.060, 1.0}},
                      cmsBuildGamma(nullptr, 563.0 / 256.0));
}

std::vector<std::uint8_t> srgbProfile()
{
    const Profile profile(cmsCreate_sRGBProfile());
    return saved(profile.get());
}

// Fills in an empty profile by hand. It has a table from CMYK to Lab only, so it can serve as the
// source of a conversion but has no table for converting into it.
std::vector<std::uint8_t> swappedCmykProfile()
{
    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile lab(cmsCreateLab4Profile(nullptr));
    const Transform toLab(
        cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    const Profile profile(cmsCreateProfilePlaceholder(nullptr));
    // Set before the tags are written, because Little CMS chooses the table's stored form by
    // version. The sampler's Lab encoding is the version 4 one too.
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsPipeline* toPcs = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine points on each of four axes make 6561 nodes of three values. The null table leaves them
    // to be filled by the sampler.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    // The sampler runs for every node during this call, so toLab is not needed by the finished
    // grid.
    cmsStageSampleCLut16bit(clut, sampleSwappedCmyk, toLab.get(), 0);
    // An AToB table is curves, a grid, curves: the curves here leave the numbers as they are.
    cmsPipelineInsertStage(toPcs, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // Inserting a stage hands it to the pipeline, so freeing the pipeline below frees all three.
    cmsPipelineInsertStage(toPcs, cmsAT_END, clut);
    cmsPipelineInsertStage(toPcs, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, toPcs);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Writing the tag stored a copy, so the pipeline is still ours to free.
    cmsPipelineFree(toPcs);
    return saved(profile.get());
}

namespace {

// The output is three doubles, so the profile must be an RGB one. Rounding is left to toByte(),
// which also clamps colours outside the profile's gamut.
Transform fromSrgb(std::span<const std::uint8_t> profileBytes)
{
    const Profile from(cmsCreate_sRGBProfile());
    const Profile to = open(profileBytes);
    return Transform(
        cmsCreateTransform(from.get(), TYPE_RGB_8, to.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
}

// Reads three bytes only, so the pointer may be to an RGBA pixel, whose alpha is ignored.
Colour encodeWith(void* transform, const std::uint8_t* srgb)
{
    double out[3];
    cmsDoTransform(transform, srgb, out, 1);
    return {toByte(out[0]), toByte(out[1]), toByte(out[2])};
}

} // namespace

// The temporary transform lives until the full expression ends, so the raw pointer holds for the
// call. It is rebuilt each time; encodePicture() builds one for all its pixels.
Colour encodeColour(const Colour& srgb, std::span<const std::uint8_t> profileBytes)
{
    return encodeWith(fromSrgb(profileBytes).get(), srgb.data());
}

Image opaqueImage(const RgbaPicture& picture)
{
    Image image{picture.width, picture.height, 3, {}};
    image.samples.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            std::memcpy(image.at(x, y), picture.at(x, y), 3);
    return image;
}

RgbaPicture patches(std::span<const Colour> colours, int columns, int patchSide)
{
    // Rounds up: 5 colours in 2 columns give (5 + 1) / 2 = 3 rows. Columns must be above zero.
    const int rows = int((colours.size() + std::size_t(columns) - 1) / std::size_t(columns));
    RgbaPicture picture{columns * patchSide, rows * patchSide, {}};
    // Sets alpha to opaque for good, since the loops write three bytes a pixel. Cells left over in
    // the last row stay white.
    picture.pixels.assign(std::size_t(picture.width) * std::size_t(picture.height) * 4, 255);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int left = int(i % std::size_t(columns)) * patchSide;
        const int top = int(i / std::size_t(columns)) * patchSide;
        for (int y = top; y < top + patchSide; ++y)
            for (int x = left; x < left + patchSide; ++x)
                std::memcpy(picture.at(x, y), colours[i].data(), 3);
    }
    return picture;
}

RgbaPicture encodePicture(const RgbaPicture& srgb, std::span<const std::uint8_t> profile)
{
    const Transform transform = fromSrgb(profile);
    // Starts from a copy so that alpha carries over unchanged.
    RgbaPicture encoded = srgb;
    for (int y = 0; y < srgb.height; ++y)
        for (int x = 0; x < srgb.width; ++x) {
            const Colour colour = encodeWith(transform.get(), srgb.at(x, y));
            std::memcpy(encoded.at(x, y), colour.data(), 3);
        }
    return encoded;
}

// Damage is applied to the lists of numbers and order, not to the profile bytes, so every chunk
// written holds genuine data. chunkBytes must be above zero or the cutting loop would not advance.
// An empty profile without damage gives the input back.
std::vector<std::uint8_t> withJpegProfile(const std::vector<std::uint8_t>& jpeg, std::span<const std::uint8_t> profile,
                                          std::size_t chunkBytes, ChunkDamage damage)
{
    std::vector<std::vector<std::uint8_t>> chunks;
    for (std::size_t at = 0; at < profile.size(); at += chunkBytes)
        chunks.emplace_back(profile.begin() + std::ptrdiff_t(at),
                            profile.begin() + std::ptrdiff_t(std::min(profile.size(), at + chunkBytes)));
    std::vector<int> numbers(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i)
        numbers[i] = int(i) + 1;
    int count = int(chunks.size());
    std::vector<std::size_t> order(chunks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // OutOfOrder and Missing touch the second chunk, so they need a profile longer than
    // chunkBytes; the other damages need at least one chunk.
    switch (damage) {
    case ChunkDamage::None:
        break;
    case ChunkDamage::OutOfOrder:
        std::swap(order[0], order[1]);
        break;
    case ChunkDamage::Missing:
        // The count is already taken, so three chunks are written as 1 of 3 and 3 of 3.
        order.erase(order.begin() + 1);
        break;
    case ChunkDamage::CountChanges:
        // Three chunks come out as 1 of 3, 2 of 3 and 4 of 4.
        count += 1;
        numbers.back() = count;
        break;
    case ChunkDamage::Repeated:
        // Three chunks come out as 1, 1, 2, 3, each still claiming 3.
        order.insert(order.begin() + 1, 0);
        break;
    }
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::vector<std::uint8_t>& chunk = chunks[order[i]];
        // Counts its own 2 bytes, the 12 of the signature and the 2 of number and count, but not
        // the marker. The default chunkBytes brings it to 65535, the most the field holds.
        const std::size_t length = 2 + 14 + chunk.size();
        out.insert(out.end(), {0xFF, 0xE2, std::uint8_t(length >> 8), std::uint8_t(length)});
        static const char kSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
        out.insert(out.end(), kSignature, kSignature + 12);
        // CountChanges: the last chunk alone claims one chunk more.
        const bool last = order[i] + 1 == chunks.size();
        // Number and count have one byte each, so chunkBytes must keep the profile within 255
        // chunks.
        out.push_back(std::uint8_t(numbers[order[i]]));
        out.push_back(std::uint8_t(damage == ChunkDamage::CountChanges && !last ? count - 1 : count));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<std::uint8_t> withPngProfile(const std::vector<std::uint8_t>& png, std::span<const std::uint8_t> profile)
{
    // Goes in as the buffer's capacity and comes back as the size used, hence the resize after
    // compressing.
    uLongf packed = compressBound(uLong(profile.size()));
    std::vector<std::uint8_t> compressed(packed);
    if (compress(compressed.data(), &packed, profile.data(), uLong(profile.size())) != Z_OK)
        throw std::runtime_error("zlib failed");
    compressed.resize(packed);
    // The profile name "ICC", its terminating zero, and compression method 0, deflate; the zlib
    // stream follows.
    std::vector<std::uint8_t> data{'I', 'C', 'C', 0, 0};
    data.insert(data.end(), compressed.begin(), compressed.end());
    return afterIhdr(png, pngChunk("iCCP", data));
}

std::vector<std::uint8_t> withPngSrgbChunk(const std::vector<std::uint8_t>& png)
{
    // The one data byte is the rendering intent, 0 for perceptual.
    return afterIhdr(png, pngChunk("sRGB", {0}));
}

std::vector<std::uint8_t> withWebPProfile(const std::vector<std::uint8_t>& webp, std::span<const std::uint8_t> profile)
{
    std::vector<std::uint8_t> out;
#ifdef VELMORA_FIXTURE_WEBPMUX
    const WebPData image{webp.data(), webp.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    const WebPData chunk{profile.data(), profile.size()};
    WebPMuxSetChunk(mux, "ICCP", &chunk, 1);
    WebPData assembled{};
    WebPMuxAssemble(mux, &assembled);
    // The assembled bytes are a buffer of libwebpmux's, so they are copied before it is cleared.
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
#else
    (void)webp, (void)profile;
#endif
    return out;
}

std::vector<std::uint8_t> heicFileWithProfile(const RgbaPicture& picture, std::span<const std::uint8_t> profile)
{
    return heicFile(picture, 1, 0, 0, profile);
}

std::vector<std::uint8_t> tiffFileWithProfile(const RgbaPicture& picture, std::span<const std::uint8_t> profile)
{
    // Little-endian mark, the number 42, and four bytes for the directory's offset, filled in once
    // it is known.
    std::vector<std::uint8_t> out{'I', 'I', 42, 0, 0, 0, 0, 0};
    const auto put16 = [&](std::uint32_t value) { out.insert(out.end(), {std::uint8_t(value), std::uint8_t(value >> 8)}); };
    const auto put32 = [&](std::uint32_t value) {
        out.insert(out.end(), {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)});
    };
    const auto at32 = [&](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    };
    // The pixels, the bits per sample, the profile, then the directory.
    const auto pixelsAt = std::uint32_t(out.size());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            out.insert(out.end(), picture.at(x, y), picture.at(x, y) + 3);
    const auto bitsAt = std::uint32_t(out.size());
    // Three shorts don't fit an entry's four-byte value field, so they stand here and the entry
    // holds their offset.
    put16(8), put16(8), put16(8);
    const auto profileAt = std::uint32_t(out.size());
    out.insert(out.end(), profile.begin(), profile.end());
    // A directory must begin at an even offset. The padding is not counted in the profile's entry.
    if (out.size() % 2)
        out.push_back(0);
    at32(4, std::uint32_t(out.size()));
    const std::uint32_t pixelBytes = std::uint32_t(picture.width) * std::uint32_t(picture.height) * 3;
    constexpr std::uint16_t kShort = 3, kLong = 4, kUndefined = 7;
    // Entries must ascend by tag. Rows per strip equals the height, so one strip holds all the
    // pixels.
    const struct {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    } entries[] = {{256, kLong, 1, std::uint32_t(picture.width)}, {257, kLong, 1, std::uint32_t(picture.height)},
                   {258, kShort, 3, bitsAt}, {259, kShort, 1, 1}, {262, kShort, 1, 2}, {273, kLong, 1, pixelsAt},
                   {277, kShort, 1, 3}, {278, kLong, 1, std::uint32_t(picture.height)}, {279, kLong, 1, pixelBytes},
                   {284, kShort, 1, 1}, {34675, kUndefined, std::uint32_t(profile.size()), profileAt}};
    put16(std::uint32_t(std::size(entries)));
    for (const auto& entry : entries) {
        put16(entry.tag), put16(entry.type), put32(entry.count);
        // A lone short sits in the first two bytes of the value field.
        if (entry.type == kShort && entry.count == 1)
            put16(entry.value), put16(0);
        else
            put32(entry.value);
    }
    // No further directory follows.
    put32(0);
    return out;
}

std::vector<std::uint8_t> truncatedProfile(std::vector<std::uint8_t> profile)
{
    // 132 is the 128-byte ICC header and the 4-byte tag count: 500 bytes become 250, but 200
    // become 132. The header still declares the old size.
    profile.resize(std::max<std::size_t>(profile.size() / 2, 132));
    return profile;
}

std::vector<std::uint8_t> withDeclaredSize(std::vector<std::uint8_t> profile, std::uint32_t size)
{
    // An ICC profile opens with its own size. Only that claim changes, not the vector's length,
    // which must be at least four.
    putBigEndian(profile.data(), size);
    return profile;
}

double deltaE2000(const Colour& a, const Colour& b)
{
    const cmsCIELab labA = labOf(a);
    const cmsCIELab labB = labOf(b);
    return cmsCIE2000DeltaE(&labA, &labB, 1, 1, 1);
}

} // namespace fixture
