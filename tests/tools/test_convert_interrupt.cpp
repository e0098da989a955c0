// velmora-convert interrupted while it converts a large file: Ctrl+C (SIGINT) and SIGTERM cancel
// the batch; the output written before stays, nothing of the file in flight is left (no output,
// no temporary file), and the status is the shell's for that signal.

#include "jpeg_fixture.h"
#include "temporary_folder.h"
#include "test_emulator.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts the tool with its standard error going to a file and the signals at their defaults.
pid_t startTool(std::vector<std::string> arguments, const fs::path& errors)
{
    arguments.insert(arguments.begin(), VELMORA_CONVERT);
    // A cross-built tool runs under the build's emulator, which passes the signals on to it.
    std::vector<std::string> emulator;
    for (const char* const* word = kTestEmulator; *word; ++word)
        emulator.emplace_back(*word);
    arguments.insert(arguments.begin(), emulator.begin(), emulator.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    REQUIRE(failed == 0);
    return pid;
}

std::string textOf(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_CASE("an interrupt cancels the run and leaves nothing half-made")
{
    // qemu-user does not hand a signal to the program it runs the way the kernel does (the
    // emulator itself dies of it), so a cross build under an emulator cannot show this.
    if (kTestEmulator[0] != nullptr) {
        MESSAGE("not run under the emulator ", kTestEmulator[0]);
        return;
    }
    const fixture::TemporaryFolder work;
    fixture::writeJpeg((work / "small.jpg").string(), fixture::gradient(64, 48));
    // Large enough that its conversion is still going when the signal comes.
    fixture::writeFile((work / "large.jpg").string(),
                       fixture::encodeJpeg(fixture::gradient(4500, 4500), 90, fixture::ScanLayout::Progressive));

    struct Row {
        int signal;
        int status;
    };
    for (const Row row : {Row{SIGINT, 130}, Row{SIGTERM, 143}}) {
        CAPTURE(row.signal);
        const fs::path out = work / ("out" + std::to_string(row.signal));
        fs::create_directory(out);
        const fs::path errors = work / "errors.txt";
        const pid_t tool = startTool({"-o", out.string(), "--fixed", "--rotate", "+90", "--jobs", "1",
                                      (work / "small.jpg").string(), (work / "large.jpg").string()},
                                     errors);
        // The large file's conversion starts as soon as the small one is written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fs::exists(out / "NEW_small.jpg") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        REQUIRE(fs::exists(out / "NEW_small.jpg"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        REQUIRE(kill(tool, row.signal) == 0);
        int status = 0;
        REQUIRE(waitpid(tool, &status, 0) == tool);

        REQUIRE(WIFEXITED(status));
        CHECK(WEXITSTATUS(status) == row.status);
        CHECK(fixture::namesIn(out) == std::vector<std::string>{"NEW_small.jpg"});
        CHECK(textOf(errors) == "velmora-convert: cancelled, 1 of 2 written\n");
    }
}
