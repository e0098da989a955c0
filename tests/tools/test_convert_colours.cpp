// velmora-convert on pictures with embedded colour profiles: converted to sRGB by default, left
// as stored with --keep-colour-numbers, and pictures without a profile the same either way.

#include "colour_fixture.h"
#include "jpeg_fixture.h"
#include "picture_fixture.h"
#include "process_runner.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;
using fixture::Colour;

// sRGB numbers that the output is measured against. A colour's index is also its patch's place
// from the left, and worstDeltaE works out its sampling positions from that index.
const std::vector<Colour> kColours{{220, 30, 40}, {40, 170, 60}, {30, 60, 200}, {230, 180, 150}};
constexpr int kPatch = 40;

fixture::ProcessResult runTool(const Strings& arguments)
{
    return fixture::runProcess(VELMORA_CONVERT, arguments);
}

// Samples the middle pixel of each patch, at x = 20, 60, 100 and 140 on row 20 for patches of 40,
// clear of the edges where JPEG smears neighbours together. It needs an output at the source's
// size, hence the 100 percent ratio in the runs.
double worstDeltaE(const Bytes& output)
{
    const fixture::Image image = fixture::decodeJpeg(output);
    double worst = 0;
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        const std::uint8_t* at = image.at(int(i) * kPatch + kPatch / 2, kPatch / 2);
        worst = std::max(worst, fixture::deltaE2000({at[0], at[1], at[2]}, kColours[i]));
    }
    return worst;
}

} // namespace

TEST_CASE("velmora-convert converts embedded profiles unless told to keep the numbers")
{
    const fixture::TemporaryFolder folder;
    const fixture::RgbaPicture srgb = fixture::patches(kColours, int(kColours.size()), kPatch);
    const Bytes p3 = fixture::displayP3Profile();
    const fixture::RgbaPicture encoded = fixture::encodePicture(srgb, p3);
    const Bytes png = fixture::pngFile(encoded, fixture::PngKind::Rgb8);
    struct Row {
        const char* name;
        Bytes file;
    };
    std::vector<Row> rows{{"p3.jpg", fixture::withJpegProfile(fixture::encodeJpeg(fixture::opaqueImage(encoded), 98), p3)}};
    // An empty PNG leaves its row out, and the JPEG row is still checked.
    if (!png.empty())
        rows.push_back({"p3.png", fixture::withPngProfile(png, p3)});
    const std::string plain = (folder / "plain.jpg").string();
    fixture::writeFile(plain, fixture::encodeJpeg(fixture::opaqueImage(srgb), 90));
    for (const Row& row : rows) {
        CAPTURE(std::string(row.name));
        const std::string source = (folder / row.name).string();
        fixture::writeFile(source, row.file);
        // Just its last part is used, to find the result in either output folder. Both rows have
        // the stem p3, so both give NEW_p3.jpg and the PNG row writes over the JPEG row's results.
        const std::string output = (folder / ("NEW_" + std::filesystem::path(row.name).stem().string() + ".jpg")).string();
        for (const bool keep : {false, true}) {
            CAPTURE(keep);
            const std::filesystem::path out = folder / (keep ? "kept" : "converted");
            std::filesystem::create_directories(out);
            Strings arguments{"-o", out.string(), "--percent", "--ratio", "100", "-q", "95", source, plain};
            if (keep)
                arguments.push_back("--keep-colour-numbers");
            const fixture::ProcessResult run = runTool(arguments);
            REQUIRE(run.exited);
            CHECK(run.status == 0);
            CHECK(run.standardError == "");
            const Bytes result = fixture::readFile((out / std::filesystem::path(output).filename()).string());
            // Kept numbers read as sRGB must leave at least one patch more than 3.0 off, while
            // converted ones must all be within 2.0; the gap keeps JPEG loss from passing for a
            // missing conversion.
            if (keep)
                CHECK(worstDeltaE(result) > 3.0);
            else
                CHECK(worstDeltaE(result) <= 2.0);
        }
        CHECK(fixture::readFile((folder / "converted" / "NEW_plain.jpg").string())
              == fixture::readFile((folder / "kept" / "NEW_plain.jpg").string()));
    }
    const fixture::ProcessResult help = runTool({"--help"});
    CHECK(help.standardOutput.find("--keep-colour-numbers") != std::string::npos);
}
