// Every way a conversion can fail, with its exact message, and what it leaves on disk: the
// destination stays as it was (or absent), and no temporary file survives.

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#ifndef _WIN32
#include <unistd.h>

#include "file_size_cap.h"
#endif

#include "conversion_test_support.h"
#include "convert/core/conversion.h"
#include "jpeg_fixture.h"

using namespace velmora;

Q_DECLARE_METATYPE(velmora::ConversionOptions)

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kEarlierDestination{'e', 'a', 'r', 'l', 'i', 'e', 'r'};

ConversionOptions mode(bool fixed, bool fitWidth, bool fitHeight, bool square, int percent = 50)
{
    ConversionOptions options;
    options.mode = sizingModeOf(fixed, fitWidth, fitHeight);
    options.square = square;
    options.percent = percent;
    return options;
}

const ConversionOptions kFixedSize = mode(true, false, false, false);
const ConversionOptions kPercentage = mode(false, false, false, false);

std::string reason(int error)
{
    return std::generic_category().message(error);
}

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> photo(int width = 64, int height = 48)
{
    return fixture::encodeJpeg(fixture::gradient(width, height), 90);
}

// Overwrites bytes of the first segment with this marker, counting from its payload.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> jpeg, std::uint8_t marker, std::size_t at,
                                  const std::vector<std::uint8_t>& bytes)
{
    const auto segment = conversion_test::findSegment(jpeg, marker);
    if (!segment)
        qFatal("fixture has no marker FF%02X", marker);
    std::copy(bytes.begin(), bytes.end(), jpeg.begin() + std::ptrdiff_t(segment->offset + 4 + at));
    return jpeg;
}

std::vector<std::uint8_t> sourceBytes(const QString& kind)
{
    if (kind == "png")
        return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (kind == "bmp")
        return {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0};
    if (kind == "gif")
        return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0};
    if (kind == "tiff")
        return {'I', 'I', 42, 0, 8, 0, 0, 0};
    if (kind == "empty")
        return {};
    if (kind == "bad precision")
        return patched(photo(), 0xC0, 0, {12});
    if (kind == "too many scans")
        return fixture::withLastScanRepeated(fixture::encodeJpeg(fixture::gradient(64, 48), 90, fixture::ScanLayout::Progressive),
                                             600);
    if (kind == "undefined Huffman table")
        return patched(photo(), 0xDA, 2, {0x33});
    qFatal("unknown source kind");
}

// A folder with the source and an earlier destination; checks afterwards that they are all it holds.
class Workspace {
public:
    Workspace()
    {
        fixture::writeFile(utf8(destination()), kEarlierDestination);
    }
    fs::path folder() const { return fs::path(dir_.path().toStdString()); }
    fs::path source() const { return folder() / "photo.jpg"; }
    fs::path destination() const { return folder() / "NEW_photo.jpg"; }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool destinationUntouched() const
    {
        return fixture::readFile(utf8(destination())) == kEarlierDestination
            && entries() == std::vector<std::string>{"NEW_photo.jpg", "photo.jpg"};
    }

private:
    QTemporaryDir dir_;
};

// The message the window shows and the reason the library gave beside it.
std::pair<QString, QString> failureWithDetailOf(const fs::path& source, const fs::path& destination,
                                                const ConversionOptions& options)
{
    try {
        convertImage(source, destination, withArguments(options, 320, 240, 90, true));
    } catch (const ConversionError& error) {
        return {QString::fromUtf8(error.what()), QString::fromUtf8(error.detail())};
    }
    return {"no error", QString()};
}

QString failureOf(const fs::path& source, const fs::path& destination, const ConversionOptions& options)
{
    try {
        convertImage(source, destination, withArguments(options, 320, 240, 90, true));
    } catch (const ConversionError& error) {
        return QString::fromUtf8(error.what());
    }
    return "no error";
}


} // namespace

class FailuresTest : public QObject {
    Q_OBJECT

private slots:
    void rejectsTheSource_data();
    void rejectsTheSource();
    void carriesLibjpegsReasonBesideTheMessage_data();
    void carriesLibjpegsReasonBesideTheMessage();
    void reportsAMissingSource();
    void reportsASourceThatIsAFolder();
    void reportsAnUnreadableSource();
    void completesASourceThatEndsEarly();
    void reportsADestinationThatCannotBeCreated();
    void reportsADestinationThatIsAFolder();
    void keepsAReadOnlyDestination();
    void keepsTheEarlierDestinationWhenWritingFails();
};

void FailuresTest::rejectsTheSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ConversionOptions>("options");
    QTest::addColumn<QString>("message");

    for (const char* kind : {"png", "bmp", "gif", "tiff"})
        QTest::newRow(kind) << kind << kFixedSize << "JPEG error #53";
    QTest::newRow("empty, fit to width") << "empty" << mode(true, true, false, false) << "Floating point division by zero";
    QTest::newRow("empty, fit to height") << "empty" << mode(true, false, true, true) << "Floating point division by zero";
    QTest::newRow("empty, fixed size") << "empty" << kFixedSize << "Floating point division by zero";
    QTest::newRow("empty, percentage") << "empty" << kPercentage << "JPEG error #42";
    QTest::newRow("empty, percentage, square") << "empty" << mode(false, false, false, true) << "JPEG error #42";
    QTest::newRow("damaged header") << "bad precision" << kFixedSize << QString("JPEG error #%1").arg(JERR_BAD_PRECISION);
    QTest::newRow("damaged data") << "undefined Huffman table" << kFixedSize
                                  << QString("JPEG error #%1").arg(JERR_NO_HUFF_TABLE);
    QTest::newRow("damaged data, zero canvas still decodes") << "undefined Huffman table" << mode(false, false, false, false, 1)
                                                             << QString("JPEG error #%1").arg(JERR_NO_HUFF_TABLE);
}

void FailuresTest::rejectsTheSource()
{
    QFETCH(QString, kind);
    QFETCH(ConversionOptions, options);
    QFETCH(QString, message);
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), sourceBytes(kind));
    QCOMPARE(failureOf(workspace.source(), workspace.destination(), options), message);
    QVERIFY(workspace.destinationUntouched());
}

void FailuresTest::carriesLibjpegsReasonBesideTheMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ConversionOptions>("options");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");

    QTest::newRow("not a JPEG") << "png" << kFixedSize << "JPEG error #53" << "Not a JPEG file: starts with 0x89 0x50";
    QTest::newRow("empty") << "empty" << kPercentage << "JPEG error #42" << "Empty input file";
    QTest::newRow("damaged header") << "bad precision" << kFixedSize
                                    << QString("JPEG error #%1").arg(JERR_BAD_PRECISION)
                                    << "Unsupported JPEG data precision 12";
    QTest::newRow("out of memory has no reason") << "too many scans" << kFixedSize << "Out of system resources"
                                                 << QString();
    QTest::newRow("division has no reason") << "empty" << kFixedSize << "Floating point division by zero" << QString();
}

void FailuresTest::carriesLibjpegsReasonBesideTheMessage()
{
    QFETCH(QString, kind);
    QFETCH(ConversionOptions, options);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), sourceBytes(kind));
    const auto [shown, reason] = failureWithDetailOf(workspace.source(), workspace.destination(), options);
    QCOMPARE(shown, message);
    QCOMPARE(reason, detail);
}

void FailuresTest::reportsAMissingSource()
{
    Workspace workspace;
    const fs::path missing = workspace.folder() / "gone.jpg";
    QCOMPARE(failureOf(missing, workspace.destination(), kFixedSize),
             QString::fromStdString("Cannot open file \"" + utf8(missing) + "\". " + reason(ENOENT)));
    QCOMPARE(fixture::readFile(utf8(workspace.destination())), kEarlierDestination);
}

void FailuresTest::reportsASourceThatIsAFolder()
{
    Workspace workspace;
    fs::create_directory(workspace.source());
    QCOMPARE(failureOf(workspace.source(), workspace.destination(), kFixedSize),
             QString::fromStdString("Cannot open file \"" + utf8(workspace.source()) + "\". " + reason(EISDIR)));
    QVERIFY(workspace.destinationUntouched());
}

void FailuresTest::reportsAnUnreadableSource()
{
#ifdef _WIN32
    QSKIP("the permission bits cannot take away the right to read on Windows");
#else
    if (geteuid() == 0)
        QSKIP("permission bits do not bind root");
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    fs::permissions(workspace.source(), fs::perms::none);
    QCOMPARE(failureOf(workspace.source(), workspace.destination(), kFixedSize),
             QString::fromStdString("Cannot open file \"" + utf8(workspace.source()) + "\". " + reason(EACCES)));
    QVERIFY(workspace.destinationUntouched());
#endif
}

void FailuresTest::completesASourceThatEndsEarly()
{
    Workspace workspace;
    std::vector<std::uint8_t> truncated = photo(640, 480);
    truncated.resize(truncated.size() * 6 / 10);
    fixture::writeFile(utf8(workspace.source()), truncated);
    convertImage(workspace.source(), workspace.destination(), withArguments(kFixedSize, 320, 240, 90, true));
    const fixture::Image output = fixture::decodeJpeg(fixture::readFile(utf8(workspace.destination())));
    QCOMPARE(output.width, 320);
    QCOMPARE(output.height, 240);
    QCOMPARE(workspace.entries(), (std::vector<std::string>{"NEW_photo.jpg", "photo.jpg"}));
}

void FailuresTest::reportsADestinationThatCannotBeCreated()
{
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    const fs::path destination = workspace.folder() / "missing folder" / "NEW_photo.jpg";
    QCOMPARE(failureOf(workspace.source(), destination, kFixedSize),
             QString::fromStdString("Cannot create file \"" + utf8(destination) + "\". " + reason(ENOENT)));
    QVERIFY(workspace.destinationUntouched());
}

void FailuresTest::reportsADestinationThatIsAFolder()
{
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    const fs::path destination = workspace.folder() / "NEW_folder.jpg";
    fs::create_directory(destination);
    QCOMPARE(failureOf(workspace.source(), destination, kFixedSize),
             QString::fromStdString("Cannot create file \"" + utf8(destination) + "\". " + reason(EISDIR)));
    QCOMPARE(workspace.entries(), (std::vector<std::string>{"NEW_folder.jpg", "NEW_photo.jpg", "photo.jpg"}));
}

// Judged by the permission bits, as Windows judges its read-only attribute, so root is refused too.
void FailuresTest::keepsAReadOnlyDestination()
{
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo());
    fs::permissions(workspace.destination(), fs::perms::owner_read);
    QCOMPARE(failureOf(workspace.source(), workspace.destination(), kFixedSize),
             QString::fromStdString("Cannot create file \"" + utf8(workspace.destination()) + "\". " + reason(EACCES)));
    QVERIFY(workspace.destinationUntouched());
}

// A disk that fills up part-way must not cost the seller the file that was there before.
void FailuresTest::keepsTheEarlierDestinationWhenWritingFails()
{
#ifdef _WIN32
    QSKIP("Windows has no per-process file size limit to stand in for a full disk");
#else
    Workspace workspace;
    fixture::writeFile(utf8(workspace.source()), photo(640, 480));
    QString message;
    {
        const FileSizeCap limit(1024);
        message = failureOf(workspace.source(), workspace.destination(), kFixedSize);
    }
    QCOMPARE(message, QString::fromStdString("Cannot write file \"" + utf8(workspace.destination()) + "\". " + reason(EFBIG)));
    QVERIFY(workspace.destinationUntouched());
#endif
}

QTEST_APPLESS_MAIN(FailuresTest)
#include "test_failures.moc"
