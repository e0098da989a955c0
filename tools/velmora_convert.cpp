// velmora-convert: the window's conversion from a script. Every FILE becomes DIR/NEW_<name>
// through the same core function the window calls, on as many worker threads as asked.

#include "convert/conversion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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

constexpr std::string_view kVersion = "13.04.002";

constexpr std::string_view kUsage = R"(usage: velmora-convert -o DIR MODE [OPTIONS] FILE...
Converts every FILE (a JPEG) into DIR/NEW_<file name>.
  -o, --output DIR  the folder the new files go into
MODE, exactly one of:
  --fixed           fit inside --width x --height
  --fit-width       width --width, height in proportion
  --fit-height      height --height, width in proportion
  --percent         --ratio per cent
OPTIONS:
  --width N         50..5000, default 320
  --height N        50..5000, default 240
  --ratio N         5..500, default 50
  --square          square canvas
  --background RRGGBB   canvas colour as six hex digits, default ffffff
  --no-center       do not centre (centring is on by default)
  --rotate TEXT     one of 0 -90 -180 -270 +90 +180 +270, default 0
  -q, --quality N   10..100, default 90
  -j, --jobs N      conversions at once, default the number of processors
  --keep-going      go on after a file fails (default: stop)
  -h, --help        show this help
  --version         show the version
)";

constexpr std::string_view kTryHelp = "Try 'velmora-convert --help'.";

std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

struct UsageError {
    std::string message;
};

struct Job {
    std::filesystem::path output;
    int width = 320;
    int height = 240;
    int quality = 90;
    bool centre = true;
    velmora::SizingSnapshot rest;
    unsigned jobs = 1;
    bool keepGoing = false;
    std::vector<std::string> files;
};

int parseInt(std::string_view option, std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError{std::string(option) + " takes a whole number from " + std::to_string(low) + " to "
                         + std::to_string(high) + ", not '" + std::string(text) + "'"};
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

std::string parseRotation(std::string_view text)
{
    static constexpr std::string_view choices[] = {"0", "-90", "-180", "-270", "+90", "+180", "+270"};
    if (std::find(std::begin(choices), std::end(choices), text) == std::end(choices))
        throw UsageError{"--rotate takes one of 0 -90 -180 -270 +90 +180 +270, not '" + std::string(text) + "'"};
    return std::string(text);
}

// One option as typed: "--name", "--name=value", "-x" or "-xvalue". Short options stand for
// their long names, so both spellings go through the same handling.
struct OptionWord {
    std::string_view written;                    // the option as the user typed it, for messages
    std::string_view name;                       // its long name
    std::optional<std::string_view> attachedValue;
};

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

OptionWord splitOption(std::string_view arg)
{
    if (arg.substr(0, 2) == "--") {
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
    return {written, name, arg.substr(2)};
}

enum class Mode { None, Fixed, FitWidth, FitHeight, Percent };

struct Parsed {
    bool help = false;
    bool version = false;
    Job job;
};

Parsed parseArguments(int argc, char** argv)
{
    Parsed parsed;
    Job& job = parsed.job;
    Mode mode = Mode::None;
    bool haveOutput = false;
    job.jobs = std::max(1u, std::thread::hardware_concurrency());

    auto setMode = [&mode](Mode chosen) {
        if (mode != Mode::None)
            throw UsageError{"give exactly one of --fixed, --fit-width, --fit-height, --percent"};
        mode = chosen;
    };

    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            job.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionWord word = splitOption(arg);
        auto value = [&]() -> std::string_view {
            if (word.attachedValue)
                return *word.attachedValue;
            if (i + 1 >= argc)
                throw UsageError{std::string(word.written) + " needs a value"};
            return argv[++i];
        };
        auto flag = [&] {
            if (word.attachedValue)
                throw UsageError{std::string(word.written) + " takes no value"};
        };
        const std::string_view name = word.name;

        if (name == "--help") { flag(); parsed.help = true; }
        else if (name == "--version") { flag(); parsed.version = true; }
        else if (name == "--output") { job.output = pathFromUtf8(value()); haveOutput = true; }
        else if (name == "--fixed") { flag(); setMode(Mode::Fixed); }
        else if (name == "--fit-width") { flag(); setMode(Mode::FitWidth); }
        else if (name == "--fit-height") { flag(); setMode(Mode::FitHeight); }
        else if (name == "--percent") { flag(); setMode(Mode::Percent); }
        else if (name == "--width") job.width = parseInt(word.written, value(), 50, 5000);
        else if (name == "--height") job.height = parseInt(word.written, value(), 50, 5000);
        else if (name == "--ratio") job.rest.percent = parseInt(word.written, value(), 5, 500);
        else if (name == "--square") { flag(); job.rest.square = true; }
        else if (name == "--background") job.rest.background = parseColour(value());
        else if (name == "--no-center") { flag(); job.centre = false; }
        else if (name == "--rotate") job.rest.rotation = parseRotation(value());
        else if (name == "--quality") job.quality = parseInt(word.written, value(), 10, 100);
        else if (name == "--jobs") job.jobs = unsigned(parseInt(word.written, value(), 1, 1024));
        else if (name == "--keep-going") { flag(); job.keepGoing = true; }
        else throw UsageError{"unknown option '" + std::string(word.written) + "'"};
    }
    if (parsed.help || parsed.version)
        return parsed;

    if (mode == Mode::None)
        throw UsageError{"give exactly one of --fixed, --fit-width, --fit-height, --percent"};
    if (!haveOutput || job.output.empty())
        throw UsageError{"--output DIR is missing"};
    if (job.files.empty())
        throw UsageError{"no FILE to convert"};

    job.rest.fixed = mode != Mode::Percent;
    job.rest.fitWidth = mode == Mode::FitWidth;
    job.rest.fitHeight = mode == Mode::FitHeight;
    return parsed;
}

// Serialises what the workers print, and keeps the progress line on a terminal up to date.
class Console {
public:
    explicit Console(std::size_t total)
        : total_(total)
        , progress_(isatty(fileno(stderr)) != 0)
    {
    }

    void failed(const std::string& file, const std::string& message)
    {
        std::lock_guard lock(mutex_);
        if (progress_)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "velmora-convert: %s: %s\n", file.c_str(), message.c_str());
        showProgress();
    }

    void finished()
    {
        std::lock_guard lock(mutex_);
        ++done_;
        showProgress();
    }

    void close()
    {
        if (progress_ && done_ > 0)
            std::fputs("\n", stderr);
    }

private:
    void showProgress()
    {
        if (progress_) {
            std::fprintf(stderr, "\r%zu/%zu", done_, total_);
            std::fflush(stderr);
        }
    }

    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool progress_;
};

std::filesystem::path destinationFor(const Job& job, const std::string& file)
{
    return job.output / (u8"NEW_" + pathFromUtf8(file).filename().u8string());
}

std::string displayed(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The output file name as the file system compares it: Windows ignores the case of letters.
std::u8string comparedName(const std::filesystem::path& destination)
{
    std::u8string name = destination.filename().u8string();
#ifdef _WIN32
    for (char8_t& c : name)
        if (c >= u8'A' && c <= u8'Z')
            c = char8_t(c - u8'A' + u8'a');
#endif
    return name;
}

// Two inputs of one file name would write the same output file, and with several jobs which
// of them survives would depend on timing; such a run is refused before anything is written.
std::optional<std::string> findNameClash(const Job& job)
{
    std::map<std::u8string, const std::string*> firstWithName;
    for (const std::string& file : job.files) {
        const std::filesystem::path destination = destinationFor(job, file);
        const auto [earlier, isNew] = firstWithName.emplace(comparedName(destination), &file);
        if (!isNew)
            return "'" + *earlier->second + "' and '" + file + "' would both be written to '"
                   + displayed(destination) + "'";
    }
    return std::nullopt;
}

// Checked once before the run, so that a wrong output folder gives one message, not one per file.
std::optional<std::string> findOutputFolderProblem(const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status))
        return std::generic_category().message(ENOENT);
    if (error)
        return error.message();
    if (!std::filesystem::is_directory(status))
        return std::generic_category().message(ENOTDIR);
#ifndef _WIN32
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::generic_category().message(errno);
#endif
    return std::nullopt;
}

// What stands in the way of the run, as the message and exit status to end with; 0 when none.
int checkBeforeRun(const Job& job)
{
    if (const auto clash = findNameClash(job)) {
        std::cerr << "velmora-convert: " << *clash << "\n";
        return 2;
    }
    if (const auto problem = findOutputFolderProblem(job.output)) {
        std::cerr << "velmora-convert: output folder '" << displayed(job.output) << "': " << *problem << "\n";
        return 1;
    }
    return 0;
}

// The window shows what() alone; a script user also gets libjpeg's reason behind its number.
std::string describeFailure(const std::exception& error)
{
    const auto* conversion = dynamic_cast<const velmora::ConversionError*>(&error);
    if (!conversion || conversion->detail().empty())
        return error.what();
    return std::string(error.what()) + " (" + conversion->detail() + ")";
}

// Runs the files on job.jobs worker threads; each holds one image at a time. Without
// --keep-going no file is started once a failure is known.
bool convertAll(const Job& job)
{
    Console console(job.files.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};

    auto worker = [&] {
        for (;;) {
            if (failed && !job.keepGoing)
                return;
            const std::size_t index = next++;
            if (index >= job.files.size())
                return;
            const std::string& file = job.files[index];
            try {
                velmora::convertImage(pathFromUtf8(file), destinationFor(job, file), job.width, job.height,
                                      job.quality, job.centre, job.rest, {});
            } catch (const std::exception& error) {
                failed = true;
                console.failed(file, describeFailure(error));
            }
            console.finished();
        }
    };

    const unsigned threads = unsigned(std::min<std::size_t>(job.jobs, job.files.size()));
    std::vector<std::jthread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    pool.clear();
    console.close();
    return !failed;
}

} // namespace

int main(int argc, char** argv)
{
    Parsed parsed;
    try {
        parsed = parseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "velmora-convert: " << error.message << "\n" << kTryHelp << "\n";
        return 2;
    }
    if (parsed.help) {
        std::cout << kUsage;
        return 0;
    }
    if (parsed.version) {
        std::cout << "velmora-convert " << kVersion << "\n";
        return 0;
    }
    if (const int status = checkBeforeRun(parsed.job); status != 0)
        return status;
    return convertAll(parsed.job) ? 0 : 1;
}
