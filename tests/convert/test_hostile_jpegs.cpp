// Small files built to cost a decoder gigabytes or minutes: the conversion refuses them with the
// out-of-resources error before it allocates their pictures, or after a bounded number of scans.
// The work done is counted in scans and bytes, never in seconds.

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/core/conversion.h"
#include "jpeg/jpeg_decode.h"
#include "jpeg/memory_bound.h"
#include "jpeg_fixture.h"

using namespace velmora;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(velmora::ConversionOptions)
Q_DECLARE_METATYPE(Bytes)

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
const QString kOutOfResources = QStringLiteral("Out of system resources");

ConversionOptions fixedSize()
{
    ConversionOptions options;
    options.mode = SizingMode::FixedSize;
    return options;
}

ConversionOptions percentage(int percent)
{
    ConversionOptions options;
    options.mode = SizingMode::Percentage;
    options.percent = percent;
    return options;
}

fixture::Image cmyk(int width, int height)
{
    fixture::Image image{width, height, 4, {}};
    for (int i = 0; i < width * height; ++i)
        image.samples.insert(image.samples.end(), {std::uint8_t(i), 40, 200, 255});
    return image;
}

Bytes progressive(const fixture::Image& image)
{
    return fixture::encodeJpeg(image, 90, fixture::ScanLayout::Progressive);
}

// A progressive picture whose last scan repeats until the file has `scans` of them.
Bytes withScans(int scans)
{
    const Bytes plain = progressive(fixture::gradient(400, 300));
    return fixture::withLastScanRepeated(plain, scans - fixture::scanCount(plain) + 1);
}

Bytes hostileFile(const QString& kind)
{
    if (kind == "progressive CMYK, 22000 x 22000")
        return fixture::withFrameSize(progressive(cmyk(64, 64)), 22000, 22000);
    if (kind == "progressive, 22000 x 22000")
        return fixture::withFrameSize(progressive(fixture::gradient(64, 64)), 22000, 22000);
    if (kind == "progressive, 4000 x 3000, ends early")
        return fixture::withFrameSize(progressive(fixture::gradient(64, 64)), 4000, 3000);
    if (kind == "baseline, 65000 x 65000")
        return fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(64, 64)), 65000, 65000);
    if (kind == "20,000 scans")
        return withScans(20000);
    qFatal("unknown kind");
}

class NoRows final : public JpegRowSink {
public:
    bool needsRow(int) const noexcept override { return false; }
    void drawRow(int, const std::uint8_t*) noexcept override {}
};

} // namespace

class HostileJpegTest : public QObject {
    Q_OBJECT

private slots:
    void bombsAreRefused_data();
    void bombsAreRefused();
    void theEstimateIsTheBound();
    void libjpegIsHeldToItsShare();
    void coefficientBuffers_data();
    void coefficientBuffers();
    void largeCanvasFitsAnOrdinaryMachine();
    void scansAreCountedWithoutDecoding_data();
    void scansAreCountedWithoutDecoding();
    void scansStopAtTheLimit_data();
    void scansStopAtTheLimit();

private:
    QTemporaryDir dir_;
    fs::path path(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }

    QString conversionOutcome(const Bytes& source, const ConversionOptions& options, std::uint64_t memoryLimit)
    {
        fixture::writeFile(path("in.jpg").string(), source);
        fs::remove(path("out.jpg"));
        try {
            convertImage(path("in.jpg"), path("out.jpg"), options, {}, memoryLimit);
        } catch (const ConversionError& error) {
            return fs::exists(path("out.jpg")) ? QStringLiteral("output written after a failure")
                                               : QString::fromUtf8(error.what());
        }
        return QStringLiteral("converted");
    }
};

void HostileJpegTest::bombsAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ConversionOptions>("options");
    QTest::addColumn<qulonglong>("memoryLimit");
    QTest::addColumn<QString>("outcome");
    // A 1 GiB bound stands for a 4 GB machine's quarter, whatever this machine has.
    QTest::newRow("progressive CMYK, 3.9 GB of coefficients")
        << "progressive CMYK, 22000 x 22000" << fixedSize() << qulonglong(kGiB) << kOutOfResources;
    QTest::newRow("progressive, 1.5 GB of coefficients")
        << "progressive, 22000 x 22000" << fixedSize() << qulonglong(kGiB) << kOutOfResources;
    QTest::newRow("progressive, under the bound: converted where its data ends")
        << "progressive, 4000 x 3000, ends early" << fixedSize() << qulonglong(kGiB) << "converted";
    QTest::newRow("baseline, 3.2 GB canvas at 50 %")
        << "baseline, 65000 x 65000" << percentage(50) << qulonglong(kGiB) << kOutOfResources;
    QTest::newRow("20,000 scans, whatever the bound")
        << "20,000 scans" << fixedSize() << qulonglong(conversionMemoryBound()) << kOutOfResources;
}

void HostileJpegTest::bombsAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(ConversionOptions, options);
    QFETCH(qulonglong, memoryLimit);
    QFETCH(QString, outcome);
    QCOMPARE(conversionOutcome(hostileFile(kind), options, memoryLimit), outcome);
}

// What the estimate says is what the conversion needs: at the estimate it converts, a byte
// below it fails before allocating. libjpeg, held to the rest, never asks for more than that.
void HostileJpegTest::theEstimateIsTheBound()
{
    const Bytes source = hostileFile("progressive, 4000 x 3000, ends early");
    const std::uint64_t need = estimateConversionMemory(readJpegHeader(source), source.size(), fixedSize());
    QVERIFY2(need > 36'000'000, qPrintable(QString::number(need)));   // the coefficients alone
    QCOMPARE(conversionOutcome(source, fixedSize(), need), QStringLiteral("converted"));
    // Beyond the few blocks the file holds, the picture is the grey of missing data.
    const fixture::Image output = fixture::decodeJpeg(fixture::readFile(path("out.jpg").string()));
    QCOMPARE(output.width, 320);
    for (int channel = 0; channel < 3; ++channel)
        QVERIFY(std::abs(int(output.at(160, 120)[channel]) - 128) <= 8);
    QCOMPARE(conversionOutcome(source, fixedSize(), need - 1), kOutOfResources);
}

void HostileJpegTest::libjpegIsHeldToItsShare()
{
    const Bytes source = hostileFile("progressive, 22000 x 22000");
    NoRows sink;
    try {
        decodeJpeg(source, sink, 64 * kMiB);
        QFAIL("no error");
    } catch (const JpegError& error) {
        QVERIFY(error.outOfResources());
    }
}

void HostileJpegTest::coefficientBuffers_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("components");
    QTest::addColumn<bool>("multiScan");
    QTest::addColumn<qulonglong>("bytes");
    // 22000 / 8 = 2750 blocks a side; 128 bytes a block.
    QTest::newRow("baseline keeps no coefficients") << "single" << 3 << false << qulonglong(0);
    QTest::newRow("progressive 4:2:0") << "progressive" << 3 << true
                                       << qulonglong((2750ULL * 2750 + 2 * 1375ULL * 1375) * 128);
    QTest::newRow("progressive CMYK") << "progressive" << 4 << true << qulonglong(4 * 2750ULL * 2750 * 128);
    QTest::newRow("sequential scan per component") << "per component" << 3 << true
                                                   << qulonglong((2750ULL * 2750 + 2 * 1375ULL * 1375) * 128);
}

void HostileJpegTest::coefficientBuffers()
{
    QFETCH(QString, layout);
    QFETCH(int, components);
    QFETCH(bool, multiScan);
    QFETCH(qulonglong, bytes);
    const fixture::Image image = components == 4 ? cmyk(64, 64) : fixture::gradient(64, 64);
    const auto scans = layout == "progressive"     ? fixture::ScanLayout::Progressive
                       : layout == "per component" ? fixture::ScanLayout::ComponentPerScan
                                                   : fixture::ScanLayout::Single;
    const Bytes source = fixture::withFrameSize(fixture::encodeJpeg(image, 90, scans), 22000, 22000);
    const JpegHeader header = readJpegHeader(source);
    QCOMPARE(int(header.components.size()), components);
    QCOMPARE(header.multiScan, multiScan);
    QCOMPARE(qulonglong(jpegCoefficientBytes(header, kAllCoefficients)), bytes);
}

// A 5000 x 5000 photograph at 500 % is a 1.9 GB canvas: within a 24 GB machine's quarter.
void HostileJpegTest::largeCanvasFitsAnOrdinaryMachine()
{
    const Bytes source = fixture::withFrameSize(fixture::encodeJpeg(fixture::gradient(64, 64)), 5000, 5000);
    const std::uint64_t need = estimateConversionMemory(readJpegHeader(source), 8 * kMiB, percentage(500));
    QVERIFY(need >= 25000ULL * 25000 * 3);
    QVERIFY2(need <= 24 * kGiB / 4, qPrintable(QString::number(need)));
}

// An EXIF thumbnail is a whole JPEG inside an APP1 segment: its scans are not the file's.
Bytes withEmbeddedThumbnail(const Bytes& jpeg)
{
    const Bytes thumbnail = fixture::encodeJpeg(fixture::gradient(16, 16), 80, fixture::ScanLayout::Progressive);
    const std::size_t length = thumbnail.size() + 2;
    Bytes bytes;
    bytes.reserve(6 + thumbnail.size() + jpeg.size());
    for (const int byte : {0xFF, 0xD8, 0xFF, 0xE1, int(length >> 8), int(length & 0xFF)})
        bytes.push_back(std::uint8_t(byte));
    bytes.insert(bytes.end(), thumbnail.begin(), thumbnail.end());
    bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
    return bytes;
}

void HostileJpegTest::scansAreCountedWithoutDecoding_data()
{
    QTest::addColumn<Bytes>("jpeg");
    QTest::addColumn<int>("scans");
    const fixture::Image picture = fixture::gradient(120, 90);
    const Bytes baseline = fixture::encodeJpeg(picture);
    QTest::newRow("baseline") << baseline << 1;
    QTest::newRow("progressive") << progressive(picture) << fixture::scanCount(progressive(picture));
    QTest::newRow("scan per component")
        << fixture::encodeJpeg(picture, 90, fixture::ScanLayout::ComponentPerScan) << 3;
    QTest::newRow("20,000 scans") << withScans(20000) << 20000;
    QTest::newRow("EXIF thumbnail inside") << withEmbeddedThumbnail(baseline) << 1;
    QTest::newRow("cut inside its first scan") << Bytes(baseline.begin(), baseline.end() - 100) << 1;
}

void HostileJpegTest::scansAreCountedWithoutDecoding()
{
    QFETCH(Bytes, jpeg);
    QFETCH(int, scans);
    QCOMPARE(countJpegScans(jpeg), scans);
    QCOMPARE(readJpegHeader(jpeg).scans, scans);
}

void HostileJpegTest::scansStopAtTheLimit_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<int>("scansRead");
    QTest::addColumn<bool>("refused");
    QTest::newRow("as many as allowed") << kMaxJpegScans << kMaxJpegScans << false;
    QTest::newRow("one more") << kMaxJpegScans + 1 << kMaxJpegScans + 1 << true;
    QTest::newRow("20,000") << 20000 << kMaxJpegScans + 1 << true;
}

void HostileJpegTest::scansStopAtTheLimit()
{
    QFETCH(int, scans);
    QFETCH(int, scansRead);
    QFETCH(bool, refused);
    const Bytes source = withScans(scans);
    QCOMPARE(fixture::scanCount(source), scans);
    NoRows sink;
    DecodeProgress progress;
    QString outcome = QStringLiteral("decoded");
    try {
        decodeJpeg(source, sink, conversionMemoryBound(), &progress);
    } catch (const JpegError& error) {
        outcome = error.outOfResources() ? kOutOfResources : QString::fromUtf8(error.what());
    }
    QCOMPARE(outcome, refused ? kOutOfResources : QStringLiteral("decoded"));
    QCOMPARE(progress.scansStarted, scansRead);
}

QTEST_APPLESS_MAIN(HostileJpegTest)
#include "test_hostile_jpegs.moc"
