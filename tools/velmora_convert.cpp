// velmora-convert: the window's conversion from a script. Every FILE becomes DIR/NEW_<name>
// through the same core function the window calls, on as many worker threads as asked.

#include "convert/core/conversion.h"
#include "convert/core/batch.h"
#include "convert/core/batch_memory.h"
#include "convert/core/rotation.h"
#include "velmora_version.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

std::string rangeText(velmora::IntRange range)
{
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

std::string usage()
{
    const velmora::ConversionOptions defaults;
    return "usage: velmora-convert --output DIR MODE [OPTIONS] FILE...\n"
           "Converts every FILE (a JPEG) into DIR/" + std::string(velmora::kOutputPrefix) + "<file name>.\n"
           "MODE, exactly one of:\n"
           "  --fixed         fit inside --width x --height\n"
           "  --fit-width     width --width, height in proportion\n"
           "  --fit-height    height --height, width in proportion\n"
           "  --percent       --ratio per cent\n"
           "OPTIONS:\n"
           "  --width N       " + rangeText(velmora::kSideRange) + ", default " + std::to_string(defaults.width) + "\n"
           "  --height N      " + rangeText(velmora::kSideRange) + ", default " + std::to_string(defaults.height) + "\n"
           "  --ratio N       " + rangeText(velmora::kPercentRange) + ", default " + std::to_string(defaults.percent) + "\n"
           "  --square        square canvas\n"
           "  --background RRGGBB   canvas colour as six hex digits, default ffffff\n"
           "  --no-center     do not centre (centring is on by default)\n"
           "  --rotate TEXT   one of 0 -90 -180 -270 +90 +180 +270, default 0\n"
           "  --quality N     " + rangeText(velmora::kQualityRange) + ", default " + std::to_string(defaults.quality) + "\n"
           "  --jobs N        conversions at once, default the number of processors\n"
           "  --keep-going    go on after a file fails (default: stop)\n"
           "  --help, --version\n";
}

std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

struct UsageError {
    std::string message;
};

struct Job {
    std::filesystem::path output;
    velmora::ConversionOptions options;
    unsigned jobs = 1;
    bool keepGoing = false;
    std::vector<std::string> files;
};

int parseInt(std::string_view option, std::string_view text, velmora::IntRange range)
{
    int value = 0;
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
    if (text.size() != 6 || error != std::errc() || end != text.data() + text.size())
        throw UsageError{"--background takes six hex digits RRGGBB, not '" + std::string(text) + "'"};
    return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
}

// The tool takes only the turns the window offers.
int parseRotation(std::string_view text)
{
    static constexpr std::string_view choices[] = {"0", "-90", "-180", "-270", "+90", "+180", "+270"};
    if (std::find(std::begin(choices), std::end(choices), text) == std::end(choices))
        throw UsageError{"--rotate takes one of 0 -90 -180 -270 +90 +180 +270, not '" + std::string(text) + "'"};
    return velmora::parseRotation(text);
}

struct Parsed {
    bool help = false;
    bool version = false;
    Job job;
};

Parsed parseArguments(int argc, char** argv)
{
    Parsed parsed;
    Job& job = parsed.job;
    std::optional<velmora::SizingMode> mode;
    bool haveOutput = false;
    job.jobs = std::max(1u, std::thread::hardware_concurrency());

    auto setMode = [&mode](velmora::SizingMode chosen) {
        if (mode)
            throw UsageError{"give exactly one of --fixed, --fit-width, --fit-height, --percent"};
        mode = chosen;
    };

    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-')
                throw UsageError{"unknown option '" + std::string(arg) + "'"};
            job.files.emplace_back(arg);
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        auto value = [&]() -> std::string_view {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw UsageError{std::string(name) + " needs a value"};
            return argv[++i];
        };
        auto flag = [&] {
            if (inlineValue)
                throw UsageError{std::string(name) + " takes no value"};
        };

        if (name == "--") { flag(); optionsEnded = true; }
        else if (name == "--help") { flag(); parsed.help = true; }
        else if (name == "--version") { flag(); parsed.version = true; }
        else if (name == "--output") { job.output = pathFromUtf8(value()); haveOutput = true; }
        else if (name == "--fixed") { flag(); setMode(velmora::SizingMode::FixedSize); }
        else if (name == "--fit-width") { flag(); setMode(velmora::SizingMode::FitWidth); }
        else if (name == "--fit-height") { flag(); setMode(velmora::SizingMode::FitHeight); }
        else if (name == "--percent") { flag(); setMode(velmora::SizingMode::Percentage); }
        else if (name == "--width") job.options.width = parseInt(name, value(), velmora::kSideRange);
        else if (name == "--height") job.options.height = parseInt(name, value(), velmora::kSideRange);
        else if (name == "--ratio") job.options.percent = parseInt(name, value(), velmora::kPercentRange);
        else if (name == "--square") { flag(); job.options.square = true; }
        else if (name == "--background") job.options.background = parseColour(value());
        else if (name == "--no-center") { flag(); job.options.centre = false; }
        else if (name == "--rotate") job.options.rotation = parseRotation(value());
        else if (name == "--quality") job.options.quality = parseInt(name, value(), velmora::kQualityRange);
        else if (name == "--jobs") job.jobs = unsigned(parseInt(name, value(), {1, 1024}));
        else if (name == "--keep-going") { flag(); job.keepGoing = true; }
        else throw UsageError{"unknown option '" + std::string(name) + "'"};
    }
    if (parsed.help || parsed.version)
        return parsed;

    if (!mode)
        throw UsageError{"give exactly one of --fixed, --fit-width, --fit-height, --percent"};
    if (!haveOutput || job.output.empty())
        throw UsageError{"--output DIR is missing"};
    if (job.files.empty())
        throw UsageError{"no FILE to convert"};

    job.options.mode = *mode;
    return parsed;
}

// What the batch reports, as it reports it: in list order, one event at a time. The progress
// line is kept up to date on a terminal only.
class Console {
public:
    explicit Console(const Job& job)
        : job_(job)
        , progress_(isatty(fileno(stderr)) != 0)
    {
    }

    velmora::BatchEvents events()
    {
        velmora::BatchEvents events;
        events.written = [this](std::size_t written, std::size_t total) { showProgress(written, total); };
        events.failed = [this](const velmora::BatchFailure& failure) { failed(failure); };
        return events;
    }

    void close()
    {
        if (progress_ && shown_)
            std::fputs("\n", stderr);
    }

private:
    void failed(const velmora::BatchFailure& failure)
    {
        if (progress_ && shown_)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "velmora-convert: %s: %s\n", job_.files[failure.index].c_str(), failure.message.c_str());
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

std::filesystem::path destinationFor(const Job& job, const std::string& file)
{
    return job.output / (pathFromUtf8(velmora::kOutputPrefix).u8string() + pathFromUtf8(file).filename().u8string());
}

// Runs the files through the batch engine on job.jobs worker threads; its rules decide what is
// written when a file fails (see convert/core/batch.h).
bool convertAll(const Job& job)
{
    std::vector<velmora::BatchItem> items;
    items.reserve(job.files.size());
    for (const std::string& file : job.files)
        items.push_back({pathFromUtf8(file), destinationFor(job, file)});
    const velmora::BatchLimits limits{job.jobs, velmora::defaultBatchMemoryBudget(), velmora::estimateConversionMemory};
    Console console(job);
    const velmora::BatchOutcome outcome =
        velmora::convertBatch(std::move(items), job.options, limits, !job.keepGoing, console.events());
    console.close();
    return outcome.failures.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Parsed parsed;
    try {
        parsed = parseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "velmora-convert: " << error.message << "\n" << usage();
        return 2;
    }
    if (parsed.help) {
        std::cout << usage();
        return 0;
    }
    if (parsed.version) {
        std::cout << "velmora-convert " << velmora::kVersion << "\n";
        return 0;
    }
    return convertAll(parsed.job) ? 0 : 1;
}
