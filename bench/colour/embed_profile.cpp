// embed_profile IN.jpg OUT.jpg: OUT is IN with a Display P3 profile (made with Little CMS from its
// published primaries, white and curve) in APP2 "ICC_PROFILE" chunks right after SOI, the picture's
// own bytes unchanged, as a phone's photograph carries it. For bench/colour/run.sh.

#include <lcms2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: embed_profile IN.jpg OUT.jpg\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        std::fputs("embed_profile: not a JPEG\n", stderr);
        return 1;
    }
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &p3, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> icc(size);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);

    std::vector<unsigned char> out(jpeg.begin(), jpeg.begin() + 2);
    const std::size_t length = 2 + 14 + icc.size();   // one chunk: the profile is a few hundred bytes
    const unsigned char head[] = {0xFF, 0xE2, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length),
                                  'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    out.insert(out.end(), std::begin(head), std::end(head));
    out.insert(out.end(), icc.begin(), icc.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return 0;
}
