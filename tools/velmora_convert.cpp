// velmora-convert: the window's conversion from a script. Every FILE becomes DIR/NEW_<name>
// through the same core function the window calls, on as many worker threads as asked.

#include "convert/core/conversion.h"
#include "convert/core/rotation.h"
#include "velmora_version.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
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
    const std::u8string name = pathFromUtf8(velmora::kOutputPrefix).u8string() + pathFromUtf8(file).filename().u8string();
    return job.output / name;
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
                velmora::convertImage(pathFromUtf8(file), destinationFor(job, file), job.options);
            } catch (const std::exception& error) {
                failed = true;
                console.failed(file, error.what());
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

int run(int argc, char** argv)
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

#ifdef _WIN32
namespace {

std::string utf8FromWide(const wchar_t* wide)
{
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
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
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return run(argc, argv.data());
}
#else
int main(int argc, char** argv)
{
    return run(argc, argv);
}
#endif
