// Files as users have them: long names, outputs with permissions of their own, folders that
// take no new file, and a FIFO where a photograph should be.

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/core/conversion.h"
#include "jpeg_fixture.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

// The user the in-place test runs as when the tests run as root, for whom no permission binds.
constexpr uid_t kNobody = 65534;

const std::vector<std::uint8_t> kEarlierOutput{'e', 'a', 'r', 'l', 'i', 'e', 'r'};

std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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

} // namespace

class OutputFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void longNameConverts();
    void replacedOutputKeepsItsPermissions_data();
    void replacedOutputKeepsItsPermissions();
    void newOutputTakesTheUmask();
    void outputWrittenInPlaceWhenTheFolderTakesNoNewFile();
    void fifoSourceIsRefusedAtOnce();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    fs::path folder() const { return fs::path(dir_->path().toStdString()); }
    fs::path source() const { return folder() / "photo.jpg"; }
    fs::path output() const { return folder() / "NEW_photo.jpg"; }
};

void OutputFilesTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    fixture::writeJpeg(source().string(), fixture::gradient(64, 48));
}

// 244 bytes with "NEW_": a suffix on it for the temporary file would pass the 255-byte limit.
void OutputFilesTest::longNameConverts()
{
    const std::string name = std::string(236, 'a') + ".jpg";
    fs::copy_file(source(), folder() / name);
    convertImage(folder() / name, folder() / ("NEW_" + name), ConversionOptions{});
    QCOMPARE(fixture::decodeJpeg(fixture::readFile((folder() / ("NEW_" + name)).string())).width, 32);
    QCOMPARE(entriesOf(folder()), (std::vector<std::string>{"NEW_" + name, name, "photo.jpg"}));
}

void OutputFilesTest::replacedOutputKeepsItsPermissions_data()
{
    QTest::addColumn<uint>("mode");
    QTest::newRow("0600, private") << uint(0600);
    QTest::newRow("0640, for the group") << uint(0640);
    QTest::newRow("0666, for everyone") << uint(0666);
}

void OutputFilesTest::replacedOutputKeepsItsPermissions()
{
    QFETCH(uint, mode);
    fixture::writeFile(output().string(), kEarlierOutput);
    QCOMPARE(::chmod(output().c_str(), mode_t(mode)), 0);
    convertImage(source(), output(), ConversionOptions{});
    QVERIFY(fixture::readFile(output().string()) != kEarlierOutput);
    QCOMPARE(uint(permissionsOf(output())), mode);
}

void OutputFilesTest::newOutputTakesTheUmask()
{
    const mode_t mask = ::umask(027);
    convertImage(source(), output(), ConversionOptions{});
    ::umask(mask);
    QCOMPARE(uint(permissionsOf(output())), uint(0640));
}

void OutputFilesTest::outputWrittenInPlaceWhenTheFolderTakesNoNewFile()
{
    const fs::path outputs = folder() / "outputs";
    fs::create_directory(outputs);
    const fs::path destination = outputs / "NEW_photo.jpg";
    fixture::writeFile(destination.string(), std::vector<std::uint8_t>(100'000, 'x'));
    QCOMPARE(::chmod(destination.c_str(), 0644), 0);
    if (::geteuid() == 0) {
        QCOMPARE(::chown(destination.c_str(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(folder().c_str(), 0755), 0);
    }
    QCOMPARE(::chmod(outputs.c_str(), 0555), 0);

    const std::string error = convertAsOrdinaryUser(source(), destination);
    ::chmod(outputs.c_str(), 0755);
    QCOMPARE(QString::fromStdString(error), QString());
    // The longer earlier contents are cut to the new output's length.
    QCOMPARE(fixture::decodeJpeg(fixture::readFile(destination.string())).width, 32);
    QCOMPARE(entriesOf(outputs), std::vector<std::string>{"NEW_photo.jpg"});
}

void OutputFilesTest::fifoSourceIsRefusedAtOnce()
{
    const fs::path fifo = folder() / "x.jpg";
    QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
    try {
        convertImage(fifo, folder() / "NEW_x.jpg", ConversionOptions{});
        QFAIL("no error");
    } catch (const ConversionError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QString::fromStdString("Cannot open file \"" + fifo.string() + "\". Not a regular file"));
    }
    QVERIFY(!fs::exists(folder() / "NEW_x.jpg"));
}

QTEST_APPLESS_MAIN(OutputFilesTest)
#include "test_output_files.moc"
