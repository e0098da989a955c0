// The canvas operations: fill and outline, nearest-neighbour drawing into a rectangle
// (scaled, mirrored, clipped), quarter turns with their message pump, and the size bound.

#include <QTest>

#include <algorithm>
#include <functional>

#include "conversion_test_support.h"
#include "convert/core/errors.h"
#include "jpeg/memory_bound.h"
#include "convert/core/raster.h"
#include "convert/core/rotation.h"
#include "convert/core/scaled_draw.h"

using namespace velmora;

Q_DECLARE_METATYPE(velmora::Rect)

namespace {

// A source whose every pixel names its own column and row, so a drawn pixel tells where it came from.
Raster coordinateSource(int width, int height)
{
    Raster source(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.setPixel(x, y, {std::uint8_t(x), std::uint8_t(y), 7});
    return source;
}

void drawAll(Raster& canvas, const Raster& source, const Rect& rect)
{
    ScaledDraw draw(canvas, {source.width(), source.height()}, rect);
    for (int y = 0; y < source.height(); ++y)
        if (draw.needsRow(y))
            draw.drawRow(y, source.row(y));
}

constexpr Rgb kBackground{1, 2, 3};

} // namespace

class RasterTest : public QObject {
    Q_OBJECT

private slots:
    void fillsAndOutlines();
    void drawsScaledIntoTheRectangle_data();
    void drawsScaledIntoTheRectangle();
    void turnsQuarterTurns_data();
    void turnsQuarterTurns();
    void pumpsOncePerColumnOfEveryTurn_data();
    void pumpsOncePerColumnOfEveryTurn();
    void parsesTheRotationText_data();
    void parsesTheRotationText();
    void refusesImagesBeyondTheBound_data();
    void refusesImagesBeyondTheBound();
    void drawRefusesSidesNoJpegHas();
};

void RasterTest::fillsAndOutlines()
{
    Raster canvas(5, 4);
    canvas.fill({10, 20, 30});
    canvas.drawOutline({0, 0, 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || x == 4 || y == 0 || y == 3;
            QCOMPARE(canvas.pixel(x, y), (border ? Rgb{0, 0, 0} : Rgb{10, 20, 30}));
        }
    Raster empty(0, 7);
    QVERIFY(empty.empty());
    empty.fill({});
    empty.drawOutline({});
}

void RasterTest::drawsScaledIntoTheRectangle_data()
{
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<int>("canvasWidth");
    QTest::addColumn<int>("canvasHeight");
    QTest::addColumn<Rect>("rect");

    QTest::newRow("one to one") << 6 << 4 << 6 << 4 << Rect{0, 0, 6, 4};
    QTest::newRow("shrinking") << 30 << 20 << 8 << 5 << Rect{0, 0, 8, 5};
    QTest::newRow("enlarging repeats rows and columns") << 3 << 2 << 10 << 7 << Rect{0, 0, 10, 7};
    QTest::newRow("centred band, odd difference") << 12 << 8 << 12 << 12 << Rect{0, 2, 12, 10};
    QTest::newRow("squeezed into the middle") << 20 << 10 << 10 << 10 << Rect{3, 0, 7, 10};
    QTest::newRow("mirrored left to right, clipped") << 40 << 10 << 5 << 5 << Rect{7, 0, -2, 5};
    QTest::newRow("mirrored top to bottom, clipped") << 10 << 40 << 5 << 5 << Rect{0, 7, 5, -2};
    QTest::newRow("mirrored both ways") << 9 << 9 << 9 << 9 << Rect{9, 9, 0, 0};
    QTest::newRow("empty rectangle draws nothing") << 4 << 4 << 6 << 6 << Rect{3, 0, 3, 6};
}

// The covered area is exactly the clipped rectangle, and each covered pixel takes a source pixel
// that overlaps the part of the source mapped onto it: the full source extent spans the
// rectangle, starting at Left (Top) and running towards Right (Bottom), mirrored when inside out.
void RasterTest::drawsScaledIntoTheRectangle()
{
    QFETCH(int, sourceWidth);
    QFETCH(int, sourceHeight);
    QFETCH(int, canvasWidth);
    QFETCH(int, canvasHeight);
    QFETCH(Rect, rect);

    const Raster source = coordinateSource(sourceWidth, sourceHeight);
    Raster canvas(canvasWidth, canvasHeight);
    canvas.fill(kBackground);
    drawAll(canvas, source, rect);

    // Offset of canvas position p from the picture's origin, or -1 outside the picture.
    const auto offset = [](std::int64_t p, std::int64_t from, std::int64_t to) -> std::int64_t {
        if (from <= to)
            return p >= from && p < to ? p - from : -1;
        return p >= to && p < from ? from - 1 - p : -1;
    };
    const auto overlaps = [](std::int64_t index, std::int64_t k, std::int64_t extent, std::int64_t span) {
        return index * span < (k + 1) * extent && (index + 1) * span > k * extent;
    };
    const std::int64_t spanX = std::abs(rect.right - rect.left);
    const std::int64_t spanY = std::abs(rect.bottom - rect.top);
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x) {
            const Rgb pixel = canvas.pixel(x, y);
            const std::int64_t kx = offset(x, rect.left, rect.right);
            const std::int64_t ky = offset(y, rect.top, rect.bottom);
            if (kx < 0 || ky < 0) {
                QCOMPARE(pixel, kBackground);
                continue;
            }
            QCOMPARE(pixel.b, std::uint8_t(7));
            QVERIFY2(overlaps(pixel.r, kx, sourceWidth, spanX), qPrintable(QString("column %1").arg(x)));
            QVERIFY2(overlaps(pixel.g, ky, sourceHeight, spanY), qPrintable(QString("row %1").arg(y)));
        }
}

void RasterTest::turnsQuarterTurns_data()
{
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Where source pixel (x, y) of a W x H canvas lands: (a*x + b*y + c*(W-1) + d*(H-1), ...).
    QTest::addColumn<QList<int>>("mapping");

    const QList<int> none{1, 0, 0, 0, 0, 1, 0, 0};
    const QList<int> clockwise{0, -1, 0, 1, 1, 0, 0, 0};
    const QList<int> half{-1, 0, 1, 0, 0, -1, 0, 1};
    const QList<int> anticlockwise{0, 1, 0, 0, -1, 0, 1, 0};
    QTest::newRow("0") << "0" << 37 << 5 << none;
    QTest::newRow("+90") << "+90" << 37 << 5 << clockwise;
    QTest::newRow("+180") << "+180" << 37 << 5 << half;
    QTest::newRow("+270") << "+270" << 37 << 5 << anticlockwise;
    QTest::newRow("-90") << "-90" << 37 << 5 << anticlockwise;
    QTest::newRow("-180") << "-180" << 37 << 5 << half;
    QTest::newRow("-270") << "-270" << 37 << 5 << clockwise;
    QTest::newRow("empty") << "" << 37 << 5 << none;
    QTest::newRow("+135 is one turn") << "+135" << 37 << 5 << clockwise;
    QTest::newRow("+450 is five turns") << "+450" << 37 << 5 << clockwise;
    QTest::newRow("single column") << "+90" << 1 << 6 << clockwise;
}

void RasterTest::turnsQuarterTurns()
{
    QFETCH(QString, rotation);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<int>, mapping);

    const Raster original = coordinateSource(width, height);
    Raster canvas = coordinateSource(width, height);
    rotateCanvas(canvas, parseRotation(rotation.toStdString()), {});
    const bool swapped = mapping[0] == 0;
    QCOMPARE(canvas.width(), swapped ? height : width);
    QCOMPARE(canvas.height(), swapped ? width : height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int tx = mapping[0] * x + mapping[1] * y + mapping[2] * (width - 1) + mapping[3] * (height - 1);
            const int ty = mapping[4] * x + mapping[5] * y + mapping[6] * (width - 1) + mapping[7] * (height - 1);
            QCOMPARE(canvas.pixel(tx, ty), original.pixel(x, y));
        }
}

void RasterTest::pumpsOncePerColumnOfEveryTurn_data()
{
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<int>("calls");
    // A 37 x 5 canvas: the first turn has 37 columns, the second 5, and so on.
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("+90") << "+90" << 37;
    QTest::newRow("-90") << "-90" << 37;
    QTest::newRow("+180") << "+180" << 42;
    QTest::newRow("-270") << "-270" << 79;
    QTest::newRow("+89 turns nothing") << "+89" << 0;
    QTest::newRow("junk") << "x90" << 0;
}

void RasterTest::pumpsOncePerColumnOfEveryTurn()
{
    QFETCH(QString, rotation);
    QFETCH(int, calls);
    Raster canvas = coordinateSource(37, 5);
    int pumped = 0;
    rotateCanvas(canvas, parseRotation(rotation.toStdString()), [&] { ++pumped; });
    QCOMPARE(pumped, calls);

    Raster empty;
    rotateCanvas(empty, 90, [&] { ++pumped; });
    QCOMPARE(pumped, calls);
}

void RasterTest::parsesTheRotationText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("angle");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("+90") << "+90" << 90;
    QTest::newRow("-270") << "-270" << -270;
    QTest::newRow("no sign") << "180" << 180;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("two signs") << "+-90" << 0;
    QTest::newRow("letters") << "90deg" << 0;
    QTest::newRow("space") << " 90" << 0;
    QTest::newRow("beyond 32 bits") << "+99999999999" << 0;
    QTest::newRow("largest") << "2147483647" << 2147483647;
}

void RasterTest::parsesTheRotationText()
{
    QFETCH(QString, text);
    QFETCH(int, angle);
    QCOMPARE(parseRotation(text.toStdString()), angle);
}

void RasterTest::refusesImagesBeyondTheBound_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    const qint64 wide = 65535;
    const qint64 rowsBeyondBound = qint64(conversionMemoryBound() / (Raster::kBytesPerPixel * wide)) + 1;
    QTest::newRow("one row beyond the memory bound") << wide << rowsBeyondBound;
    QTest::newRow("side beyond 32 bits") << (qint64(1) << 32) << qint64(1);
    QTest::newRow("product beyond 64 bits") << (qint64(1) << 40) << (qint64(1) << 40);
}

void RasterTest::refusesImagesBeyondTheBound()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    try {
        Raster canvas(width, height);
        QFAIL("no error");
    } catch (const ConversionError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Out of system resources"));
    }
    // Up to the bound is accepted: a 32-bit build (2 GiB) or a small machine draws it lower.
    const qint64 rowsWithinBound = qint64(conversionMemoryBound() / (Raster::kBytesPerPixel * 65535));
    requireWorkingImageFits(65535, std::min<qint64>(65535 / 4, rowsWithinBound));
}

void RasterTest::drawRefusesSidesNoJpegHas()
{
    Raster canvas(4, 4);
    QVERIFY_THROWS_EXCEPTION(ConversionError, ScaledDraw(canvas, {65536, 1}, Rect{0, 0, 4, 4}));
    QVERIFY_THROWS_EXCEPTION(ConversionError, ScaledDraw(canvas, {1, qint64(1) << 40}, Rect{0, 0, 4, 4}));
    ScaledDraw(canvas, {65535, 65535}, Rect{0, 0, 4, 4});
}

QTEST_APPLESS_MAIN(RasterTest)
#include "test_raster.moc"
