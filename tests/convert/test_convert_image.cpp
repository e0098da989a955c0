// One conversion from end to end, judged on the decoded pixels of its output: sizes, bands and
// outline, pictures larger than the square, quarter turns and their message pump, grey and CMYK sources, replacing.

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "conversion_test_support.h"
#include "convert/core/conversion.h"
#include "jpeg/jpeg_header.h"
#include "convert/core/raster.h"
#include "convert/core/rotation.h"
#include "convert/core/scaled_draw.h"
#include "jpeg_fixture.h"

using namespace velmora;

Q_DECLARE_METATYPE(velmora::Rgb)

namespace {

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kGrey{128, 128, 128};

ConversionOptions fixedSize(int rotation = 0)
{
    ConversionOptions options;
    options.mode = SizingMode::FixedSize;
    options.rotation = rotation;
    return options;
}

ConversionOptions percentage(int percent, bool square)
{
    ConversionOptions options;
    options.percent = percent;
    options.square = square;
    return options;
}

class Workspace {
public:
    std::filesystem::path path(const char* name) const { return std::filesystem::path(dir_.path().toStdString()) / name; }
    std::filesystem::path source(const fixture::Image& image, int quality = 100) const
    {
        const std::filesystem::path file = path("source.jpg");
        fixture::writeJpeg(file.string(), image, quality);
        return file;
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path(".")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    QTemporaryDir dir_;
};

fixture::Image convertAndDecode(const Workspace& workspace, const fixture::Image& image, int width, int height,
                                bool centre, const ConversionOptions& options, const MessagePump& pump = {})
{
    const std::filesystem::path output = workspace.path("NEW_source.jpg");
    convertImage(workspace.source(image), output, withArguments(options, width, height, 100, centre), pump);
    return fixture::decodeJpeg(fixture::readFile(output.string()));
}

Rgb pixelOf(const fixture::Image& image, int x, int y)
{
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

bool near(Rgb actual, Rgb expected, int tolerance)
{
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance
        && std::abs(actual.b - expected.b) <= tolerance;
}

QString describe(Rgb colour)
{
    return QString("(%1, %2, %3)").arg(colour.r).arg(colour.g).arg(colour.b);
}

#define COMPARE_NEAR(actual, expected, tolerance)                                                              \
    QVERIFY2(near(actual, expected, tolerance),                                                                \
             qPrintable(QString("%1 is not near %2").arg(describe(actual), describe(expected))))

// The canvas libjpeg's decode draws for `jpeg` at its own size, before any encoding.
Raster decodeOneToOne(const std::vector<std::uint8_t>& jpeg)
{
    const JpegHeader header = readJpegHeader(jpeg);
    const ImageSize size{header.width, header.height};
    Raster canvas(size.width, size.height);
    ScaledDraw draw(canvas, size, Rect{0, 0, size.width, size.height});
    decodeJpeg(jpeg, draw, conversionMemoryBound());
    return canvas;
}

} // namespace

class ConvertImageTest : public QObject {
    Q_OBJECT

private slots:
    void turnsTheCanvas_data();
    void turnsTheCanvas();
    void pumpsOncePerColumnOfEachTurn_data();
    void pumpsOncePerColumnOfEachTurn();
    void paintsBandsAndOutlineAroundACentredPicture();
    void coversTheOutlineWithoutMargins_data();
    void coversTheOutlineWithoutMargins();
    void fitsAPictureWiderThanTheSideInsideTheSquare();
    void reducesGreyToTheQuantiserLevels();
    void convertsCmykByTheInkFormula_data();
    void convertsCmykByTheInkFormula();
    void writesAZeroCanvasAsAnEmptyFile();
    void replacesAnExistingDestination();
    void convertsOnSeveralThreadsAtOnce();
};

void ConvertImageTest::turnsTheCanvas_data()
{
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<Rgb>("topLeft");
    QTest::addColumn<Rgb>("topRight");
    QTest::addColumn<Rgb>("bottomLeft");
    QTest::addColumn<Rgb>("bottomRight");

    // The canvas is 320 x 240 with red, green / blue, yellow quadrants.
    QTest::newRow("0") << "0" << 320 << 240 << kRed << kGreen << kBlue << kYellow;
    QTest::newRow("+90: (0,0) to (239,0)") << "+90" << 240 << 320 << kBlue << kRed << kYellow << kGreen;
    QTest::newRow("-90: (0,0) to (0,319)") << "-90" << 240 << 320 << kGreen << kYellow << kRed << kBlue;
    QTest::newRow("+180") << "+180" << 320 << 240 << kYellow << kBlue << kGreen << kRed;
    QTest::newRow("-180") << "-180" << 320 << 240 << kYellow << kBlue << kGreen << kRed;
    QTest::newRow("+270 as -90") << "+270" << 240 << 320 << kGreen << kYellow << kRed << kBlue;
    QTest::newRow("-270 as +90") << "-270" << 240 << 320 << kBlue << kRed << kYellow << kGreen;
    QTest::newRow("empty text turns nothing") << "" << 320 << 240 << kRed << kGreen << kBlue << kYellow;
}

void ConvertImageTest::turnsTheCanvas()
{
    QFETCH(QString, rotation);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(Rgb, topLeft);
    QFETCH(Rgb, topRight);
    QFETCH(Rgb, bottomLeft);
    QFETCH(Rgb, bottomRight);

    Workspace workspace;
    const fixture::Image output = convertAndDecode(workspace, fixture::quadrants(1600, 1200), 320, 240, true,
                                                   fixedSize(parseRotation(rotation.toStdString())));
    QCOMPARE(output.width, width);
    QCOMPARE(output.height, height);
    // A few pixels in from each corner: the quadrants fill the canvas, so no outline shows.
    constexpr int kInset = 4;
    COMPARE_NEAR(pixelOf(output, kInset, kInset), topLeft, 24);
    COMPARE_NEAR(pixelOf(output, width - 1 - kInset, kInset), topRight, 24);
    COMPARE_NEAR(pixelOf(output, kInset, height - 1 - kInset), bottomLeft, 24);
    COMPARE_NEAR(pixelOf(output, width - 1 - kInset, height - 1 - kInset), bottomRight, 24);
}

void ConvertImageTest::pumpsOncePerColumnOfEachTurn_data()
{
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<int>("calls");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("+90") << "+90" << 320;
    QTest::newRow("-90") << "-90" << 320;
    QTest::newRow("+180") << "+180" << 320 + 240;
    QTest::newRow("+270") << "+270" << 320 + 240 + 320;
    QTest::newRow("-270") << "-270" << 320 + 240 + 320;
    QTest::newRow("empty") << "" << 0;
}

void ConvertImageTest::pumpsOncePerColumnOfEachTurn()
{
    QFETCH(QString, rotation);
    QFETCH(int, calls);
    Workspace workspace;
    int pumped = 0;
    convertAndDecode(workspace, fixture::gradient(640, 480), 320, 240, true, fixedSize(parseRotation(rotation.toStdString())),
                     [&] { ++pumped; });
    QCOMPARE(pumped, calls);
}

// 60 x 41 at 100 % on a square canvas, centred: 60 x 60 with rows 9 to 50 picture (one more than
// the content, the difference being odd) and background bands with the black outline above and below.
void ConvertImageTest::paintsBandsAndOutlineAroundACentredPicture()
{
    Workspace workspace;
    ConversionOptions options = percentage(100, true);
    options.background = kGrey;
    // Neutral colours keep the check exact to the pixel: 4:2:0 chroma cannot blur them.
    const fixture::Image output = convertAndDecode(workspace, fixture::solid(60, 41, 255, 255, 255), 320, 240,
                                                   true, options);
    QCOMPARE(output.width, 60);
    QCOMPARE(output.height, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool picture = y >= 9 && y <= 50;
            const bool outline = x == 0 || x == 59 || y == 0 || y == 59;
            const Rgb expected = picture ? kWhite : outline ? kBlack : kGrey;
            QVERIFY2(near(pixelOf(output, x, y), expected, 8), qPrintable(QString("pixel %1, %2").arg(x).arg(y)));
        }
}

void ConvertImageTest::coversTheOutlineWithoutMargins_data()
{
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<bool>("square");
    QTest::addColumn<bool>("centre");
    QTest::newRow("square, no centre") << 60 << 41 << true << false;
    QTest::newRow("square source, square, centre") << 48 << 48 << true << true;
    QTest::newRow("square source, no square") << 48 << 48 << false << true;
    QTest::newRow("no square") << 60 << 41 << false << true;
}

void ConvertImageTest::coversTheOutlineWithoutMargins()
{
    QFETCH(int, sourceWidth);
    QFETCH(int, sourceHeight);
    QFETCH(bool, square);
    QFETCH(bool, centre);
    Workspace workspace;
    ConversionOptions options = percentage(100, square);
    options.background = kGrey;
    const fixture::Image output = convertAndDecode(workspace, fixture::solid(sourceWidth, sourceHeight, 255, 255, 255),
                                                   320, 240, centre, options);
    for (int y = 0; y < output.height; ++y)
        for (int x = 0; x < output.width; ++x)
            QVERIFY2(near(pixelOf(output, x, y), kWhite, 8), qPrintable(QString("pixel %1, %2").arg(x).arg(y)));
}

// Fit to height 50 of a 400 x 100 picture on a square canvas, centred: the content, 200 x 50,
// is wider than the side, so the picture is fitted inside it, 50 x 12 (rows 19 to 30), unmirrored.
void ConvertImageTest::fitsAPictureWiderThanTheSideInsideTheSquare()
{
    Workspace workspace;
    ConversionOptions options = fixedSize();
    options.mode = SizingMode::FitHeight;
    options.square = true;
    options.background = kGrey;
    const fixture::Image output = convertAndDecode(workspace, fixture::quadrants(400, 100), 320, 50, true, options);
    QCOMPARE(output.width, 50);
    QCOMPARE(output.height, 50);
    COMPARE_NEAR(pixelOf(output, 10, 21), kRed, 24);
    COMPARE_NEAR(pixelOf(output, 40, 21), kGreen, 24);
    COMPARE_NEAR(pixelOf(output, 10, 28), kBlue, 24);
    COMPARE_NEAR(pixelOf(output, 40, 28), kYellow, 24);
    for (int y : {8, 41}) {
        COMPARE_NEAR(pixelOf(output, 25, y), kGrey, 8);
        COMPARE_NEAR(pixelOf(output, 0, y), kBlack, 24);
    }
}

void ConvertImageTest::reducesGreyToTheQuantiserLevels()
{
    fixture::Image grey{512, 16, 1, {}};
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            grey.samples.push_back(std::uint8_t(x / 2));
    const Raster canvas = decodeOneToOne(fixture::encodeJpeg(grey, 100));

    // libjpeg's one-pass quantiser spreads 236 levels evenly over 0..255.
    std::set<int> quantiserLevels;
    for (int j = 0; j < 236; ++j)
        quantiserLevels.insert((j * 255 + 117) / 235);
    std::set<int> seen;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const Rgb pixel = canvas.pixel(x, y);
            QCOMPARE(pixel.g, pixel.r);
            QCOMPARE(pixel.b, pixel.r);
            QVERIFY(quantiserLevels.count(pixel.r));
            seen.insert(pixel.r);
        }
    QVERIFY(seen.size() <= 236);
    QVERIFY2(seen.size() > 200, "the gradient should use most of the levels");

    Workspace workspace;
    const std::filesystem::path source = workspace.path("grey.jpg");
    const std::filesystem::path output = workspace.path("NEW_grey.jpg");
    fixture::writeFile(source.string(), fixture::encodeJpeg(grey, 100));
    convertImage(source, output, withArguments(percentage(100, false), 320, 240, 100, false));
    const std::vector<std::uint8_t> bytes = fixture::readFile(output.string());
    const auto frame = conversion_test::findSegment(bytes, 0xC0);
    QVERIFY(frame);
    QCOMPARE(int(frame->payload[5]), 3);
    const fixture::Image decoded = fixture::decodeJpeg(bytes);
    for (int x = 0; x < decoded.width; ++x) {
        const Rgb pixel = pixelOf(decoded, x, 8);
        QVERIFY(std::abs(pixel.r - pixel.g) <= 2 && std::abs(pixel.b - pixel.g) <= 2);
    }
}

void ConvertImageTest::convertsCmykByTheInkFormula_data()
{
    QTest::addColumn<QList<int>>("cmyk");
    QTest::addColumn<Rgb>("expected");
    QTest::newRow("mixed") << QList<int>{200, 100, 50, 150} << Rgb{117, 58, 29};
    QTest::newRow("all full") << QList<int>{255, 255, 255, 255} << Rgb{255, 255, 255};
    QTest::newRow("k zero") << QList<int>{10, 20, 30, 0} << Rgb{0, 0, 0};
    QTest::newRow("k carries through") << QList<int>{255, 128, 0, 200} << Rgb{200, 100, 0};
}

void ConvertImageTest::convertsCmykByTheInkFormula()
{
    QFETCH(QList<int>, cmyk);
    QFETCH(Rgb, expected);
    fixture::Image image{16, 16, 4, {}};
    for (int i = 0; i < 16 * 16; ++i)
        for (const int sample : cmyk)
            image.samples.push_back(std::uint8_t(sample));
    const Raster canvas = decodeOneToOne(fixture::encodeJpeg(image, 100));
    QCOMPARE(canvas.pixel(0, 0), expected);
    QCOMPARE(canvas.pixel(15, 15), expected);
}

void ConvertImageTest::writesAZeroCanvasAsAnEmptyFile()
{
    Workspace workspace;
    const std::filesystem::path output = workspace.path("NEW_source.jpg");
    fixture::writeFile(output.string(), {1, 2, 3});
    convertImage(workspace.source(fixture::gradient(9, 9)), output, withArguments(percentage(5, false), 320, 240, 90, true));
    QVERIFY(std::filesystem::exists(output));
    QCOMPARE(std::filesystem::file_size(output), std::uintmax_t(0));
    QCOMPARE(workspace.entries(), (std::vector<std::string>{"NEW_source.jpg", "source.jpg"}));
}

void ConvertImageTest::replacesAnExistingDestination()
{
    Workspace workspace;
    const std::filesystem::path output = workspace.path("NEW_source.jpg");
    fixture::writeFile(output.string(), std::vector<std::uint8_t>(100000, 7));
    convertImage(workspace.source(fixture::gradient(200, 100)), output,
                 withArguments(percentage(50, false), 320, 240, 90, true));
    const fixture::Image decoded = fixture::decodeJpeg(fixture::readFile(output.string()));
    QCOMPARE(decoded.width, 100);
    QCOMPARE(decoded.height, 50);
    QCOMPARE(workspace.entries(), (std::vector<std::string>{"NEW_source.jpg", "source.jpg"}));
}

void ConvertImageTest::convertsOnSeveralThreadsAtOnce()
{
    Workspace workspace;
    constexpr int kFiles = 4;
    std::vector<std::filesystem::path> sources;
    for (int i = 0; i < kFiles; ++i) {
        sources.push_back(workspace.path(("in" + std::to_string(i) + ".jpg").c_str()));
        fixture::writeJpeg(sources.back().string(), fixture::gradient(300 + 40 * i, 200), 90);
    }
    const ConversionOptions options = withArguments(fixedSize(90), 320, 240, 90, true);
    const auto output = [&](int i, const char* run) {
        return workspace.path((std::string(run) + std::to_string(i) + ".jpg").c_str());
    };
    for (int i = 0; i < kFiles; ++i)
        convertImage(sources[i], output(i, "alone"), options);
    std::vector<std::thread> workers;
    for (int i = 0; i < kFiles; ++i)
        workers.emplace_back([&, i] { convertImage(sources[i], output(i, "together"), options); });
    for (std::thread& worker : workers)
        worker.join();
    for (int i = 0; i < kFiles; ++i)
        QCOMPARE(fixture::readFile(output(i, "together").string()), fixture::readFile(output(i, "alone").string()));
}

QTEST_APPLESS_MAIN(ConvertImageTest)
#include "test_convert_image.moc"
