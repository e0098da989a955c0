/*
 * Builds Little CMS transforms from an embedded ICC profile and applies them to pixels. toSrgb
 * checks the bytes, opens the profile and hands one transform to a ColourConversion, which owns
 * it; it returns null where the rows can stay as they are. colourConversionOf and
 * jpegColourConversion choose RGB or CMYK samples for it. ConvertedRows then applies the
 * conversion to rows on their way to a sink, and convertRegion to pixels already on a canvas.
 * srgbColourIn runs the other way for one colour, and makeRgbProfile writes a profile instead of
 * reading one.
 */
#include "picture/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "picture/jpeg_picture.h"

namespace velmora {

namespace {

// An ICC header is 128 bytes; its first four give the profile's size.
constexpr std::size_t kHeaderBytes = 128;

// Closes the handle on each way out, so the early returns below need no clean-up of their own.
struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;

// Big-endian, as ICC numbers are: bytes 00 00 0C 48 give 12 x 256 + 72 = 3144. Reads four bytes
// unchecked, so callers test the length first.
std::uint32_t declaredSize(std::span<const std::uint8_t> profile)
{
    return std::uint32_t(profile[0]) << 24 | std::uint32_t(profile[1]) << 16 | std::uint32_t(profile[2]) << 8
        | profile[3];
}

// These classes tie a device's numbers to the connection space. Device links, abstract and
// named-colour profiles do not, and are turned away.
bool convertsColours(cmsProfileClassSignature deviceClass)
{
    return deviceClass == cmsSigInputClass || deviceClass == cmsSigDisplayClass || deviceClass == cmsSigOutputClass
        || deviceClass == cmsSigColorSpaceClass;
}

// Greys, each primary's ramp and a coarse cube: enough to tell sRGB from any other space.
std::vector<std::uint8_t> probeColours()
{
    std::vector<std::uint8_t> colours;
    for (int level = 0; level < 256; ++level) {
        const auto v = std::uint8_t(level);
        colours.insert(colours.end(), {v, v, v, v, 0, 0, 0, v, 0, 0, 0, v});
    }
    // Steps of 51 land on both 0 and 255 (5 x 51). The cube adds 6 x 6 x 6 = 216 colours to the 4
    // x 256 of the ramps: 1240 pixels.
    constexpr int kSteps = 6;
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b)
                colours.insert(colours.end(), {std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
    return colours;
}

// Whether a colorimetric conversion (8-bit RGB to sRGB) leaves each colour as it is, within a
// step: sRGB profiles differ from one another in their curves' tables and the rounding of their
// colorants, not in what they mean.
bool keepsColours(void* colorimetric)
{
    const std::vector<std::uint8_t> colours = probeColours();
    std::vector<std::uint8_t> converted(colours.size());
    cmsDoTransform(colorimetric, colours.data(), converted.data(), cmsUInt32Number(colours.size() / 3));
    // Compared channel by channel: 128 may become 129, but a single channel going to 130 makes the
    // profile count as a different space.
    return std::equal(colours.begin(), colours.end(), converted.begin(),
                      [](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= 1; });
}

} // namespace

std::unique_ptr<ColourConversion> ColourConversion::toSrgb(std::span<const std::uint8_t> bytes, ProfileSamples samples)
{
    // The length test stands first because declaredSize reads the first bytes. Bytes after the
    // declared size are allowed and left out: 3144 declared in a block of 3200 opens the first
    // 3144.
    if (bytes.size() < kHeaderBytes || declaredSize(bytes) < kHeaderBytes || declaredSize(bytes) > bytes.size())
        return nullptr;
    const Profile profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(declaredSize(bytes))));
    if (!profile || !convertsColours(cmsGetDeviceClass(profile.get())))
        return nullptr;
    // A profile for other samples would make the transform read the wrong number of channels for
    // each pixel. A grey profile matches neither kind and gives null.
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    if (space != (samples == ProfileSamples::Rgb ? cmsSigRgbData : cmsSigCmykData))
        return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    const cmsUInt32Number intent = cmsIsCLUT(profile.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
        ? INTENT_PERCEPTUAL
        : INTENT_RELATIVE_COLORIMETRIC;
    // The reversed CMYK format reads 255 as no ink, which is how the inverted samples arrive.
    const cmsUInt32Number input = samples == ProfileSamples::Rgb ? TYPE_RGB_8 : TYPE_CMYK_8_REV;
    // The transform stands on its own once made, so both profiles may close on return. NOCACHE
    // leaves out Little CMS's one-pixel cache, as is advised for a transform shared between
    // threads.
    Transform transform(cmsCreateTransform(profile.get(), input, srgb.get(), TYPE_RGB_8, intent, cmsFLAGS_NOCACHE));
    if (!transform)
        return nullptr;
    // Only RGB samples can already be sRGB's; CMYK is converted whatever the profile holds. The
    // test uses the colorimetric conversion, since a perceptual table may move colours on purpose.
    if (samples == ProfileSamples::Rgb) {
        // Most profiles have no perceptual table: their conversion is the colorimetric one.
        const Transform check(intent == INTENT_RELATIVE_COLORIMETRIC
                                  ? nullptr
                                  : cmsCreateTransform(profile.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
        void* colorimetric = intent == INTENT_RELATIVE_COLORIMETRIC ? transform.get() : check.get();
        // If the extra check transform could not be made, the comparison is skipped and the
        // picture is converted.
        if (colorimetric && keepsColours(colorimetric))
            return nullptr;
    }
    // release hands the transform over, so that it is deleted once, by the ColourConversion.
    return std::unique_ptr<ColourConversion>(new ColourConversion(transform.release(), samples));
}

// transform_ is not null here: the constructor is private and toSrgb calls it only with a
// transform that was made.
ColourConversion::~ColourConversion()
{
    cmsDeleteTransform(transform_);
}

// Works in place because both sides take three bytes a pixel. Only for a conversion made for Rgb
// samples: a Cmyk one would read four bytes a pixel and run past the row.
void ColourConversion::convert(std::uint8_t* rgb, std::size_t pixels) const noexcept
{
    cmsDoTransform(transform_, rgb, rgb, cmsUInt32Number(pixels));
}

// The counterpart for a conversion made for Cmyk samples: four bytes read and three written for
// each pixel.
void ColourConversion::cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const noexcept
{
    cmsDoTransform(transform_, cmyk, rgb, cmsUInt32Number(pixels));
}

std::unique_ptr<ColourConversion> colourConversionOf(const PictureDecoder& picture)
{
    // Only a JPEG can report CMYK samples here; pictures of other formats are taken as RGB. An
    // empty profile fails toSrgb's length test and gives null.
    const auto* jpeg = dynamic_cast<const JpegPicture*>(&picture);
    return ColourConversion::toSrgb(picture.colourProfile(),
                                    jpeg && jpeg->cmyk() ? ProfileSamples::Cmyk : ProfileSamples::Rgb);
}

std::unique_ptr<ColourConversion> jpegColourConversion(const JpegFileReader& read)
{
    const std::vector<std::uint8_t> profile = readJpegIccProfile(read);
    if (profile.empty())
        return nullptr;
    const std::optional<JpegHeader> frame = findJpegFrame(read);
    if (!frame)
        return nullptr;
    // Four components mean CMYK. Anything else counts as RGB, a one-component grey JPEG too, so it
    // needs an RGB profile to be converted.
    return ColourConversion::toSrgb(profile, frame->components.size() == 4 ? ProfileSamples::Cmyk : ProfileSamples::Rgb);
}

Rgb srgbColourIn(std::span<const std::uint8_t> bytes, Rgb colour)
{
    if (bytes.size() < kHeaderBytes || declaredSize(bytes) < kHeaderBytes || declaredSize(bytes) > bytes.size())
        return colour;
    const Profile profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(declaredSize(bytes))));
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!profile || !srgb || cmsGetColorSpace(profile.get()) != cmsSigRgbData)
        return colour;
    // The profiles stand in the opposite order to toSrgb's: sRGB goes in and the profile's numbers
    // come out.
    const Transform transform(cmsCreateTransform(srgb.get(), TYPE_RGB_8, profile.get(), TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return colour;
    const std::uint8_t in[3] = {colour.r, colour.g, colour.b};
    std::uint8_t out[3];
    cmsDoTransform(transform.get(), in, out, 1);
    return {out[0], out[1], out[2]};
}

// The row buffer is allocated once here, so that drawRow, which is noexcept, has nothing to
// allocate. A negative width counts as 0. The sink and the conversion are held by reference and
// must outlive this object.
ConvertedRows::ConvertedRows(JpegRowSink& next, const ColourConversion& conversion, std::int64_t width)
    : next_(next)
    , conversion_(conversion)
    , row_(std::size_t(std::max<std::int64_t>(width, 0)) * Raster::kBytesPerPixel)
{
}

void ConvertedRows::drawRow(int row, const std::uint8_t* rgb) noexcept
{
    // The caller's row is const and the conversion works in place, so it runs on a copy. rgb must
    // hold the full width given to the constructor.
    std::memcpy(row_.data(), rgb, row_.size());
    conversion_.convert(row_.data(), row_.size() / Raster::kBytesPerPixel);
    next_.drawRow(row, row_.data());
}

void convertRegion(Raster& canvas, const Rect& rect, const ColourConversion& conversion)
{
    // Sorting the edges before clipping takes a mirrored rect as well: left 120 and right -5 on a
    // canvas 100 wide become 0 to 100.
    const std::int64_t left = std::max<std::int64_t>(std::min(rect.left, rect.right), 0);
    const std::int64_t right = std::min<std::int64_t>(std::max(rect.left, rect.right), canvas.width());
    const std::int64_t top = std::max<std::int64_t>(std::min(rect.top, rect.bottom), 0);
    const std::int64_t bottom = std::min<std::int64_t>(std::max(rect.top, rect.bottom), canvas.height());
    // right - left becomes an unsigned count below, where a negative width would turn huge. An
    // empty height needs no test, as the loop then does not run.
    if (right <= left)
        return;
    for (std::int64_t y = top; y < bottom; ++y)
        conversion.convert(canvas.row(int(y)) + std::size_t(left) * Raster::kBytesPerPixel, std::size_t(right - left));
}

std::vector<std::uint8_t> makeRgbProfile(const Chromaticities& colours, double gamma)
{
    const cmsCIExyY white{colours.whiteX, colours.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{{colours.redX, colours.redY, 1.0},
                                    {colours.greenX, colours.greenY, 1.0},
                                    {colours.blueX, colours.blueY, 1.0}};
    // IEC 61966-2-1's curve: linear near black, then a 2.4 power.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // Type 4 takes g, a, b, c, d in that order: (a x + b) to the power g from d up, c x below it.
    // An input of 0.5 gives about 0.214. A negative gamma takes this curve too.
    cmsToneCurve* curve = gamma > 0 ? cmsBuildGamma(nullptr, gamma) : cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    if (!curve)
        return {};
    // One curve serves all three channels, so it is freed once; the profile keeps copies of its
    // own.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // Called with no buffer, it only reports the size needed; the second call fills the bytes.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size))
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

} // namespace velmora
