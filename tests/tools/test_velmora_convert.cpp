// End-to-end runs of the velmora-convert program on JPEGs made by the test.

#include "convert/core/conversion.h"
#include "convert/core/option_set.h"
#include "convert/core/output_path.h"
#include "jpeg_fixture.h"
#include "picture/picture_decoder.h"
#include "picture_fixture.h"
#include "process_runner.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using fixture::utf8;

fixture::ProcessResult runTool(const Strings& arguments)
{
    return fixture::runProcess(VELMORA_CONVERT, arguments);
}

// Puts the test's folders and files in place of the words OUT, FILE, SOURCE and SECOND.
Strings filledIn(Strings arguments, const std::map<std::string, std::string>& words)
{
    // The words go in the map's alphabetical order, each through all the arguments. The search
    // goes on behind the value just put in, so a value holding its own word is not filled again
    // and the loop ends. A value is still searched for the words that come later, so no path given
    // for FILE may contain OUT.
    for (const auto& [word, value] : words)
        for (std::string& argument : arguments)
            for (std::size_t at = argument.find(word); at != std::string::npos;
                 at = argument.find(word, at + value.size()))
                argument.replace(at, word.size(), value);
    return arguments;
}

Strings operator+(Strings first, const Strings& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Permission bits do not stop the superuser on POSIX systems, so a test that expects a closed
// folder to be refused has to ask this first.
bool superuser()
{
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

const std::string kTryHelp = "Try 'velmora-convert --help'.\n";

// The lines as the program prints them: its standard streams are text streams, which end each
// line with CR LF on Windows.
std::string printed(std::string text)
{
#ifdef _WIN32
    // Goes on two characters further, past the CR LF just written. One character further would
    // find the same line feed again and add carriage returns without end: "a\n" has its line feed
    // at 1, becomes "a\r\n", and the search resumes at 3.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
#endif
    return text;
}

// Gives an empty vector for a missing file or a folder instead of failing, so two missing files
// compare equal. A test that compares two outputs of the tool must also check that one of them is
// not empty.
std::vector<std::uint8_t> contents(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) ? fixture::readFile(path.string()) : std::vector<std::uint8_t>{};
}

// Sorted, because directory_iterator gives the entries in no set order, so an expected list must
// be sorted too. Subfolders and what is in them are left out.
Strings filesIn(const fs::path& folder)
{
    Strings names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "a0.jpg", "a1.jpg", ...
std::string numbered(const char* prefix, int number)
{
    std::string name = prefix;
    name += std::to_string(number);
    name += ".jpg";
    return name;
}

// Stricter than an empty filesIn: a subfolder or anything else that is no regular file counts as
// well.
bool emptyFolder(const fs::path& folder)
{
    return fs::is_empty(folder);
}

// A source folder and an output folder for one test, with the paths as the tool is given them.
class Workspace {
public:
    // dir_ is a member and so exists before this body runs, which source() and output() rely on.
    // doctest builds a new Workspace for each run of a fixture test case, so no files carry over
    // between tests.
    Workspace()
    {
        fs::create_directory(source());
        fs::create_directory(output());
    }

    fs::path folder() const { return dir_.path(); }
    fs::path source() const { return dir_ / "src"; }
    fs::path output() const { return dir_ / "out"; }
    std::string sourceText() const { return utf8(source()); }
    std::string outputText() const { return utf8(output()); }

    std::string makeJpeg(const std::string& name, int width, int height) const
    {
        const fs::path path = source() / name;
        fixture::writeJpeg(path.string(), fixture::gradient(width, height), 90);
        return utf8(path);
    }

    // The text starts with the letters n and o, 0x6e 0x6f, the two bytes libjpeg quotes when it
    // refuses the file; tests compare that message, so the start of the text must stay as it is.
    std::string makeText(const std::string& name) const
    {
        const fs::path path = source() / name;
        fixture::writeFile(path.string(), {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
        return utf8(path);
    }

private:
    fixture::TemporaryFolder dir_;
};

} // namespace

TEST_CASE_FIXTURE(Workspace, "writes the same bytes as the core")
{
    const std::string file = makeJpeg("photo.jpg", 301, 203);
    const fixture::ProcessResult run = runTool({"--output", outputText(), "--fit-width", "--width", "120", "--square",
                                                "--background", "102030", "--rotate", "+90", "--quality", "80", file});
    CHECK(run.status == 0);
    CHECK(run.standardError == "");

    // Mirrors the command line field by field: 102030 is read as hex pairs, 0x10, 0x20, 0x30, and
    // +90 as 90. Whatever is set in neither place must have the same default in the tool and in
    // ConversionOptions, or the bytes differ.
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    options.width = 120;
    options.quality = 80;
    options.square = true;
    options.rotation = 90;
    options.background = {0x10, 0x20, 0x30};
    const fs::path direct = folder() / "direct.jpg";
    velmora::convertImage(source() / "photo.jpg", direct, options);

    const std::vector<std::uint8_t> written = contents(output() / "NEW_photo.jpg");
    REQUIRE(!written.empty());
    CHECK(written == contents(direct));
}

// Smooth and the size limit go through the same core function: the tool writes what it returns,
// and says how many outputs stayed over the limit even at the lowest quality, without failing.
TEST_CASE_FIXTURE(Workspace, "smooth and the size limit write the core's bytes and count what stays over")
{
    fixture::writeJpeg((source() / "small.jpg").string(), fixture::solid(50, 50, 200, 100, 50), 90);
    const std::string small = utf8(source() / "small.jpg");
    const std::string large = makeJpeg("large.jpg", 900, 600);
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::Percentage;
    options.percent = 60;
    options.smooth = true;
    options.maxKb = 1;
    // The core itself confirms the premise of the expected message before the tool runs: at 60
    // percent the flat 50 by 50 picture fits into 1 KB and the 900 by 600 gradient does not, so
    // exactly one of the two stays over.
    REQUIRE_FALSE(velmora::overSizeLimit(velmora::encodeConversion(source() / "small.jpg", options), options));
    REQUIRE(velmora::overSizeLimit(velmora::encodeConversion(source() / "large.jpg", options), options));

    for (const char* jobs : {"1", "2"}) {
        CAPTURE(jobs);
        const fixture::ProcessResult run = runTool({"-o", outputText(), "--percent", "--ratio", "60", "--smooth",
                                                    "--max-kb", "1", "-j", jobs, small, large});
        CHECK(run.status == 0);
        CHECK(run.standardError == printed("velmora-convert: 1 of 2 written is larger than 1 KB even at quality 10\n"));
        for (const char* name : {"small.jpg", "large.jpg"}) {
            const velmora::EncodedJpeg expected = velmora::encodeConversion(source() / name, options);
            CHECK(contents(output() / ("NEW_" + std::string(name)))
                  == std::vector<std::uint8_t>(expected.bytes.get(), expected.bytes.get() + expected.size));
        }
    }
    // Without a limit nothing is said; smooth alone is not the exact output.
    const fixture::ProcessResult plain = runTool({"-o", outputText(), "--percent", "--ratio", "60", "--smooth", large});
    CHECK(plain.status == 0);
    CHECK(plain.standardError == "");
    // Zero means no limit, matching the run above without --max-kb. The copy then differs from
    // options in smooth alone, so the last two checks show that the switch changed the bytes and
    // that the result is the core's smooth one.
    options.maxKb = 0;
    velmora::ConversionOptions exact = options;
    exact.smooth = false;
    const velmora::EncodedJpeg smooth = velmora::encodeConversion(source() / "large.jpg", options);
    const velmora::EncodedJpeg picked = velmora::encodeConversion(source() / "large.jpg", exact);
    CHECK(contents(output() / "NEW_large.jpg") == std::vector<std::uint8_t>(smooth.bytes.get(), smooth.bytes.get() + smooth.size));
    CHECK(contents(output() / "NEW_large.jpg") != std::vector<std::uint8_t>(picked.bytes.get(), picked.bytes.get() + picked.size));
}

// A portrait and a panorama whose content is larger than the square's side come out fitted
// inside the square, in proportion and the right way round, with background bands beside them.
TEST_CASE("fits photos larger than the square inside it")
{
    struct Point {
        int x, y;
    };
    struct Row {
        const char* name;
        int width, height;
        Strings mode;
        Point topLeft, bottomRight;   // of the picture, both inside it
        Point band;
    };
    // The portrait at width 60 would be 60 by 120, too tall for the square of 60, so it shrinks to
    // 30 by 60 and fills columns 15 to 44; x = 7 lies in the left band. The panorama at height 60
    // would be 240 by 60 and shrinks to 60 by 15, which leaves row 10 in the upper band.
    const Row rows[] = {
        {"portrait, fit to width", 120, 240, {"--fit-width", "--width", "60"}, {15, 0}, {44, 59}, {7, 30}},
        {"panorama, fit to height", 480, 120, {"--fit-height", "--height", "60"}, {0, 22}, {59, 37}, {30, 10}},
    };
    for (const Row& row : rows) {
        // doctest runs the whole test case again for each subcase and enters one of them per run,
        // telling them apart by name. Two rows with one name would count as the same subcase, so
        // the names in such a table must differ.
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const fs::path file = workspace.source() / "photo.jpg";
            fixture::writeJpeg(file.string(), fixture::quadrants(row.width, row.height), 100);
            const fixture::ProcessResult run =
                runTool(Strings{"--output", workspace.outputText(), "--square", "--background", "808080", "-q", "100"}
                        + row.mode + Strings{utf8(file)});
            REQUIRE(run.status == 0);

            const fixture::Image out = fixture::decodeJpeg(fixture::readFile((workspace.output() / "NEW_photo.jpg").string()));
            REQUIRE(out.width == 60);
            REQUIRE(out.height == 60);
            // Allows each channel to be 32 off, room for JPEG loss and scaling, but far less than
            // the 127 or more that separates any two of the colours checked in at least one
            // channel.
            const auto near = [&](Point at, std::array<int, 3> colour) {
                const std::uint8_t* p = out.at(at.x, at.y);
                for (int i = 0; i < 3; ++i)
                    if (std::abs(p[i] - colour[i]) > 32)
                        return false;
                return true;
            };
            // The picture spans both corners: right minus left plus one columns.
            const int quarterX = (row.bottomRight.x - row.topLeft.x + 1) / 4;
            // Sampling a quarter in from each side puts every point in the middle of its quadrant.
            // For the portrait the quarters are 30 / 4 = 7 and 60 / 4 = 15, so red is looked for
            // at (22, 15) and yellow at (37, 44).
            const int quarterY = (row.bottomRight.y - row.topLeft.y + 1) / 4;
            // Four different colours, one per corner: a picture turned or mirrored on the way
            // would put at least one of them in the wrong place.
            CHECK(near({row.topLeft.x + quarterX, row.topLeft.y + quarterY}, {255, 0, 0}));
            CHECK(near({row.bottomRight.x - quarterX, row.topLeft.y + quarterY}, {0, 255, 0}));
            CHECK(near({row.topLeft.x + quarterX, row.bottomRight.y - quarterY}, {0, 0, 255}));
            CHECK(near({row.bottomRight.x - quarterX, row.bottomRight.y - quarterY}, {255, 255, 0}));
            CHECK(near(row.band, {128, 128, 128}));
        }
    }
}

// One line naming what is wrong and where to read more, not the whole usage.
TEST_CASE("refuses bad usage")
{
    struct Row {
        const char* name;
        Strings arguments;
        std::string complaint;
    };
    // Width, height and quality are tried just outside their ranges, with 49, 5001, 9 and 101. A
    // complaint names the option in the form given, -q or --quality. In -hv the v is taken as a
    // value joined to -h, as 101 is in -q101, and -h takes none.
    const Row rows[] = {
        {"no mode", {"--output", "OUT", "FILE"}, "give exactly one of --fixed, --fit-width, --fit-height, --percent"},
        {"two modes", {"--output", "OUT", "--fixed", "--percent", "FILE"},
         "give exactly one of --fixed, --fit-width, --fit-height, --percent"},
        {"width too small", {"--output", "OUT", "--fixed", "--width", "49", "FILE"},
         "--width takes a whole number from 50 to 5000, not '49'"},
        {"height too large", {"--output", "OUT", "--fixed", "--height", "5001", "FILE"},
         "--height takes a whole number from 50 to 5000, not '5001'"},
        {"ratio not a number", {"--output", "OUT", "--percent", "--ratio", "5x", "FILE"},
         "--ratio takes a whole number from 5 to 500, not '5x'"},
        {"quality too low", {"--output", "OUT", "--fixed", "--quality", "9", "FILE"},
         "--quality takes a whole number from 10 to 100, not '9'"},
        {"short quality too low", {"-o", "OUT", "--fixed", "-q", "9", "FILE"},
         "-q takes a whole number from 10 to 100, not '9'"},
        {"short quality joined", {"-oOUT", "--fixed", "-q101", "FILE"},
         "-q takes a whole number from 10 to 100, not '101'"},
        {"rotation not a choice", {"--output", "OUT", "--fixed", "--rotate", "90", "FILE"},
         "--rotate takes one of 0 -90 -180 -270 +90 +180 +270, not '90'"},
        {"background short", {"--output", "OUT", "--fixed", "--background", "fffff", "FILE"},
         "--background takes six hex digits RRGGBB, not 'fffff'"},
        {"size limit below 0", {"--output", "OUT", "--fixed", "--max-kb", "-1", "FILE"},
         "--max-kb takes a whole number from 0 to 99999, not '-1'"},
        {"size limit too large", {"--output", "OUT", "--fixed", "--max-kb=100000", "FILE"},
         "--max-kb takes a whole number from 0 to 99999, not '100000'"},
        {"size limit without value", {"--output", "OUT", "--fixed", "FILE", "--max-kb"}, "--max-kb needs a value"},
        {"smooth with a value", {"--output", "OUT", "--fixed", "--smooth=yes", "FILE"}, "--smooth takes no value"},
        {"no jobs", {"--output", "OUT", "--fixed", "--jobs", "0", "FILE"},
         "--jobs takes a whole number from 1 to 1024, not '0'"},
        {"short jobs not a number", {"-o", "OUT", "--fixed", "-j", "two", "FILE"},
         "-j takes a whole number from 1 to 1024, not 'two'"},
        {"unknown option", {"--output", "OUT", "--fixed", "--sharpen", "FILE"}, "unknown option '--sharpen'"},
        {"unknown short option", {"-o", "OUT", "--fixed", "-s", "FILE"}, "unknown option '-s'"},
        {"help with a value", {"-hv"}, "-h takes no value"},
        {"flag with a value", {"--output", "OUT", "--fixed=yes", "FILE"}, "--fixed takes no value"},
        {"missing output", {"--fixed", "FILE"}, "--output DIR is missing"},
        {"output without value", {"--fixed", "FILE", "--output"}, "--output needs a value"},
        {"short output without value", {"--fixed", "FILE", "-o"}, "-o needs a value"},
        {"no file", {"--output", "OUT", "--fixed"}, "no FILE to convert"},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const std::string file = workspace.makeJpeg("a.jpg", 64, 48);
            const fixture::ProcessResult run =
                runTool(filledIn(row.arguments, {{"OUT", workspace.outputText()}, {"FILE", file}}));
            // Status 2 is for a command that is refused as a whole, 1 for a run in which something
            // failed. The complaint goes to standard error and leaves standard output empty, and
            // nothing may have been written.
            CHECK(run.status == 2);
            CHECK(run.standardError == printed("velmora-convert: " + row.complaint + "\n" + kTryHelp));
            CHECK(run.standardOutput == "");
            CHECK(emptyFolder(workspace.output()));
        }
    }
}

TEST_CASE("short options act as the long ones")
{
    struct Row {
        const char* name;
        Strings arguments;
    };
    // The four rows ask for the same conversion in four spellings. The job count varies between 1
    // and 2, which must not change the bytes. filledIn replaces OUT inside -oOUT and --output=OUT
    // too.
    const Row rows[] = {
        {"long", {"--output", "OUT", "--quality", "70", "--jobs", "2"}},
        {"long with =", {"--output=OUT", "--quality=70", "--jobs=1"}},
        {"short", {"-o", "OUT", "-q", "70", "-j", "2"}},
        {"short joined", {"-oOUT", "-q70", "-j1"}},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const std::string file = workspace.makeJpeg("photo.jpg", 150, 110);
            const fixture::ProcessResult run =
                runTool(filledIn(row.arguments, {{"OUT", workspace.outputText()}}) + Strings{"--fit-width", file});
            CHECK(run.status == 0);
            CHECK(run.standardError == "");

            // No row gives a width, so the tool's default width has to equal the one
            // ConversionOptions starts with.
            velmora::ConversionOptions options;
            options.mode = velmora::SizingMode::FitWidth;
            options.quality = 70;
            const fs::path direct = workspace.folder() / "direct.jpg";
            velmora::convertImage(workspace.source() / "photo.jpg", direct, options);
            CHECK(contents(workspace.output() / "NEW_photo.jpg") == contents(direct));
        }
    }
}

TEST_CASE("help goes to standard output")
{
    for (const char* option : {"-h", "--help"}) {
        SUBCASE(option)
        {
            // No folder, mode or file is given, so this also shows that help is answered before
            // those are found missing.
            const fixture::ProcessResult run = runTool({option});
            CHECK(run.status == 0);
            CHECK(run.standardOutput.starts_with("usage: velmora-convert -o DIR MODE [OPTIONS] FILE..."));
            CHECK(run.standardOutput.find("--smooth") != std::string::npos);
            CHECK(run.standardOutput.find("--max-kb N        0..99999") != std::string::npos);
            for (const char* added : {"--name PATTERN", "--start N", "--existing WHAT", "--preset NAME", "--no-outline"})
                CHECK(run.standardOutput.find(added) != std::string::npos);
            CHECK(run.standardError == "");
        }
    }
}

// Which of the two would survive depends on timing, so nothing is written at all.
TEST_CASE("refuses inputs writing the same file")
{
    struct Row {
        const char* name;
        Strings files;
        std::string clash;
    };
    // The output path is the folder given joined by the system's separator to the name.
    const std::string separator = utf8(fs::path("/").make_preferred());
    // A complaint names the inputs in the order given and passes over a.jpg, which clashes with
    // nothing. In the last row x.PNG takes .jpg for its extension and so meets the output of
    // x.jpg.
    const Row rows[] = {
        {"one name in two folders", {"SOURCE/a.jpg", "SOURCE/x.jpg", "SECOND/x.jpg"},
         "'SOURCE/x.jpg' and 'SECOND/x.jpg' would both be written to 'OUT" + separator + "NEW_x.jpg'"},
        {"one file twice", {"SOURCE/x.jpg", "SOURCE/a.jpg", "SOURCE/x.jpg"},
         "'SOURCE/x.jpg' and 'SOURCE/x.jpg' would both be written to 'OUT" + separator + "NEW_x.jpg'"},
        {"a PNG and a JPEG of one name", {"SOURCE/x.jpg", "SOURCE/x.PNG"},
         "'SOURCE/x.jpg' and 'SOURCE/x.PNG' would both be written to 'OUT" + separator + "NEW_x.jpg'"},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const fs::path second = workspace.folder() / "second";
            REQUIRE(fs::create_directory(second));
            workspace.makeJpeg("a.jpg", 64, 48);
            workspace.makeJpeg("x.jpg", 64, 48);
            // JPEG data under a PNG name, and NEW_x.jpg is still expected for it: the extension
            // decides the output's name, not the content.
            workspace.makeJpeg("x.PNG", 64, 48);
            fixture::writeJpeg((second / "x.jpg").string(), fixture::gradient(70, 50), 90);
            const std::map<std::string, std::string> words{
                {"OUT", workspace.outputText()}, {"SOURCE", workspace.sourceText()}, {"SECOND", utf8(second)}};
            const fixture::ProcessResult run =
                runTool(Strings{"-o", workspace.outputText(), "--fixed", "-j", "2"} + filledIn(row.files, words));
            CHECK(run.status == 2);
            CHECK(run.standardError == printed("velmora-convert: " + filledIn({row.clash}, words).front() + "\n"));
            CHECK(emptyFolder(workspace.output()));
        }
    }
}

TEST_CASE("reports an unusable output folder once")
{
    struct Row {
        const char* name;
        std::string folder;
        std::string reason;
        bool onlyForOrdinaryUsers;
    };
    // The checks before the run take the C library's words on every system.
    const auto reason = [](std::errc error) { return std::make_error_code(error).message(); };
    std::vector<Row> rows{
        {"missing", "OUT/missing", reason(std::errc::no_such_file_or_directory), false},
        {"a file", "SOURCE/a.jpg", reason(std::errc::not_a_directory), false},
    };
#ifndef _WIN32
    // Neither folder can be written to by an ordinary user: the first can be entered but takes no
    // new files, the second lies in a folder that cannot be entered at all.
    rows.push_back({"read-only", "OUT/read-only", "Permission denied", true});
    rows.push_back({"inside a closed folder", "OUT/closed/inner", "Permission denied", true});
#endif
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            if (row.onlyForOrdinaryUsers && superuser()) {
                MESSAGE("skipped: the superuser may enter and write into any folder");
                continue;
            }
            const Workspace workspace;
            const Strings files{workspace.makeJpeg("a.jpg", 64, 48), workspace.makeJpeg("b.jpg", 64, 48),
                                workspace.makeJpeg("c.jpg", 64, 48)};
            const fs::path readOnly = workspace.output() / "read-only";
            const fs::path closed = workspace.output() / "closed";
            REQUIRE(fs::create_directories(readOnly));
            // inner has to be made before closed loses its permissions, as nothing can be created
            // in closed afterwards.
            REQUIRE(fs::create_directories(closed / "inner"));
            fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
            fs::permissions(closed, fs::perms::none);
            const std::string folder =
                filledIn({row.folder}, {{"OUT", workspace.outputText()}, {"SOURCE", workspace.sourceText()}}).front();

            // Three files and --keep-going would give three messages if the folder were found out
            // file by file; the expected text holds one.
            const fixture::ProcessResult run =
                runTool(Strings{"-o", folder, "--fixed", "--keep-going", "-j", "1"} + files);
            // Opened again before the checks: filesIn could not list closed/inner otherwise, and a
            // folder without permissions could not be cleared away at the end.
            fs::permissions(readOnly, fs::perms::owner_all);
            fs::permissions(closed, fs::perms::owner_all);
            CHECK(run.status == 1);
            CHECK(run.standardError == printed("velmora-convert: output folder '" + folder + "': " + row.reason + "\n"));
            CHECK(filesIn(workspace.output()).empty());
            CHECK(filesIn(closed / "inner").empty());
        }
    }
}

// Every format the build reads converts through the same core; a JPEG keeps its name, the others
// get ".jpg" in place of their extension.
TEST_CASE_FIXTURE(Workspace, "converts every format it reads, transparency on the background colour")
{
    const fixture::RgbaPicture picture = fixture::rgbaQuadrants(90, 60, true);
    struct Input {
        const char* name;
        const char* output;
        velmora::PictureFormat format;
        std::vector<std::uint8_t> bytes;
    };
    const Input inputs[] = {
        {"logo.png", "NEW_logo.jpg", velmora::PictureFormat::Png, fixture::pngFile(picture, fixture::PngKind::Rgba8)},
        {"web.WebP", "NEW_web.jpg", velmora::PictureFormat::WebP, fixture::webpFile(picture, true)},
        {"phone.heic", "NEW_phone.jpg", velmora::PictureFormat::Heic, fixture::heicFile(picture)},
        {"anim.gif", "NEW_anim.jpg", velmora::PictureFormat::Gif, fixture::gifFile(picture)},
        {"scan.tif", "NEW_scan.jpg", velmora::PictureFormat::Tiff, fixture::tiffFile(picture, true)},
        {"old.bmp", "NEW_old.jpg", velmora::PictureFormat::Bmp, fixture::bmpFile(picture, 32)},
    };
    Strings arguments{"-o", outputText(), "--fit-width", "--width", "120", "--square", "--background", "102030"};
    Strings expected{"NEW_photo.jpeg"};
    arguments.push_back(makeJpeg("photo.jpeg", 90, 60));
    std::vector<const Input*> written;
    for (const Input& input : inputs) {
        // Empty bytes, or a format this build cannot read, leave the input out of the arguments,
        // the expected names and the pixel checks together, so the test still holds with fewer
        // formats.
        if (input.bytes.empty() || !velmora::pictureFormatReadable(input.format))
            continue;
        fixture::writeFile((source() / input.name).string(), input.bytes);
        arguments.push_back(utf8(source() / input.name));
        expected.push_back(input.output);
        written.push_back(&input);
    }
    const fixture::ProcessResult run = runTool(arguments);
    CHECK(run.status == 0);
    CHECK(run.standardError == "");
    std::sort(expected.begin(), expected.end());
    CHECK(filesIn(output()) == expected);
    for (const Input* input : written) {
        CAPTURE(std::string(input->name));
        const fixture::Image output = fixture::decodeJpeg(contents(this->output() / input->output));
        REQUIRE(output.width == 120);
        REQUIRE(output.height == 120);
        // The picture fills rows 20 to 100; its transparent bottom-right quadrant shows the background.
        const std::uint8_t* red = output.at(30, 40);
        // 90 by 60 at width 120 becomes 120 by 80, centred in the square with 20 rows above. Row
        // 40 is row 20 of the picture, in its upper left quarter; row 85 is row 65 of the picture
        // and, with column 90, in its lower right one.
        const std::uint8_t* corner = output.at(90, 85);
        CHECK(red[0] > 200);
        CHECK(red[1] < 60);
        // A tolerance of 12 is close enough to tell the background from black: a channel of 0 is
        // already 16 away from 0x10. Transparency dropped onto black would therefore fail here.
        CHECK(std::abs(corner[0] - 0x10) < 12);
        CHECK(std::abs(corner[1] - 0x20) < 12);
        CHECK(std::abs(corner[2] - 0x30) < 12);
    }
}

TEST_CASE("names libjpeg's reason after its error number")
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // libjpeg quotes the first two bytes in its message, so the rows differ there. The last row
    // starts as a JPEG does and then ends, which gets past that check and fails later with another
    // number. The file is named broken.jpg in each row; the messages follow from its bytes.
    const Row rows[] = {
        {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, "JPEG error #53 (Not a JPEG file: starts with 0x89 0x50)"},
        {"RIFF of no picture", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
         "JPEG error #53 (Not a JPEG file: starts with 0x52 0x49)"},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'},
         "JPEG error #53 (Not a JPEG file: starts with 0x6e 0x6f)"},
        {"no image", {0xff, 0xd8}, "JPEG error #51 (JPEG datastream contains no image)"},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const std::string path = utf8(workspace.source() / "broken.jpg");
            fixture::writeFile(path, row.bytes);
            const fixture::ProcessResult run = runTool({"-o", workspace.outputText(), "--fixed", path});
            CHECK(run.status == 1);
            CHECK(run.standardError == printed("velmora-convert: " + path + ": " + row.message + "\n"));
        }
    }
}

TEST_CASE_FIXTURE(Workspace, "stops at the first failure")
{
    const std::string first = makeJpeg("first.jpg", 80, 60);
    const std::string broken = makeText("broken.jpg");
    const std::string last = makeJpeg("last.jpg", 80, 60);
    // With one job the order is fixed: first.jpg is on disk before broken.jpg fails, and stays;
    // last.jpg must not follow.
    const fixture::ProcessResult run = runTool({"--output", outputText(), "--fixed", "--jobs", "1", first, broken, last});
    CHECK(run.status == 1);
    CHECK(run.standardError
          == printed("velmora-convert: " + broken + ": JPEG error #53 (Not a JPEG file: starts with 0x6e 0x6f)\n"));
    CHECK(fs::exists(output() / "NEW_first.jpg"));
    CHECK(!fs::exists(output() / "NEW_broken.jpg"));
    CHECK(!fs::exists(output() / "NEW_last.jpg"));
}

// With several jobs the later files may be converted before the broken one fails; none of
// them reaches the disk, and every file before it does.
TEST_CASE_FIXTURE(Workspace, "stops at the first failure in list order with several jobs")
{
    Strings files;
    for (int i = 0; i < 4; ++i)
        files.push_back(makeJpeg(numbered("a", i), 300 + 10 * i, 200));
    files.push_back(makeText("b-broken.jpg"));
    // These six are far smaller than the four before, 40 by 30 against at least 300 by 200, so the
    // second job can have some ready while an earlier file is still in work. That makes a write
    // out of list order likely to show.
    for (int i = 0; i < 6; ++i)
        files.push_back(makeJpeg(numbered("c", i), 40, 30));
    const fixture::ProcessResult run = runTool(Strings{"--output", outputText(), "--fixed", "--jobs", "2"} + files);
    CHECK(run.status == 1);
    CAPTURE(run.standardError);
    CHECK(run.standardError.starts_with("velmora-convert: " + files.at(4) + ": JPEG error #53"));
    CHECK(filesIn(output()) == Strings{"NEW_a0.jpg", "NEW_a1.jpg", "NEW_a2.jpg", "NEW_a3.jpg"});
}

TEST_CASE_FIXTURE(Workspace, "keeps going when asked")
{
    const std::string first = makeJpeg("first.jpg", 80, 60);
    const std::string missing = utf8(source() / "missing.jpg");
    const std::string last = makeJpeg("last.jpg", 80, 60);
    const fixture::ProcessResult run =
        runTool({"--output", outputText(), "--fixed", "--keep-going", "--jobs", "1", first, missing, last});
    CHECK(run.status == 1);
    CAPTURE(run.standardError);
    // Compared up to the opening quotation mark, so the wording of the reason after the path is
    // left free. Status 1 stands although both other files were written: one failure is enough.
    CHECK(run.standardError.starts_with("velmora-convert: " + missing + ": Cannot open file \""));
    CHECK(fs::exists(output() / "NEW_first.jpg"));
    CHECK(fs::exists(output() / "NEW_last.jpg"));
}

// An output with a side longer than JPEG takes fails with the encoder's message and reason,
// refused from its size before the 5 GB picture is drawn.
TEST_CASE_FIXTURE(Workspace, "refuses an output too large for JPEG with the encoder's message")
{
    const std::string strip = utf8(source() / "strip.jpg");
    // The source's height is the tallest libjpeg can write. Width 16 to 640 is a factor of 40, so
    // the output would be 65500 * 40 = 2620000 rows high, about 5 GB at three bytes a pixel.
    fixture::writeJpeg(strip, fixture::gradient(16, 65500), 80);
    const fixture::ProcessResult run = runTool({"-o", outputText(), "--fit-width", "--width", "640", strip});
    CHECK(run.status == 1);
    CHECK(run.standardError
          == printed("velmora-convert: " + strip + ": JPEG error #41 (Maximum supported image dimension is 65500 pixels)\n"));
    CHECK(emptyFolder(output()));
}

#ifdef VELMORA_PHYSICAL_MEMORY_SHIM
// With --auto-orient a file tagged to be turned is decoded whole, and turned into a second
// picture when its sides are exchanged: the batch counts that before admitting it. Here the
// bound (a quarter of a physical memory made small for the run) holds the first photograph
// beside the tagged file as if it streamed, but not beside what the tagged file really needs.
// Admitted beside the first, the tagged file would get only what the first leaves and fail for
// want of memory; held back, it runs alone and fails only for its missing data.
TEST_CASE_FIXTURE(Workspace, "holds a tagged file back while it would pass the memory bound")
{
    const std::string first = makeJpeg("first.jpg", 3000, 3000);
    std::vector<std::uint8_t> tagged
        = fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(32, 32), 80), 2000, 2000);
    const std::vector<std::uint8_t> exif{0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                         1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    // Goes in behind the first two bytes, the JPEG start marker, which has to stay at the very
    // front.
    tagged.insert(tagged.begin() + 2, exif.begin(), exif.end());
    const std::string turned = utf8(source() / "turned.jpg");
    // The header claims 2000 by 2000 over the data of a 32 by 32 picture. The memory estimate goes
    // by the header, while the decoder runs out of data, which is the failure expected at the end.
    fixture::writeFile(turned, tagged);
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::Percentage;
    options.percent = 100;
    options.autoOrient = true;
    velmora::ConversionOptions asStored = options;
    asStored.autoOrient = false;
    // What the conversions need by the headers as the conversion itself reads them.
    const auto needs = [](const std::string& path, const velmora::ConversionOptions& with) {
        const std::vector<std::uint8_t> bytes = fixture::readFile(path);
        return velmora::estimateConversionMemory(velmora::readJpegHeader(bytes), bytes.size(), with);
    };
    const std::uint64_t firstNeeds = needs(first, options);
    const std::uint64_t turnedNeeds = needs(turned, options);
    const std::uint64_t turnedIfStreamed = needs(turned, asStored);
    // Halfway between the two sums. With made-up needs of 100 for the first file, 20 for the
    // tagged one streamed and 60 turned, the bound is 100 + 80 / 2 = 140: above 120, below 160,
    // and above the 60 the tagged file needs alone. The three REQUIREs hold these relations for
    // the real estimates, without which the run would prove nothing.
    const std::uint64_t bound = firstNeeds + (turnedIfStreamed + turnedNeeds) / 2;
    CAPTURE(firstNeeds);
    CAPTURE(turnedNeeds);
    CAPTURE(turnedIfStreamed);
    REQUIRE(firstNeeds + turnedIfStreamed < bound);
    REQUIRE(bound < firstNeeds + turnedNeeds);
    REQUIRE(turnedNeeds < bound);

    ::setenv("LD_PRELOAD", VELMORA_PHYSICAL_MEMORY_SHIM, 1);
    ::setenv("VELMORA_TEST_PHYSICAL_BYTES", std::to_string(4 * bound).c_str(), 1);
    // AddressSanitizer wants its runtime first; the shim only replaces sysconf.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied, because the setenv that follows may invalidate the pointer getenv returned. The new
    // value is joined to the old one by a colon, and asan is later tested for null but not read.
    const std::string savedAsan = asan ? asan : "";
    ::setenv("ASAN_OPTIONS", (savedAsan + (asan ? ":" : "") + "verify_asan_link_order=0").c_str(), 1);
    // Two jobs, so that the files could run side by side; the bound is what must keep them apart.
    // The tool inherits the environment set above, which is put back right after the run and
    // before the checks, so that later tests start the tool without the shim.
    const fixture::ProcessResult run = runTool(
        {"-o", outputText(), "--percent", "--ratio", "100", "--auto-orient", "--keep-going", "-j", "2", first, turned});
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("VELMORA_TEST_PHYSICAL_BYTES");
    if (asan)
        ::setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");

    CHECK(run.status == 1);
    CHECK(run.standardError == printed("velmora-convert: " + turned + ": JPEG error #120 (Premature end of JPEG file)\n"));
    CHECK(filesIn(output()) == Strings{"NEW_first.jpg"});
}
#endif

#ifndef _WIN32
// A FIFO named like a photograph is refused at once, alone or between two photographs, and the
// batch goes on or stops after it as with any failed file.
TEST_CASE_FIXTURE(Workspace, "refuses a FIFO without waiting for a writer")
{
    const std::string first = makeJpeg("a.jpg", 80, 60);
    const fs::path fifo = source() / "p.jpg";
    // Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here,
    // so a tool that just opened it would hang the test instead of failing it.
    REQUIRE(::mkfifo(fifo.c_str(), 0644) == 0);
    const std::string last = makeJpeg("b.jpg", 80, 60);
    const std::string refusal = "velmora-convert: " + utf8(fifo) + ": Cannot open file \"" + utf8(fifo)
        + "\". Not a regular file\n";
    for (const bool keepGoing : {false, true}) {
        CAPTURE(keepGoing);
        fs::remove_all(output());
        fs::create_directory(output());
        const Strings options = keepGoing ? Strings{"--keep-going"} : Strings{};
        const fixture::ProcessResult run = runTool(Strings{"-o", outputText(), "--fixed"} + options
                                                   + Strings{first, utf8(fifo), last});
        CHECK(run.status == 1);
        CHECK(run.standardError == refusal);
        // a.jpg stands before the FIFO and is written either way; b.jpg stands behind it and is
        // written just with --keep-going. The status is 1 in both.
        CHECK(filesIn(output()) == (keepGoing ? Strings{"NEW_a.jpg", "NEW_b.jpg"} : Strings{"NEW_a.jpg"}));
    }
}
#endif

TEST_CASE_FIXTURE(Workspace, "parallel jobs write the same files")
{
    Strings files;
    // Six different sizes, from 90 by 70 up to 155 by 105, so an output written under another
    // file's name would not compare equal.
    for (int i = 0; i < 6; ++i)
        files.push_back(makeJpeg(numbered("p", i), 90 + 13 * i, 70 + 7 * i));
    const fs::path serial = output() / "serial";
    const fs::path parallel = output() / "parallel";
    REQUIRE(fs::create_directory(serial));
    REQUIRE(fs::create_directory(parallel));
    const Strings options{"--percent", "--ratio", "35", "--square", "--rotate", "-90"};
    CHECK(runTool(Strings{"--output", utf8(serial), "--jobs", "1"} + options + files).status == 0);
    CHECK(runTool(Strings{"--output", utf8(parallel), "--jobs", "2"} + options + files).status == 0);
    for (int i = 0; i < 6; ++i) {
        const std::string name = numbered("NEW_p", i);
        CHECK(!contents(serial / name).empty());
        CHECK(contents(parallel / name) == contents(serial / name));
    }
}

// Each argument reaches the program as it was given, blanks, quotes, backslashes and
// Traditional Chinese included: the missing file's name comes back in the message whole. Windows
// refuses quotes and tabs in a file name, so there the output's name is refused first, naming it.
TEST_CASE_FIXTURE(Workspace, "passes every argument through unchanged")
{
    struct Row {
        const char* name;
        std::string argument;
        bool nameRefusedOnWindows;
    };
    // No such file exists, and the tool repeats the argument as it received it. Backslashes at the
    // end matter most where a command line is one string, as on Windows: there they must be
    // doubled before a closing quote or they would escape it. The empty argument must arrive too,
    // leaving nothing between the two colons.
    const Row rows[] = {
        {"Chinese and a blank", "商品 一.jpg", false},
        {"quotes", "a \"quoted\" name.jpg", true},
        {"backslashes, also before the end", "back\\slash\\\\ end\\", false},
        {"a tab", "tab\there.jpg", true},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const fixture::ProcessResult run = runTool({"-o", outputText(), "--fixed", row.argument});
            CAPTURE(run.standardError);
#ifdef _WIN32
            if (row.nameRefusedOnWindows) {
                CHECK(run.status == 2);
                CHECK(run.standardError.starts_with("velmora-convert: '" + row.argument + "' would be written as 'NEW_"
                                                    + row.argument + "', a file name this system refuses"));
                continue;
            }
#endif
            CHECK(run.status == 1);
            CHECK(run.standardError.starts_with("velmora-convert: " + row.argument + ": Cannot open file \""));
        }
    }
}

TEST_CASE_FIXTURE(Workspace, "names the outputs by --name, its counter starting at --start")
{
    const std::string a = makeJpeg("shoe-large.jpg", 300, 200);
    const std::string b = makeJpeg("bag-large.jpg", 200, 300);
    // A picture that is no JPEG takes ".jpg" for {ext}.
    fixture::writeFile((source() / "logo.bmp").string(), fixture::bmpFile(fixture::rgbaQuadrants(100, 100, false), 24));
    const std::string c = utf8(source() / "logo.bmp");
    struct Row {
        Strings options;
        Strings expected;
    };
    // The counter follows the order of the arguments a, b, c, not the alphabet. At width 150 they
    // come out 150 by 100, 150 by 225 and 150 by 150, which is how the row with sizes shows it.
    // {n:3} pads to three digits, so starting at 98 gives 098, 099 and 100. The first two rows
    // expect the same names, so no --name means NEW_{name}{ext}.
    const Row rows[] = {
        {{}, {"NEW_bag-large.jpg", "NEW_logo.jpg", "NEW_shoe-large.jpg"}},
        {{"--name", "NEW_{name}{ext}"}, {"NEW_bag-large.jpg", "NEW_logo.jpg", "NEW_shoe-large.jpg"}},
        {{"--name", "item-{n:3}{ext}"}, {"item-001.jpg", "item-002.jpg", "item-003.jpg"}},
        {{"--name", "item-{n:3}{ext}", "--start", "98"}, {"item-098.jpg", "item-099.jpg", "item-100.jpg"}},
        {{"--name={n}_{w}x{h}.jpg", "--start=0"}, {"0_150x100.jpg", "1_150x225.jpg", "2_150x150.jpg"}},
        {{"--name", "{name}-small{ext}"}, {"bag-large-small.jpg", "logo-small.jpg", "shoe-large-small.jpg"}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.options.empty() ? std::string() : row.options.back());
        fs::remove_all(output());
        fs::create_directory(output());
        const fixture::ProcessResult run
            = runTool(Strings{"-o", outputText(), "--fit-width", "--width", "150"} + row.options + Strings{a, b, c});
        CHECK(run.status == 0);
        CHECK(run.standardError == "");
        CHECK(filesIn(output()) == row.expected);
    }
    // The date is the file's own.
    const fixture::ProcessResult dated = runTool({"-o", outputText(), "--fit-width", "--name", "{date}-{name}", a});
    CHECK(dated.status == 0);
    CHECK(fs::exists(output() / (velmora::fileDateText(source() / "shoe-large.jpg") + "-shoe-large")));
}

TEST_CASE_FIXTURE(Workspace, "refuses a pattern or a name it cannot write before writing anything")
{
    const std::string a = makeJpeg("a.jpg", 64, 48);
    const std::string b = makeJpeg("b.jpg", 64, 48);
    const std::string separator = utf8(fs::path("/").make_preferred());
    struct Row {
        Strings options;
        std::string message;
    };
    // Problems with a pattern or a name get one line; a wrong option value also gets the pointer
    // to --help. kTryHelp loses its last line break there because the check adds one to every
    // message. {w} gives 320 for both files, the default width of a fixed size, and so a clash.
    const Row rows[] = {
        {{"--name", "{nam}{ext}"},
         "--name: '{nam}' in '{nam}{ext}' is no field; the fields are {name} {ext} {n} {n:3} {w} {h} {date}"},
        {{"--name", "x{n"}, "--name: '{n' in 'x{n' is no field; the fields are {name} {ext} {n} {n:3} {w} {h} {date}"},
        {{"--name", ""}, "'A' would get an empty file name from --name ''"},
        {{"--name", "sub/{name}"}, "'A' would be written as 'sub/a', a file name this system refuses"},
        {{"--name", "same.jpg"}, "'A' and 'B' would both be written to 'OUT" + separator + "same.jpg'"},
        {{"--name", "{w}.jpg"}, "'A' and 'B' would both be written to 'OUT" + separator + "320.jpg'"},
        {{"--start", "-1"}, "--start takes a whole number from 0 to 999999, not '-1'\n" + kTryHelp.substr(0, kTryHelp.size() - 1)},
        {{"--existing", "keep"}, "--existing takes replace, skip or number, not 'keep'\n" + kTryHelp.substr(0, kTryHelp.size() - 1)},
    };
    for (const Row& row : rows) {
        CAPTURE(row.message);
        const fixture::ProcessResult run = runTool(Strings{"-o", outputText(), "--fixed"} + row.options + Strings{a, b});
        CHECK(run.status == 2);
        // The placeholders 'A' and 'B' carry their quotes, so a capital A or B elsewhere in a
        // message is left alone.
        const std::map<std::string, std::string> words{{"OUT", outputText()}, {"'A'", "'" + a + "'"}, {"'B'", "'" + b + "'"}};
        CHECK(run.standardError == printed("velmora-convert: " + filledIn({row.message}, words).front() + "\n"));
        CHECK(emptyFolder(output()));
    }
}

TEST_CASE_FIXTURE(Workspace, "replaces, skips or numbers an output already there, and counts the skipped ones")
{
    const std::string a = makeJpeg("a.jpg", 64, 48);
    const std::string b = makeJpeg("b.jpg", 64, 48);
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    struct Row {
        Strings options;
        Strings expected;
        std::string message;
    };
    // Replacing is what happens without --existing. The numbered name sorts ahead of NEW_a.jpg
    // because a blank comes before a full stop.
    const Row rows[] = {
        {{}, {"NEW_a.jpg", "NEW_b.jpg"}, ""},
        {{"--existing", "replace"}, {"NEW_a.jpg", "NEW_b.jpg"}, ""},
        {{"--existing", "skip"}, {"NEW_a.jpg", "NEW_b.jpg"}, "velmora-convert: 1 of 2 skipped: their output files exist\n"},
        {{"--existing", "number"}, {"NEW_a (2).jpg", "NEW_a.jpg", "NEW_b.jpg"}, ""},
    };
    for (const Row& row : rows) {
        CAPTURE(row.message);
        fs::remove_all(output());
        fs::create_directory(output());
        fixture::writeFile(utf8(output() / "NEW_a.jpg"), old);
        const fixture::ProcessResult run = runTool(Strings{"-o", outputText(), "--fixed", "-j", "2"} + row.options + Strings{a, b});
        CHECK(run.status == 0);
        CHECK(run.standardError == printed(row.message));
        CHECK(filesIn(output()) == row.expected);
        // The old file must survive in two rows: a list of three names means the new picture went
        // beside it, and a message with "skipped" means it was not written. In the other two rows
        // the content must have changed, so the comparison has to come out false.
        const bool keptOld = row.expected.size() == 3 || row.message.find("skipped") != std::string::npos;
        CHECK((contents(output() / "NEW_a.jpg") == old) == keptOld);
    }
}

TEST_CASE_FIXTURE(Workspace, "--no-outline leaves the square's bands without the black line")
{
    // 400 by 200 at width 100 becomes 100 by 50, which leaves bands of 25 rows above and below in
    // the square. The points checked, in rows 0 and 10, lie in the upper band and not on the
    // picture.
    fixture::writeJpeg((source() / "wide.jpg").string(), fixture::solid(400, 200, 0, 0, 255), 95);
    const std::string wide = utf8(source() / "wide.jpg");
    for (const bool outline : {true, false}) {
        CAPTURE(outline);
        fs::remove_all(output());
        fs::create_directory(output());
        const Strings switches = outline ? Strings{} : Strings{"--no-outline"};
        const fixture::ProcessResult run = runTool(Strings{"-o", outputText(), "--fit-width", "--width", "100", "--square",
                                                           "-q", "100"} + switches + Strings{wide});
        REQUIRE(run.status == 0);
        const fixture::Image image = fixture::decodeJpeg(contents(output() / "NEW_wide.jpg"));
        REQUIRE(image.width == 100);
        // The top band's first row and first column, black only with the outline.
        for (const std::pair<int, int>& point : {std::pair{50, 0}, std::pair{0, 10}, std::pair{99, 10}}) {
            const int x = point.first;
            const int y = point.second;
            CAPTURE(x);
            CAPTURE(y);
            // The green channel is below 60 on the black line and not on the background, so one
            // comparison serves both passes. The blue of the picture has no green and would pass
            // for the line, which is why the points must stay inside the band.
            CHECK((image.at(x, y)[1] < 60) == outline);
        }
    }
}

#ifndef _WIN32
// The window keeps its sets in ~/.config/Zelq/Quenrik.reg here; a test folder stands in for it.
TEST_CASE_FIXTURE(Workspace, "--preset applies a saved set, the options given overriding it")
{
    const fs::path config = folder() / "config";
    fs::create_directories(config / "Zelq");
    const fs::path presetOutput = folder() / "蝦皮";
    fs::create_directory(presetOutput);
    velmora::OptionSet set;
    // The blank, the semicolon and the Chinese characters put the saved form to the test: fields
    // there are separated by semicolons, as in the damaged set below, so the name's own must come
    // back as part of the name.
    set.name = "蝦皮 1000;方";
    set.options.mode = velmora::SizingMode::FitWidth;
    set.options.width = 120;
    set.options.square = true;
    set.options.background = {0x10, 0x20, 0x30};
    set.options.quality = 70;
    set.options.outline = false;
    // Start 5 with {n:2} gives photo_05.jpg for the first file.
    set.naming = {"{name}_{n:2}{ext}", 5};
    set.outputFolder = utf8(presetOutput);
    std::string escaped;
    // In a .reg file a backslash and a quotation mark inside a quoted value are written with a
    // backslash before them; unescaped, a quotation mark in the set would end the value early.
    for (const char ch : velmora::serialiseOptionSet(set)) {
        if (ch == '\\' || ch == '"')
            escaped += '\\';
        escaped += ch;
    }
    fixture::writeFile(utf8(config / "Zelq/Quenrik.reg"),
                       [&] {
                           // The damaged set stands before the good one, so reading must go on
                           // past it for the first run to succeed.
                           const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n"
                                                    "\"SED_W\"=\"320\"\n"
                                                    "\"PRESET_1\"=\"SET=damaged;SED_W=12\"\n"
                                                    "\"PRESET_2\"=\"" + escaped + "\"\n";
                           return std::vector<std::uint8_t>(text.begin(), text.end());
                       }());
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", utf8(config).c_str(), 1);
    const std::string photo = makeJpeg("photo.jpg", 300, 200);

    // Neither a folder nor a mode is given, which alone would be bad usage; both have to come from
    // the set.
    const fixture::ProcessResult run = runTool({"--preset", set.name, photo});
    CHECK(run.status == 0);
    CHECK(run.standardError == "");
    const fs::path direct = folder() / "direct.jpg";
    velmora::convertImage(source() / "photo.jpg", direct, set.options);
    CHECK(contents(presetOutput / "photo_05.jpg") == contents(direct));

    // Options on the command line win over the set's: mode, size, folder, name.
    const fixture::ProcessResult overridden
        = runTool({"--preset=" + set.name, "-o", outputText(), "--fixed", "--width", "60", "--name", "x{ext}", photo});
    CHECK(overridden.status == 0);
    // Starts from the set's options and changes mode and width, so square, background, quality and
    // outline must still come from the set. The set's mode does not count as a second one beside
    // --fixed, although two modes on the command line are refused.
    velmora::ConversionOptions options = set.options;
    options.mode = velmora::SizingMode::FixedSize;
    options.width = 60;
    velmora::convertImage(source() / "photo.jpg", direct, options);
    CHECK(contents(output() / "x.jpg") == contents(direct));

    // A damaged set is passed over; the others still serve.
    const fixture::ProcessResult damaged = runTool({"--preset", "damaged", photo});
    // A damaged set is reported like a name that was never saved: status 2, with the file that was
    // searched.
    CHECK(damaged.status == 2);
    CHECK(damaged.standardError
          == "velmora-convert: no saved set of options named 'damaged' in " + utf8(config / "Zelq/Quenrik.reg") + "\n"
                 + kTryHelp);
    // The variable belongs to the whole test process, so the tests that run after this one need
    // the old value, or its absence, back.
    if (previous)
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
#endif
