// Files as users have them: long names, outputs with permissions of their own, folders that
// take no new file, and a FIFO where a photograph should be.

#include <doctest/doctest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/core/conversion.h"
#include "jpeg_fixture.h"
#include "temporary_folder.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

// The user the in-place test runs as when the tests run as root, for whom no permission binds.
constexpr uid_t kNobody = 65534;

const std::vector<std::uint8_t> kEarlierOutput{'e', 'a', 'r', 'l', 'i', 'e', 'r'};

mode_t permissionsOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Runs the conversion as a user without root's privileges: in a child process as nobody when
// the tests run as root, in this process otherwise. Returns the error text, or "" on success.
std::string convertAsOrdinaryUser(const fs::path& source, const fs::path& destination)
{
    const auto convert = [&]() -> std::string {
        try {
            convertImage(source, destination, ConversionOptions{});
        } catch (const ConversionError& error) {
            return error.what();
        }
        return {};
    };
    if (::geteuid() != 0)
        return convert();
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped && convert().empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : std::string("failed as nobody");
}

// A folder holding a small photograph, fresh for each test.
class Workspace {
public:
    Workspace() { fixture::writeJpeg(source().string(), fixture::gradient(64, 48)); }
    fs::path folder() const { return dir_.path(); }
    fs::path source() const { return folder() / "photo.jpg"; }
    fs::path output() const { return folder() / "NEW_photo.jpg"; }

private:
    fixture::TemporaryFolder dir_;
};

} // namespace

// 244 bytes with "NEW_": a suffix on it for the temporary file would pass the 255-byte limit.
TEST_CASE_FIXTURE(Workspace, "long name converts")
{
    const std::string name = std::string(236, 'a') + ".jpg";
    fs::copy_file(source(), folder() / name);
    convertImage(folder() / name, folder() / ("NEW_" + name), ConversionOptions{});
    CHECK(fixture::decodeJpeg(fixture::readFile((folder() / ("NEW_" + name)).string())).width == 32);
    CHECK(fixture::namesIn(folder()) == std::vector<std::string>{"NEW_" + name, name, "photo.jpg"});
}

TEST_CASE("replaced output keeps its permissions")
{
    struct Row {
        const char* name;
        mode_t mode;
    };
    const Row rows[] = {
        {"0600, private", 0600},
        {"0640, for the group", 0640},
        {"0666, for everyone", 0666},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name)
        {
            const Workspace workspace;
            const fs::path output = workspace.output();
            fixture::writeFile(output.string(), kEarlierOutput);
            REQUIRE(::chmod(output.c_str(), row.mode) == 0);
            convertImage(workspace.source(), output, ConversionOptions{});
            CHECK(fixture::readFile(output.string()) != kEarlierOutput);
            CHECK(permissionsOf(output) == row.mode);
        }
    }
}

TEST_CASE_FIXTURE(Workspace, "new output takes the umask")
{
    const mode_t mask = ::umask(027);
    convertImage(source(), output(), ConversionOptions{});
    ::umask(mask);
    CHECK(permissionsOf(output()) == mode_t(0640));
}

TEST_CASE_FIXTURE(Workspace, "output written in place when the folder takes no new file")
{
    const fs::path outputs = folder() / "outputs";
    fs::create_directory(outputs);
    const fs::path destination = outputs / "NEW_photo.jpg";
    fixture::writeFile(destination.string(), std::vector<std::uint8_t>(100'000, 'x'));
    REQUIRE(::chmod(destination.c_str(), 0644) == 0);
    if (::geteuid() == 0) {
        REQUIRE(::chown(destination.c_str(), kNobody, kNobody) == 0);
        REQUIRE(::chmod(folder().c_str(), 0755) == 0);
    }
    REQUIRE(::chmod(outputs.c_str(), 0555) == 0);

    const std::string error = convertAsOrdinaryUser(source(), destination);
    ::chmod(outputs.c_str(), 0755);
    CHECK(error == "");
    // The longer earlier contents are cut to the new output's length.
    CHECK(fixture::decodeJpeg(fixture::readFile(destination.string())).width == 32);
    CHECK(fixture::namesIn(outputs) == std::vector<std::string>{"NEW_photo.jpg"});
}

TEST_CASE_FIXTURE(Workspace, "FIFO source is refused at once")
{
    const fs::path fifo = folder() / "x.jpg";
    REQUIRE(::mkfifo(fifo.c_str(), 0644) == 0);
    const std::string expected = "Cannot open file \"" + fifo.string() + "\". Not a regular file";
    CHECK_THROWS_WITH_AS(convertImage(fifo, folder() / "NEW_x.jpg", ConversionOptions{}), expected.c_str(),
                         ConversionError);
    CHECK(!fs::exists(folder() / "NEW_x.jpg"));
}
