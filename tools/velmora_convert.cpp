// velmora-convert: the window's conversion from a script. Every FILE becomes DIR/NEW_<name>, or
// what --name makes of it, through the same core function the window calls, on as many worker
// threads as asked; --preset starts from one of the window's saved sets of options.

#include "convert/core/conversion.h"
#include "convert/core/batch.h"
#include "convert/core/batch_memory.h"
#include "convert/core/option_set.h"
#include "convert/core/output_path.h"
#include "convert/core/rotation.h"
#include "interrupt.h"
#include "saved_option_sets.h"
#include "velmora_version.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
// The Windows C runtime spells these two with an underscore; the mapping lets Console use the
// POSIX names on both systems.
#define isatty _isatty
#define fileno _fileno
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string rangeText(velmora::IntRange range)
{
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

// Joins the choices with single spaces. The help and the --rotate error both use it, so they list
// exactly what parseRotation accepts.
std::string rotationChoicesText()
{
    std::string text;
    for (const std::string_view choice : velmora::kRotationChoices) {
        if (!text.empty())
            text += ' ';
        text += choice;
    }
    return text;
}

std::string usage()
{
    // A default-constructed set of options supplies most of the defaults printed below, so those
    // follow the core. The defaults written out as plain text, such as ffffff, the rotation 0 and
    // the start 1, have to be kept in step by hand.
    const velmora::ConversionOptions defaults;
    return "usage: velmora-convert -o DIR MODE [OPTIONS] FILE...\n"
           "       velmora-convert --preset NAME [-o DIR] [MODE] [OPTIONS] FILE...\n"
           "Converts every FILE (a JPEG, PNG, WebP, HEIC, GIF, TIFF or BMP picture) into DIR/"
           + std::string(velmora::kOutputPrefix) + "<file name>,\n"
           "with .jpg in place of the extension of a picture that is no JPEG.\n"
           "  -o, --output DIR  the folder the new files go into\n"
           "  --preset NAME     start from the window's saved set of options NAME (設定組),\n"
           "                    its folder and mode included; the options given here override it\n"
           "MODE, exactly one of:\n"
           "  --fixed           fit inside --width x --height\n"
           "  --fit-width       width --width, height in proportion\n"
           "  --fit-height      height --height, width in proportion\n"
           "  --percent         --ratio per cent\n"
           "OPTIONS:\n"
           "  --width N         " + rangeText(velmora::kSideRange) + ", default " + std::to_string(defaults.width) + "\n"
           "  --height N        " + rangeText(velmora::kSideRange) + ", default " + std::to_string(defaults.height) + "\n"
           "  --ratio N         " + rangeText(velmora::kPercentRange) + ", default " + std::to_string(defaults.percent) + "\n"
           "  --square          square canvas\n"
           "  --background RRGGBB   canvas colour as six hex digits, default ffffff\n"
           "  --no-center       do not centre (centring is on by default)\n"
           "  --rotate TEXT     one of " + rotationChoicesText() + ", default 0\n"
           "  --auto-orient     turn each photo upright by its EXIF orientation first\n"
           "  -q, --quality N   " + rangeText(velmora::kQualityRange) + ", default " + std::to_string(defaults.quality) + "\n"
           "  --no-outline      no black line along the border of the square canvas\n"
           "  --smooth          resample pictures made smaller (Lanczos-3) instead of picking pixels\n"
           "  --max-kb N        " + rangeText(velmora::kMaxKbRange) + ": lower the quality until each file is at most\n"
           "                    N KB (down to " + std::to_string(velmora::kQualityRange.low) + "); 0, the default, sets no limit\n"
           "  --name PATTERN    name the outputs by PATTERN, default " + std::string(velmora::kDefaultNamePattern) + ":\n"
           "                    {name} the file's name without extension, {ext} its extension\n"
           "                    (.jpg for a picture that is no JPEG), {n} a counter in the order of\n"
           "                    the FILEs, {n:3} padded to 001, {w} {h} the output's pixel size,\n"
           "                    {date} the file's date as yyyymmdd\n"
           "  --start N         where {n} starts, " + rangeText(velmora::kNameStartRange) + ", default 1\n"
           "  --existing WHAT   an output file already there: replace (the default), skip,\n"
           "                    or number (keep it; the new one gets \" (2)\", \" (3)\"...)\n"
           "  --keep-colour-numbers  leave the colour numbers of a picture with a colour profile\n"
           "                    as stored instead of converting its colours to sRGB\n"
           "  -j, --jobs N      conversions at once, default the number of processors\n"
           "  --keep-going      go on after a file fails (default: stop)\n"
           "  -h, --help        show this help\n"
           "  --version         show the version\n";
}

constexpr std::string_view kTryHelp = "Try 'velmora-convert --help'.";

std::filesystem::path pathFromUtf8(std::string_view text)
{
    // A path built from char8_t text is read as UTF-8 on every system; built from plain char, it
    // would be read in the system's narrow encoding on Windows.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Thrown while the arguments are parsed and caught in run(), which prints the message with
// kTryHelp and ends with status 2. Only parseArguments runs inside that try block, so code called
// later must report its problems another way.
struct UsageError {
    std::string message;
};

// Filled in two steps: parseArguments sets everything but the destinations, then planNames adds
// those. convertAll reads both lists by the same index, so it must not run before planNames has
// succeeded.
struct Job {
    std::filesystem::path output;
    velmora::ConversionOptions options;
    velmora::OutputNaming naming;
    unsigned jobs = 1;
    bool keepGoing = false;
    // Kept as typed, because messages quote them; they become paths where they are used.
    std::vector<std::string> files;
    std::vector<std::filesystem::path> destinations;   // one per file, once the names are planned
};

int parseInt(std::string_view option, std::string_view text, velmora::IntRange range)
{
    int value = 0;
    // from_chars stops at the first character that is no digit, so the end has to be compared too:
    // "80%" yields 80 with the end at '%' and is refused. Empty text and numbers too large for an
    // int come back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !range.contains(value))
        throw UsageError{std::string(option) + " takes a whole number from " + std::to_string(range.low) + " to "
                         + std::to_string(range.high) + ", not '" + std::string(text) + "'"};
    return value;
}

velmora::Rgb parseColour(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The length is checked because from_chars would also accept fewer digits, such as "fff".
    if (text.size() != 6 || error != std::errc() || end != text.data() + text.size())
        throw UsageError{"--background takes six hex digits RRGGBB, not '" + std::string(text) + "'"};
    // Each cast keeps the lowest eight bits. "ff8000" gives 0xff8000: shifted by 16 it is 0xff,
    // shifted by 8 it is 0xff80 and keeps 0x80, and unshifted it keeps 0x00.
    return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
}

// The tool takes only the turns the window offers.
int parseRotation(std::string_view text)
{
    // The text is compared as typed, so another spelling of a listed turn is refused as well.
    const auto& choices = velmora::kRotationChoices;
    if (std::find(choices.begin(), choices.end(), text) == choices.end())
        throw UsageError{"--rotate takes one of " + rotationChoicesText() + ", not '" + std::string(text) + "'"};
    // The namespace has to be written out: without it this function would call itself.
    return velmora::parseRotation(text);
}

// One option as typed: "--name", "--name=value", "-x" or "-xvalue". Short options stand for
// their long names, so both spellings go through the same handling.
struct OptionWord {
    // With "-q 500" the error names "-q" and not "--quality", which the user never typed.
    std::string_view written;                    // the option as the user typed it, for messages
    std::string_view name;                       // its long name
    // Empty text and no value are different things: "--name=" attaches an empty value, so the next
    // word is not taken as the value.
    std::optional<std::string_view> attachedValue;
};

// An unknown letter gives an empty name, which splitOption turns into the error.
std::string_view longNameOf(char shortName)
{
    switch (shortName) {
    case 'h': return "--help";
    case 'o': return "--output";
    case 'q': return "--quality";
    case 'j': return "--jobs";
    default: return {};
    }
}

// Needs a word of at least two characters that starts with '-', since arg[1] is read unchecked;
// parseArguments sorts out all other words first. The views returned point into the argument
// itself or at literals, so nothing is copied.
OptionWord splitOption(std::string_view arg)
{
    if (arg.substr(0, 2) == "--") {
        // Only the first '=' separates, so a value may hold more of them: "--name=a=b" has the
        // value "a=b". The long name is not checked here; an unknown one falls through to the last
        // branch in parseArguments.
        const auto eq = arg.find('=');
        if (eq == std::string_view::npos)
            return {arg, arg, std::nullopt};
        return {arg.substr(0, eq), arg.substr(0, eq), arg.substr(eq + 1)};
    }
    const std::string_view written = arg.substr(0, 2);
    const std::string_view name = longNameOf(arg[1]);
    if (name.empty())
        throw UsageError{"unknown option '" + std::string(written) + "'"};
    if (arg.size() == 2)
        return {written, name, std::nullopt};
    // "-q80" becomes --quality with the value "80". Short options cannot be bundled: "-hq" is
    // --help with the value "q", which is then refused because --help takes none.
    return {written, name, arg.substr(2)};
}

velmora::ExistingOutput parseExisting(std::string_view text)
{
    if (text == "replace")
        return velmora::ExistingOutput::Replace;
    if (text == "skip")
        return velmora::ExistingOutput::Skip;
    if (text == "number")
        return velmora::ExistingOutput::Number;
    throw UsageError{"--existing takes replace, skip or number, not '" + std::string(text) + "'"};
}

struct Parsed {
    bool help = false;
    bool version = false;
    Job job;
};

// The --preset NAME given before any "--", looked for first: the other options apply on top of it.
std::optional<std::string> presetNameOf(int argc, char** argv)
{
    std::optional<std::string> name;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        // A --preset that is the last word is left alone here; parseArguments meets it again and
        // reports the missing value. When the option is repeated, the last name counts.
        if (arg == "--preset" && i + 1 < argc)
            name = argv[++i];
        else if (arg.starts_with("--preset="))
            name = std::string(arg.substr(9));
    }
    return name;
}

// The saved set of that name; a damaged set is passed over as the window passes it over.
velmora::OptionSet savedSet(const std::string& name)
{
    // The saved sets are read only when a preset was asked for. Names must match exactly, and if
    // two sets share one, the first in stored order is used.
    const SavedOptionSets saved = readSavedOptionSets();
    for (const std::string& text : saved.texts) {
        if (const std::optional<velmora::OptionSet> set = velmora::parseOptionSet(text); set && set->name == name)
            return *set;
    }
    throw UsageError{"no saved set of options named '" + name + "' in " + saved.location};
}

// The preset is laid down first and the words are then applied from left to right, so an option
// given here overrides the saved one wherever --preset stands, and a repeated option keeps its
// last value. The sizing mode is the exception: giving it twice is an error. Throws UsageError for
// anything it cannot accept.
Parsed parseArguments(int argc, char** argv)
{
    Parsed parsed;
    Job& job = parsed.job;
    std::optional<velmora::SizingMode> mode;
    bool haveOutput = false;
    // hardware_concurrency() may return 0 when the number is unknown, and the batch needs at least
    // one worker.
    job.jobs = std::max(1u, std::thread::hardware_concurrency());
    // Kept apart from mode, because setMode refuses a second choice; a mode on the command line
    // may replace the preset's.
    std::optional<velmora::SizingMode> presetMode;
    if (const std::optional<std::string> preset = presetNameOf(argc, argv)) {
        const velmora::OptionSet set = savedSet(*preset);
        job.options = set.options;
        job.naming = set.naming;
        presetMode = set.options.mode;
        // A set saved without a folder leaves haveOutput false, so --output is still required.
        if (!set.outputFolder.empty()) {
            job.output = pathFromUtf8(set.outputFolder);
            haveOutput = true;
        }
    }

    // Refuses any second mode option, even the same one again.
    auto setMode = [&mode](velmora::SizingMode chosen) {
        if (mode)
            throw UsageError{"give exactly one of --fixed, --fit-width, --fit-height, --percent"};
        mode = chosen;
    };

    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Files and options may be mixed. A lone "-" or an empty word is too short to be an option
        // and counts as a file; after "--" every word does.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            job.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionWord word = splitOption(arg);
        // Takes the attached value or else the next word. i is captured by reference, so the loop
        // steps past a word used as a value, even one that begins with '-'. Call it at most once
        // per option, or a second word is swallowed.
        auto value = [&]() -> std::string_view {
            if (word.attachedValue)
                return *word.attachedValue;
            if (i + 1 >= argc)
                throw UsageError{std::string(word.written) + " needs a value"};
            return argv[++i];
        };
        // For options without a value: "--square=yes" is refused instead of having its "yes"
        // ignored.
        auto flag = [&] {
            if (word.attachedValue)
                throw UsageError{std::string(word.written) + " takes no value"};
        };
        // Short options arrive here under their long names. The preset has already been applied,
        // so its branch calls value() only to step over the name.
        const std::string_view name = word.name;

        // Help and version are only noted here, so a wrong word elsewhere on the line is still
        // reported instead of the help.
        if (name == "--help") { flag(); parsed.help = true; }
        else if (name == "--version") { flag(); parsed.version = true; }
        else if (name == "--output") { job.output = pathFromUtf8(value()); haveOutput = true; }
        else if (name == "--fixed") { flag(); setMode(velmora::SizingMode::FixedSize); }
        else if (name == "--fit-width") { flag(); setMode(velmora::SizingMode::FitWidth); }
        else if (name == "--fit-height") { flag(); setMode(velmora::SizingMode::FitHeight); }
        else if (name == "--percent") { flag(); setMode(velmora::SizingMode::Percentage); }
        else if (name == "--width") job.options.width = parseInt(word.written, value(), velmora::kSideRange);
        else if (name == "--height") job.options.height = parseInt(word.written, value(), velmora::kSideRange);
        else if (name == "--ratio") job.options.percent = parseInt(word.written, value(), velmora::kPercentRange);
        else if (name == "--square") { flag(); job.options.square = true; }
        else if (name == "--background") job.options.background = parseColour(value());
        else if (name == "--no-center") { flag(); job.options.centre = false; }
        else if (name == "--rotate") job.options.rotation = parseRotation(value());
        else if (name == "--auto-orient") { flag(); job.options.autoOrient = true; }
        else if (name == "--quality") job.options.quality = parseInt(word.written, value(), velmora::kQualityRange);
        else if (name == "--smooth") { flag(); job.options.smooth = true; }
        else if (name == "--no-outline") { flag(); job.options.outline = false; }
        else if (name == "--name") job.naming.pattern = value();
        else if (name == "--start") job.naming.start = parseInt(word.written, value(), velmora::kNameStartRange);
        else if (name == "--existing") job.options.existing = parseExisting(value());
        else if (name == "--preset") value();
        else if (name == "--max-kb") job.options.maxKb = parseInt(word.written, value(), velmora::kMaxKbRange);
        else if (name == "--keep-colour-numbers") { flag(); job.options.convertColours = false; }
        else if (name == "--jobs") job.jobs = unsigned(parseInt(word.written, value(), {1, 1024}));
        else if (name == "--keep-going") { flag(); job.keepGoing = true; }
        else throw UsageError{"unknown option '" + std::string(word.written) + "'"};
    }
    // Leaves before the checks for completeness, so that --help works without a mode, folder or
    // file.
    if (parsed.help || parsed.version)
        return parsed;

    // The preset's mode counts only when the command line gave none.
    if (!mode)
        mode = presetMode;
    if (!mode)
        throw UsageError{"give exactly one of --fixed, --fit-width, --fit-height, --percent"};
    // An empty path is tested too, because --output may be given with empty text.
    if (!haveOutput || job.output.empty())
        throw UsageError{"--output DIR is missing"};
    if (job.files.empty())
        throw UsageError{"no FILE to convert"};

    // job.options may still hold the preset's mode, so the one finally chosen is written over it.
    job.options.mode = *mode;
    return parsed;
}

// The window shows the message alone; a script user also gets libjpeg's reason behind its number.
std::string describeFailure(const velmora::BatchFailure& failure)
{
    if (failure.detail.empty())
        return failure.message;
    return failure.message + " (" + failure.detail + ")";
}

// What the batch reports, as it reports it: in list order, one event at a time. The progress
// line is kept up to date on a terminal only.
class Console {
public:
    // Keeps a reference to the job, which must outlive the console. Whether stderr is a terminal
    // is asked once; in a log file or pipe the rewritten progress line would only be clutter.
    explicit Console(const Job& job)
        : job_(job)
        , progress_(isatty(fileno(stderr)) != 0)
    {
    }

    velmora::BatchEvents events()
    {
        // The callbacks capture this console, so it has to outlive the batch that holds them;
        // convertAll declares it first for that reason.
        velmora::BatchEvents events;
        events.written = [this](std::size_t written, std::size_t total) { showProgress(written, total); };
        events.failed = [this](const velmora::BatchFailure& failure) { failed(failure); };
        return events;
    }

    // Ends the progress line, so that the next output starts on a line of its own.
    void close()
    {
        if (progress_ && shown_)
            std::fputs("\n", stderr);
    }

private:
    void failed(const velmora::BatchFailure& failure)
    {
        // Returns to the first column and erases the line; otherwise the rest of the counter could
        // remain beside the message.
        if (progress_ && shown_)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "velmora-convert: %s: %s\n", job_.files[failure.index].c_str(),
                     describeFailure(failure).c_str());
        // The message ended with a newline, so no progress line is open now and close() must not
        // add an empty line.
        shown_ = false;
    }

    void showProgress(std::size_t written, std::size_t total)
    {
        if (progress_) {
            std::fprintf(stderr, "\r%zu/%zu", written, total);
            std::fflush(stderr);
            shown_ = true;
        }
    }

    const Job& job_;
    bool progress_;
    bool shown_ = false;
};

// The way back from pathFromUtf8, for messages. The bytes are copied one by one because a
// std::u8string does not convert to a std::string.
std::string displayed(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The outputs' names as --name makes them. A name that cannot be written (empty, holding a
// character the file system refuses) or two inputs writing one output file, where which of them
// survives would depend on timing, refuse the run before anything is written.
std::optional<std::string> planNames(Job& job)
{
    // Built in the order of job.files, so the indices in a reported problem also point into that
    // list.
    std::vector<std::filesystem::path> sources;
    for (const std::string& file : job.files)
        sources.push_back(pathFromUtf8(file));
    velmora::OutputPlan plan = velmora::planOutputs(job.output, sources, job.naming, job.options);
    if (!plan.problem) {
        // The only change made to the job, and only when every name is usable; on a problem the
        // destinations stay empty.
        job.destinations = std::move(plan.destinations);
        return std::nullopt;
    }
    const velmora::NamingProblem& problem = *plan.problem;
    using Kind = velmora::NamingProblem::Kind;
    switch (problem.kind) {
    case Kind::BadPattern:
        return "--name: '" + problem.patternFault + "' in '" + job.naming.pattern
               + "' is no field; the fields are {name} {ext} {n} {n:3} {w} {h} {date}";
    case Kind::EmptyName:
        return "'" + job.files[problem.first] + "' would get an empty file name from --name '" + job.naming.pattern + "'";
    case Kind::RefusedName:
        return "'" + job.files[problem.first] + "' would be written as '" + displayed(problem.name)
               + "', a file name this system refuses";
    // Leaves the switch for the message below, the only one that names two inputs. With every kind
    // listed and no default, compilers can warn when a new kind is added; until it has a case, it
    // would get the clash message.
    case Kind::Clash:
        break;
    }
    return "'" + job.files[problem.first] + "' and '" + job.files[problem.second] + "' would both be written to '"
           + displayed(velmora::inOutputFolder(job.output, problem.name)) + "'";
}

// Checked once before the run, so that a wrong output folder gives one message, not one per file.
std::optional<std::string> findOutputFolderProblem(const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    // Tested before error, because a missing folder may set that as well; this way the text is the
    // same either way.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::generic_category().message(ENOENT);
    if (error)
        return error.message();
    if (!std::filesystem::is_directory(status))
        return std::generic_category().message(ENOTDIR);
#ifndef _WIN32
    // Creating files in a folder takes both write and search permission. errno is read at once,
    // before another call can change it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::generic_category().message(errno);
#endif
    return std::nullopt;
}

// What stands in the way of the run, as the message and exit status to end with; 0 when none.
int checkBeforeRun(Job& job)
{
    // Names come first, so a name problem is reported even if the folder is wrong too. It ends
    // with status 2, like a mistake in the arguments, while a folder problem ends with 1.
    if (const auto refusal = planNames(job)) {
        std::cerr << "velmora-convert: " << *refusal << "\n";
        return 2;
    }
    if (const auto problem = findOutputFolderProblem(job.output)) {
        std::cerr << "velmora-convert: output folder '" << displayed(job.output) << "': " << *problem << "\n";
        return 1;
    }
    return 0;
}

// Runs the files through the batch engine on job.jobs worker threads; its rules decide what is
// written when a file fails (see convert/core/batch.h). Ctrl+C (or SIGTERM) cancels the batch:
// the conversions in flight stop at their next row and leave nothing behind, the outputs
// already written stay, and the status is the shell's for that signal (130 for Ctrl+C).
int convertAll(const Job& job)
{
    // One item per file in the same order, because Console looks up a failure's index in
    // job.files.
    std::vector<velmora::BatchItem> items;
    items.reserve(job.files.size());
    for (std::size_t i = 0; i < job.files.size(); ++i)
        items.push_back({pathFromUtf8(job.files[i]), job.destinations[i]});
    const velmora::BatchLimits limits{job.jobs, velmora::conversionMemoryBound(), velmora::conversionMemoryOfFile};
    Console console(job);
    // The flag is passed inverted: the batch is told whether to stop at a failure, the tool
    // whether to go on.
    velmora::BatchConversion batch(std::move(items), job.options, limits, !job.keepGoing, console.events());
    velmora::BatchOutcome outcome;
    int interrupted = 0;
    {
        // The watch exists before the batch starts, so an early Ctrl+C is caught too. It is
        // declared after the batch and ends with this block, so its callback, which runs on
        // another thread, cannot reach a batch that is already gone.
        const InterruptWatch interrupts([&batch] { batch.cancel(); });
        batch.start();
        outcome = batch.wait();
        // Must be read while the watch still exists; the copy is used after the block.
        interrupted = interrupts.signalNumber();
    }
    console.close();
    // This count and the skipped files below are only reported; neither changes the exit status.
    if (outcome.overLimit > 0)
        std::fprintf(stderr, "velmora-convert: %zu of %zu written %s larger than %d KB even at quality %d\n",
                     outcome.overLimit, outcome.written, outcome.overLimit == 1 ? "is" : "are", job.options.maxKb,
                     velmora::kQualityRange.low);
    if (!outcome.keptExisting.empty())
        std::fprintf(stderr, "velmora-convert: %zu of %zu skipped: their output files exist\n",
                     outcome.keptExisting.size(), outcome.total);
    // Goes before the failures, so a cancelled run ends with the signal's status even if files
    // failed: 128 + 2 = 130 for SIGINT, 128 + 15 = 143 for SIGTERM.
    if (interrupted != 0) {
        std::fprintf(stderr, "velmora-convert: cancelled, %zu of %zu written\n", outcome.written, outcome.total);
        return 128 + interrupted;
    }
    return outcome.failures.empty() ? 0 : 1;
}

} // namespace

// Shared by both entry points; expects UTF-8 arguments that stay valid until it returns, since
// parsing keeps views into them. Ends with 0 for success, 1 for a failed file or unusable folder,
// 2 for a mistake in the arguments, or 128 plus the signal number.
int run(int argc, char** argv)
{
    Parsed parsed;
    try {
        parsed = parseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "velmora-convert: " << error.message << "\n" << kTryHelp << "\n";
        return 2;
    }
    // Help goes to stdout, so that it can be piped, and the errors go to stderr. When both are
    // given, --help wins over --version.
    if (parsed.help) {
        std::cout << usage();
        return 0;
    }
    if (parsed.version) {
        std::cout << "velmora-convert " << velmora::kVersion << "\n";
        return 0;
    }
    // A status other than 0 means that checkBeforeRun has already printed the reason.
    if (const int status = checkBeforeRun(parsed.job); status != 0)
        return status;
    return convertAll(parsed.job);
}

#ifdef _WIN32
namespace {

std::string utf8FromWide(const wchar_t* wide)
{
    // The length -1 makes the count include the terminating null: "a" gives 2 bytes, and
    // pop_back() below leaves 1.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // At least one character, so that pop_back() has something to remove even when the conversion
    // fails and reports 0.
    std::string text(std::size_t(std::max(bytes, 1)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
    text.pop_back();
    return text;
}

} // namespace

// Windows hands main() its arguments in the ANSI code page, which cannot hold every file
// name; the UTF-16 ones are turned into the UTF-8 the rest of the program reads.
int wmain(int argc, wchar_t** wideArgv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(utf8FromWide(wideArgv[i]));
    // Pointers are taken only once all the strings are in place: a growing vector moves them, and
    // a short string keeps its characters inside the object, so earlier pointers would dangle.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // Ends the array with a null pointer, as main() is given it; argc does not count it.
    argv.push_back(nullptr);
    return run(argc, argv.data());
}
#else
int main(int argc, char** argv)
{
    // The arguments are passed on byte for byte; pathFromUtf8 later takes them as UTF-8.
    return run(argc, argv);
}
#endif
