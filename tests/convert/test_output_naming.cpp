// Output names from a pattern, the refusals before anything is written, what becomes of outputs
// already there, and the square's outline, through the batch engine as both callers run it.

#include "convert/core/batch.h"
#include "convert/core/conversion.h"
#include "convert/core/option_set.h"
#include "convert/core/output_path.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Leaves the other options at their defaults, so the height follows from the source's proportions:
// a 200 x 100 source at width 400 comes out 400 x 200.
velmora::ConversionOptions fitWidth(int width)
{
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    options.width = width;
    return options;
}

// Reads the bytes as UTF-8 on every platform. Building the path straight from a std::string would
// use the native narrow encoding on Windows and garble names such as 相片 1.jpg.
fs::path u8path(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Keeps the order of the destinations, so a result can be compared with a list written in source
// order. An empty plan gives an empty list, so a refused plan fails such a comparison instead of
// crashing it.
Strings namesOf(const std::vector<fs::path>& destinations)
{
    Strings names;
    for (const fs::path& destination : destinations)
        names.push_back(fixture::utf8(destination.filename()));
    return names;
}

// Sources of several sizes and formats' names; the files exist so that {w} {h} and {date} can be read.
struct Sources {
    fixture::TemporaryFolder folder;
    std::vector<fs::path> paths;

    explicit Sources(const Strings& names)
    {
        // The widths run 200, 300, 400 and so on in the order of the names, all 100 high. Expected
        // {w} and {h} values below are worked out from these sizes, so adding a name in front of
        // others shifts them.
        int width = 200;
        for (const std::string& name : names) {
            paths.push_back(folder / u8path(name));
            // The contents are JPEG whatever the extension says. A test that expects the size of
            // bag-large.png therefore relies on the size being read from the contents and not from
            // the name.
            fixture::writeJpeg(fixture::utf8(paths.back()), fixture::solid(width, 100, 200, 0, 0));
            width += 100;
        }
    }
};

} // namespace

TEST_CASE("the default pattern names every output exactly as the fixed prefix does")
{
    // Mixes upper-case extensions, names without one ("noext", and ".hidden", whose leading dot
    // starts no extension), a second dot, a name already prefixed and non-ASCII text. No two may
    // lead to the same output, or the plan would report a clash. Nothing is created under /in, so
    // the default pattern has to be planned from the names alone.
    const Strings names{"a.jpg", "b.JPEG", "logo.png", "scan.TIFF", "noext", "NEW_x.jpg", ".hidden", "a.b.webp",
                        "相片 1.jpg", "photo.heic"};
    std::vector<fs::path> sources;
    for (const std::string& name : names)
        sources.push_back(fs::path("/in") / u8path(name));
    const velmora::OutputPlan plan = velmora::planOutputs("/out", sources, {}, {});
    REQUIRE_FALSE(plan.problem);
    // Must stop the test when it fails, because the loop below indexes both lists with the same i.
    REQUIRE(plan.destinations.size() == sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        CHECK(plan.destinations[i] == velmora::outputPathFor("/out", sources[i]));
    // One result is spelt out, since the loop only shows that the two functions agree and would
    // still pass if both were wrong in the same way.
    CHECK(plan.destinations[2] == fs::path("/out/NEW_logo.jpg"));
}

TEST_CASE("a pattern's counter, padding, start number and fields")
{
    Sources sources({"shoe-large.jpg", "bag-large.png", "hat.jpg"});
    // The date depends on when the files are written, so the expected names are built from the
    // text read here. Its length and the all-zero check make sure that the {date} row compares
    // against a real date.
    const std::string date = velmora::fileDateText(sources.paths[0]);
    REQUIRE(date.size() == 8);
    CHECK(date != "00000000");

    struct Case {
        std::string pattern;
        int start;
        Strings expected;
    };
    // The counter starts at the given number and rises by one per source, in source order. Padding
    // sets a least width and cuts nothing: {n:3} from 99 gives 099, 100, 101. Heights are scaled
    // with the width and come out whole: the 300 x 100 source at 640 wide is 213.3 high, named as
    // 213. {ext} gives .jpg even for the .png source.
    const Case cases[] = {
        {"{name}{ext}", 1, {"shoe-large.jpg", "bag-large.jpg", "hat.jpg"}},
        {"{n}", 1, {"1", "2", "3"}},
        {"item_{n:3}{ext}", 1, {"item_001.jpg", "item_002.jpg", "item_003.jpg"}},
        {"item_{n:3}{ext}", 99, {"item_099.jpg", "item_100.jpg", "item_101.jpg"}},
        {"{n:2}-{name}", 0, {"00-shoe-large", "01-bag-large", "02-hat"}},
        {"{name}_{w}x{h}.jpg", 1, {"shoe-large_640x320.jpg", "bag-large_640x213.jpg", "hat_640x160.jpg"}},
        {"{date}_{name}.jpg", 1, {date + "_shoe-large.jpg", date + "_bag-large.jpg", date + "_hat.jpg"}},
        {"小 {name}{ext}", 7, {"小 shoe-large.jpg", "小 bag-large.jpg", "小 hat.jpg"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.pattern);
        const velmora::OutputPlan plan
            = velmora::planOutputs(sources.folder.path(), sources.paths, {c.pattern, c.start}, fitWidth(640));
        REQUIRE_FALSE(plan.problem);
        CHECK(namesOf(plan.destinations) == c.expected);
        // namesOf drops the folder, so the folder is checked separately here.
        CHECK(plan.destinations[0].parent_path() == sources.folder.path());
    }
}

TEST_CASE("{w} and {h} follow the square, the rotation and the orientation as the conversion does")
{
    Sources sources({"wide.jpg"});   // 200 x 100
    velmora::ConversionOptions options = fitWidth(400);
    const velmora::OutputNaming naming{"{w}x{h}", 1};
    CHECK(namesOf(velmora::planOutputs("/out", sources.paths, naming, options).destinations) == Strings{"400x200"});
    // The width is applied before the turn: 200 x 100 becomes 400 x 200 first, and the quarter
    // turn then swaps the sides to 200 x 400. Fitting after the turn would give 400 x 800.
    options.rotation = 90;
    CHECK(namesOf(velmora::planOutputs("/out", sources.paths, naming, options).destinations) == Strings{"200x400"});
    // A half turn keeps the sides at 400 x 200, and the square then takes the longer one for both.
    // The options build on the earlier steps, so their order matters.
    options.rotation = -180;
    options.square = true;
    CHECK(namesOf(velmora::planOutputs("/out", sources.paths, naming, options).destinations) == Strings{"400x400"});
    // The written file says the same.
    velmora::convertImage(sources.paths[0], sources.folder / "out.jpg", fitWidth(400));
    const fixture::Image written = fixture::decodeJpeg(fixture::readFile(fixture::utf8(sources.folder / "out.jpg")));
    CHECK(written.width == 400);
    CHECK(written.height == 200);
}

TEST_CASE("patterns and names refused before anything is written name the first offending file")
{
    // The order fixes the indexes expected below: a.jpg is 0, b.jpg is 1 and a.png is 2.
    Sources sources({"a.jpg", "b.jpg", "a.png"});
    using Kind = velmora::NamingProblem::Kind;
    struct Case {
        std::string pattern;
        Kind kind;
        std::size_t first;
        std::size_t second;
        std::string fault;
    };
    // For a bad pattern the fault is the offending piece with its brace, running to the end of the
    // text when the brace is never closed. For a clash the two indexes are the earliest pair:
    // same.jpg clashes for all three sources, yet 0 and 1 are reported and 2 is not.
    const Case cases[] = {
        {"{nam}{ext}", Kind::BadPattern, 0, 0, "{nam}"},
        {"x_{n", Kind::BadPattern, 0, 0, "{n"},
        {"{n:0}", Kind::BadPattern, 0, 0, "{n:0}"},
        {"", Kind::EmptyName, 0, 0, ""},
        {"out/{name}", Kind::RefusedName, 0, 0, ""},
        {".", Kind::RefusedName, 0, 0, ""},
        {"same.jpg", Kind::Clash, 0, 1, ""},
        {"NEW_{name}{ext}", Kind::Clash, 0, 2, ""},   // a.jpg and a.png both become NEW_a.jpg
        {"{w}.jpg", Kind::Clash, 0, 1, ""},           // every output is 400 wide
#ifdef _WIN32
        {"{name}?{ext}", Kind::RefusedName, 0, 0, ""},
        {"{name}:{ext}", Kind::RefusedName, 0, 0, ""},
        {"CON{ext}", Kind::RefusedName, 0, 0, ""},
        {"{name}.", Kind::RefusedName, 0, 0, ""},
#else
        {"{name}?{ext}", Kind::Clash, 0, 2, ""},      // '?' and ':' are ordinary characters here
#endif
    };
    for (const Case& c : cases) {
        CAPTURE(c.pattern);
        const velmora::OutputPlan plan = velmora::planOutputs(sources.folder.path(), sources.paths, {c.pattern, 1},
                                                              fitWidth(400));
        REQUIRE(plan.problem);
        // A plan is all or nothing: one refused name leaves no destinations at all, so a caller
        // cannot start on part of a batch.
        CHECK(plan.destinations.empty());
        CHECK(plan.problem->kind == c.kind);
        // The second index is compared only for a clash, the one kind that involves two files. The
        // zeros in the other rows are fillers and are not checked.
        if (c.kind == Kind::Clash) {
            CHECK(plan.problem->first == c.first);
            CHECK(plan.problem->second == c.second);
        } else {
            CHECK(plan.problem->first == c.first);
        }
        CHECK(plan.problem->patternFault == c.fault);
    }
    CHECK(velmora::fileNameFault(u8path("")) == velmora::NameFault::Empty);
    CHECK(velmora::fileNameFault(u8path("..")) == velmora::NameFault::Refused);
    // A backslash separates folders on Windows and is an ordinary character in a name elsewhere,
    // so the same text has two right answers.
    CHECK(velmora::fileNameFault(u8path("a\\b")) ==
#ifdef _WIN32
          velmora::NameFault::Refused
#else
          velmora::NameFault::None
#endif
    );
}

TEST_CASE("an output already there is replaced, kept or numbered, and the batch says which it kept")
{
    using velmora::ExistingOutput;
    for (const ExistingOutput existing : {ExistingOutput::Replace, ExistingOutput::Skip, ExistingOutput::Number}) {
        CAPTURE(int(existing));
        // Each policy runs with one job and with two, as the result must not depend on how the
        // items are shared out. The folder is made anew for every combination because each run
        // changes the outputs the next would find.
        for (const unsigned jobs : {1u, 2u}) {
            fixture::TemporaryFolder folder;
            fs::create_directory(folder / "out");
            std::vector<velmora::BatchItem> items;
            for (const std::string name : {"a", "b", "c"}) {
                const fs::path source = folder / (name + ".jpg");
                fixture::writeJpeg(fixture::utf8(source), fixture::solid(300, 200, 10, 200, 30));
                items.push_back({source, folder / "out" / ("NEW_" + name + ".jpg")});
            }
            // a and c are there from an earlier run, and so is c's first numbered name.
            const std::vector<std::uint8_t> old{'o', 'l', 'd'};
            fixture::writeFile(fixture::utf8(folder / "out/NEW_a.jpg"), old);
            fixture::writeFile(fixture::utf8(folder / "out/NEW_c.jpg"), old);
            fixture::writeFile(fixture::utf8(folder / "out/NEW_c (2).jpg"), old);
            velmora::ConversionOptions options = fitWidth(120);
            options.existing = existing;
            const velmora::BatchOutcome outcome = velmora::convertBatch(items, options, {jobs, velmora::conversionMemoryBound(), {}}, true);
            CHECK(outcome.failures.empty());
            CHECK_FALSE(outcome.cancelled);
            // Old means byte for byte what was planted. New means that the file decodes as a JPEG
            // of the width asked for, 120, which the three planted bytes cannot do.
            const auto isOld = [&](const char* name) { return fixture::readFile(fixture::utf8(folder / "out" / name)) == old; };
            const auto isNew = [&](const char* name) {
                return fixture::decodeJpeg(fixture::readFile(fixture::utf8(folder / "out" / name))).width == 120;
            };
            switch (existing) {
            case ExistingOutput::Replace:
                // Under Replace "NEW_c (2).jpg" belongs to no item, so it has to remain in the
                // listing beside the three written outputs.
                CHECK(outcome.written == 3);
                CHECK(outcome.keptExisting.empty());
                CHECK(fixture::namesIn(folder / "out") == Strings{"NEW_a.jpg", "NEW_b.jpg", "NEW_c (2).jpg", "NEW_c.jpg"});
                CHECK(isNew("NEW_a.jpg"));
                CHECK(isNew("NEW_c.jpg"));
                break;
            case ExistingOutput::Skip:
                CHECK(outcome.written == 1);
                // These are positions in items: a is 0 and c is 2. The comparison fixes ascending
                // order, also when two jobs finish out of turn. Kept outputs count neither as
                // written nor as failures.
                CHECK(outcome.keptExisting == std::vector<std::size_t>{0, 2});
                CHECK(isOld("NEW_a.jpg"));
                CHECK(isNew("NEW_b.jpg"));
                CHECK(isOld("NEW_c.jpg"));
                break;
            case ExistingOutput::Number:
                CHECK(outcome.written == 3);
                CHECK(outcome.keptExisting.empty());
                // The listing is sorted by character, and a space comes before a dot, which puts
                // "NEW_a (2).jpg" ahead of "NEW_a.jpg".
                CHECK(fixture::namesIn(folder / "out")
                      == Strings{"NEW_a (2).jpg", "NEW_a.jpg", "NEW_b.jpg", "NEW_c (2).jpg", "NEW_c (3).jpg", "NEW_c.jpg"});
                CHECK(isOld("NEW_a.jpg"));
                CHECK(isNew("NEW_a (2).jpg"));
                CHECK(isNew("NEW_b.jpg"));
                CHECK(isOld("NEW_c (2).jpg"));
                // Numbering starts at 2 and moves on past names already taken: a gets (2), while c
                // finds (2) occupied and gets (3). b has no earlier output and keeps its plain
                // name.
                CHECK(isNew("NEW_c (3).jpg"));
                break;
            }
        }
    }
}

TEST_CASE("the square's outline is drawn by default and left out when switched off")
{
    fixture::TemporaryFolder folder;
    const fs::path source = folder / "wide.jpg";
    fixture::writeJpeg(fixture::utf8(source), fixture::solid(400, 200, 0, 0, 255));
    // The 400 x 200 source shrinks to 200 x 100, so the 200 x 200 square has 100 spare rows, split
    // above and below the picture. The rows sampled below, 0, 20 and 25, all lie in the upper
    // white band, clear of the blue.
    velmora::ConversionOptions options = fitWidth(200);
    options.square = true;
    options.background = {255, 255, 255};
    // Top quality keeps the one-pixel line distinct from the white beside it. The checks still use
    // wide margins, as JPEG does not return exact colours.
    options.quality = 100;
    for (const bool outline : {true, false}) {
        CAPTURE(outline);
        options.outline = outline;
        const fs::path output = folder / (outline ? "with.jpg" : "without.jpg");
        velmora::convertBatch({{source, output}}, options, {1, velmora::conversionMemoryBound(), {}}, true);
        const fixture::Image image = fixture::decodeJpeg(fixture::readFile(fixture::utf8(output)));
        REQUIRE(image.width == 200);
        REQUIRE(image.height == 200);
        // The band above the picture: its corner and the middle of its top row, then a pixel inside it.
        for (const std::pair<int, int>& point : {std::pair{0, 0}, std::pair{100, 0}, std::pair{0, 20}, std::pair{199, 20}}) {
            const int x = point.first;
            const int y = point.second;
            CAPTURE(x);
            CAPTURE(y);
            const std::uint8_t* pixel = image.at(x, y);
            // Points on row 20 at both edges show that the line runs round the whole square and
            // not just round the picture.
            if (outline) {
                CHECK(pixel[0] < 60);
                CHECK(pixel[1] < 60);
            } else {
                CHECK(pixel[0] > 200);
                CHECK(pixel[1] > 200);
                CHECK(pixel[2] > 200);
            }
        }
        // This pixel must stay light with either setting: the outline is a line at the edge and
        // must not spill into the band.
        const std::uint8_t* inside = image.at(100, 25);
        CHECK(inside[0] > 200);
    }
}

TEST_CASE("a saved set of options reads back as written, and a damaged one as nothing")
{
    velmora::OptionSet set;
    // The name, the pattern and the folder hold semicolons or backslashes, the characters with a
    // meaning of their own in the saved text, so each of them exercises the escaping.
    set.name = "露天; 1000\\方";
    set.options.mode = velmora::SizingMode::FitHeight;
    set.options.width = 1600;
    set.options.height = 1000;
    set.options.percent = 35;
    set.options.square = true;
    set.options.centre = false;
    set.options.background = {1, 2, 3};
    set.options.rotation = -270;
    set.options.quality = 77;
    set.options.autoOrient = true;
    set.options.smooth = true;
    set.options.maxKb = 300;
    set.options.outline = false;
    set.options.existing = velmora::ExistingOutput::Number;
    set.naming = {"{name};{n:4}{ext}", 42};
    set.outputFolder = "C:\\賣場\\out;1";
    const std::string text = velmora::serialiseOptionSet(set);
    // A semicolon ends a field, so one inside a value is written with a backslash before it, and a
    // backslash is doubled. Unescaped, the name would be cut after 露天.
    CHECK(text.starts_with("SET=露天\\; 1000\\\\方;SIZING_MODE=3;SED_W=1600;SED_H=1000;"));
    const std::optional<velmora::OptionSet> read = velmora::parseOptionSet(text);
    REQUIRE(read);
    CHECK(read->name == set.name);
    CHECK(read->options.mode == set.options.mode);
    CHECK(read->options.width == 1600);
    CHECK(read->options.height == 1000);
    CHECK(read->options.percent == 35);
    CHECK(read->options.square);
    CHECK_FALSE(read->options.centre);
    CHECK(read->options.background.r == 1);
    CHECK(read->options.background.b == 3);
    CHECK(read->options.rotation == -270);
    CHECK(read->options.quality == 77);
    CHECK(read->options.autoOrient);
    CHECK(read->options.smooth);
    CHECK(read->options.maxKb == 300);
    CHECK_FALSE(read->options.outline);
    CHECK(read->options.existing == velmora::ExistingOutput::Number);
    CHECK(read->naming.pattern == set.naming.pattern);
    CHECK(read->naming.start == 42);
    CHECK(read->outputFolder == set.outputFolder);
    // Writing the result again also covers what is not compared one by one above, such as the
    // green of the background.
    CHECK(velmora::serialiseOptionSet(*read) == text);

    // Fields missing take the defaults; unknown ones are passed over.
    const auto sparse = velmora::parseOptionSet("SET=a;LATER_FIELD=x");
    REQUIRE(sparse);
    CHECK(sparse->options.quality == 90);
    CHECK(sparse->options.outline);
    CHECK(sparse->naming.pattern == velmora::kDefaultNamePattern);

    // One bad field refuses the whole set instead of falling back to a default. The list covers a
    // missing or empty name, numbers out of place or not numbers, choices that do not exist, a
    // pattern with an unknown field, a field without "=", and a backslash at the end with nothing
    // left to escape.
    for (const char* damaged : {"", "SED_W=100", "SET=", "SET=a;SED_W=20", "SET=a;SED_W=abc", "SET=a;CBX_ROTATE=7",
                                "SET=a;CBX_EXISTING=3", "SET=a;EDT_NAME={nope}", "SET=a;SED_Q", "SET=a\\"}) {
        CAPTURE(damaged);
        CHECK_FALSE(velmora::parseOptionSet(damaged));
    }
}
