// The sizing arithmetic: scale, content, canvas and destination rectangle for every mode.

#include <QTest>

#include "convert/core/errors.h"
#include "convert/core/geometry.h"

using namespace velmora;

Q_DECLARE_METATYPE(velmora::ConversionOptions)
Q_DECLARE_METATYPE(velmora::Rect)
Q_DECLARE_METATYPE(velmora::ProductPrecision)

namespace {

enum Flag { Square = 1, Centre = 2 };

ConversionOptions sizing(SizingMode mode, int flags, int percent = 50)
{
    ConversionOptions options;
    options.mode = mode;
    options.square = (flags & Square) != 0;
    options.percent = percent;
    return options;
}

ConversionOptions fitWidth(int flags = 0) { return sizing(SizingMode::FitWidth, flags); }
ConversionOptions fitHeight(int flags = 0) { return sizing(SizingMode::FitHeight, flags); }
ConversionOptions fixedSize(int flags = 0) { return sizing(SizingMode::FixedSize, flags); }
ConversionOptions percentage(int percent, int flags = 0) { return sizing(SizingMode::Percentage, flags, percent); }

Geometry geometryOf(ImageSize source, int width, int height, bool centre, ConversionOptions options,
                    ProductPrecision precision)
{
    options.width = width;
    options.height = height;
    options.centre = centre;
    return computeGeometry(source, options, precision);
}

} // namespace

class GeometryTest : public QObject {
    Q_OBJECT

private slots:
    void computesEveryMode_data();
    void computesEveryMode();
    void roundsAsThisBuildsWordSizeSays_data();
    void roundsAsThisBuildsWordSizeSays();
    void buildsDifferByOnePixelOnAHalf_data();
    void buildsDifferByOnePixelOnAHalf();
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void fixedModesDivideByAnEmptySource_data();
    void fixedModesDivideByAnEmptySource();
    void readsTheModeFromTheCheckBoxes_data();
    void readsTheModeFromTheCheckBoxes();
};

void GeometryTest::computesEveryMode_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<ConversionOptions>("options");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<bool>("centre");
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("cw");
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("CW");
    QTest::addColumn<int>("CH");
    QTest::addColumn<Rect>("rect");

    // The fifteen worked examples (example 14 as the 64-bit build gives it).
    QTest::newRow("1 default settings") << 1600 << 1200 << fixedSize() << 320 << 240 << true
                                        << 0.2 << 320 << 240 << 320 << 240 << Rect{0, 0, 320, 240};
    QTest::newRow("2 height limits") << 1200 << 1600 << fixedSize() << 320 << 240 << false
                                     << 0.15 << 180 << 240 << 180 << 240 << Rect{0, 0, 180, 240};
    QTest::newRow("3 fit width") << 3000 << 2000 << fitWidth() << 800 << 240 << false
                                 << 800.0 / 3000 << 800 << 533 << 800 << 533 << Rect{0, 0, 800, 533};
    QTest::newRow("4 square centred bands") << 3000 << 2000 << fitWidth(Square) << 800 << 240 << true
                                            << 800.0 / 3000 << 800 << 533 << 800 << 800 << Rect{0, 133, 800, 667};
    QTest::newRow("5 square stretched") << 3000 << 2000 << fitWidth(Square) << 800 << 240 << false
                                        << 800.0 / 3000 << 800 << 533 << 800 << 800 << Rect{0, 0, 800, 800};
    // 6, 12 and 13: content larger than the side is fitted inside the square, never squeezed or mirrored.
    QTest::newRow("6 portrait fitted") << 2000 << 3000 << fitWidth(Square) << 800 << 240 << true
                                       << 800.0 / 3000 << 533 << 800 << 800 << 800 << Rect{133, 0, 667, 800};
    QTest::newRow("7 fit height") << 1024 << 768 << fitHeight() << 320 << 600 << false
                                  << 0.78125 << 800 << 600 << 800 << 600 << Rect{0, 0, 800, 600};
    QTest::newRow("8 half to even down") << 533 << 400 << percentage(50) << 320 << 240 << false
                                         << 0.5 << 266 << 200 << 266 << 200 << Rect{0, 0, 266, 200};
    QTest::newRow("9 half to even up") << 535 << 400 << percentage(50) << 320 << 240 << false
                                       << 0.5 << 268 << 200 << 268 << 200 << Rect{0, 0, 268, 200};
    QTest::newRow("10 percentage square") << 1001 << 600 << percentage(50, Square) << 320 << 240 << true
                                          << 0.5 << 500 << 300 << 500 << 500 << Rect{0, 100, 500, 400};
    QTest::newRow("11 bands left and right") << 600 << 1001 << percentage(50, Square) << 320 << 240 << true
                                             << 0.5 << 300 << 500 << 500 << 500 << Rect{100, 0, 400, 500};
    QTest::newRow("12 side is H, fitted") << 1600 << 1200 << fixedSize(Square) << 320 << 240 << true
                                          << 0.15 << 240 << 180 << 240 << 240 << Rect{0, 30, 240, 210};
    QTest::newRow("13 panorama fitted") << 4000 << 1000 << fitHeight(Square) << 320 << 500 << true
                                        << 0.125 << 500 << 125 << 500 << 500 << Rect{0, 187, 500, 313};
    QTest::newRow("14 64-bit build") << 525 << 350 << percentage(30) << 320 << 240 << false
                                     << 0.3 << 158 << 105 << 158 << 105 << Rect{0, 0, 158, 105};
    QTest::newRow("15 zero canvas") << 9 << 9 << percentage(5) << 320 << 240 << false
                                    << 0.05 << 0 << 0 << 0 << 0 << Rect{0, 0, 0, 0};

    QTest::newRow("tall strip fitted") << 1000 << 4000 << fitWidth(Square) << 500 << 240 << true
                                       << 0.125 << 125 << 500 << 500 << 500 << Rect{187, 0, 313, 500};
    QTest::newRow("fixed square, content fits") << 1200 << 1600 << fixedSize(Square) << 320 << 240 << true
                                                << 0.15 << 180 << 240 << 240 << 240 << Rect{30, 0, 210, 240};
    QTest::newRow("exceeding by one pixel") << 801 << 800 << fitHeight(Square) << 320 << 800 << true
                                            << 800.0 / 801 << 800 << 799 << 800 << 800 << Rect{0, 0, 800, 800};
    QTest::newRow("uncentred square still stretches") << 4000 << 1000 << fitHeight(Square) << 320 << 500 << false
                                                      << 0.5 << 2000 << 500 << 500 << 500 << Rect{0, 0, 500, 500};
    QTest::newRow("odd difference in percentage") << 301 << 200 << percentage(100, Square) << 320 << 240 << true
                                                  << 1.0 << 301 << 200 << 301 << 301 << Rect{0, 50, 301, 251};
    QTest::newRow("fixed square ignores W") << 1600 << 1200 << fixedSize(Square) << 5000 << 240 << false
                                            << 0.2 << 320 << 240 << 240 << 240 << Rect{0, 0, 240, 240};
    QTest::newRow("centre needs a square canvas") << 3000 << 2000 << fitWidth() << 800 << 240 << true
                                                  << 800.0 / 3000 << 800 << 533 << 800 << 533 << Rect{0, 0, 800, 533};
    QTest::newRow("square source has no margins") << 1000 << 1000 << fitHeight(Square) << 320 << 240 << true
                                                  << 0.24 << 240 << 240 << 240 << 240 << Rect{0, 0, 240, 240};
    QTest::newRow("enlarging") << 100 << 80 << percentage(500) << 320 << 240 << false
                               << 5.0 << 500 << 400 << 500 << 400 << Rect{0, 0, 500, 400};
    QTest::newRow("content rounds to zero in one direction") << 10000 << 10 << fitWidth() << 320 << 240 << false
                                                             << 0.032 << 320 << 0 << 320 << 0 << Rect{0, 0, 320, 0};
    QTest::newRow("empty source in percentage") << 0 << 0 << percentage(50, Square) << 320 << 240 << true
                                                << 0.5 << 0 << 0 << 0 << 0 << Rect{0, 0, 0, 0};
}

void GeometryTest::computesEveryMode()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(ConversionOptions, options);
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(bool, centre);
    QFETCH(double, r);
    QFETCH(int, cw);
    QFETCH(int, ch);
    QFETCH(int, CW);
    QFETCH(int, CH);
    QFETCH(Rect, rect);

    const Geometry geometry = geometryOf({w, h}, W, H, centre, options, ProductPrecision::Double);
    QCOMPARE(geometry.scale, r);
    QCOMPARE(geometry.content.width, cw);
    QCOMPARE(geometry.content.height, ch);
    QCOMPARE(geometry.canvas.width, CW);
    QCOMPARE(geometry.canvas.height, CH);
    QCOMPARE(geometry.destination.left, rect.left);
    QCOMPARE(geometry.destination.top, rect.top);
    QCOMPARE(geometry.destination.right, rect.right);
    QCOMPARE(geometry.destination.bottom, rect.bottom);
}

// Run by both the 64-bit and the 32-bit (i386) build: each must give its own column with the
// precision it chooses itself. The 32-bit column is the double r times w in 80-bit extended
// precision, worked out exactly; an r kept in extended precision gives the 64-bit column instead.
void GeometryTest::roundsAsThisBuildsWordSizeSays_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<ConversionOptions>("options");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<int>("cw32");
    QTest::addColumn<int>("ch32");
    QTest::addColumn<int>("cw64");
    QTest::addColumn<int>("ch64");

    QTest::newRow("525 at 30 %") << 525 << 350 << percentage(30) << 320 << 240 << 157 << 105 << 158 << 105;
    QTest::newRow("1005 at 30 %") << 1005 << 350 << percentage(30) << 320 << 240 << 301 << 105 << 302 << 105;
    QTest::newRow("10 at 5 %, a half to zero") << 10 << 50 << percentage(5) << 320 << 240 << 1 << 3 << 0 << 2;
    QTest::newRow("10 at 15 %") << 10 << 60 << percentage(15) << 320 << 240 << 1 << 9 << 2 << 9;
    QTest::newRow("both sides at 115 %") << 130 << 10 << percentage(115) << 320 << 240 << 149 << 11 << 150 << 12;
    QTest::newRow("both sides at 335 %") << 30 << 70 << percentage(335) << 320 << 240 << 101 << 235 << 100 << 234;
    QTest::newRow("both sides at 495 %") << 30 << 70 << percentage(495) << 320 << 240 << 149 << 347 << 148 << 346;
    QTest::newRow("exact halves agree") << 533 << 535 << percentage(50) << 320 << 240 << 266 << 268 << 266 << 268;
    QTest::newRow("fit width 500") << 112 << 70 << fitWidth() << 500 << 240 << 500 << 313 << 500 << 312;
    QTest::newRow("fit height 1200") << 119 << 224 << fitHeight() << 320 << 1200 << 637 << 1200 << 638 << 1200;
    QTest::newRow("fixed size 320 x 240") << 384 << 255 << fixedSize() << 320 << 240 << 320 << 213 << 320 << 212;
}

void GeometryTest::roundsAsThisBuildsWordSizeSays()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(ConversionOptions, options);
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(int, cw32);
    QFETCH(int, ch32);
    QFETCH(int, cw64);
    QFETCH(int, ch64);

    constexpr bool k32BitBuild = sizeof(void*) == 4;
    const Geometry geometry = geometryOf({w, h}, W, H, false, options, nativeProductPrecision());
    QCOMPARE(geometry.content.width, k32BitBuild ? cw32 : cw64);
    QCOMPARE(geometry.content.height, k32BitBuild ? ch32 : ch64);
}

void GeometryTest::buildsDifferByOnePixelOnAHalf_data()
{
    QTest::addColumn<ProductPrecision>("precision");
    QTest::addColumn<int>("expected");
    QTest::newRow("64-bit build, double") << ProductPrecision::Double << 158;
    QTest::newRow("32-bit build, extended") << ProductPrecision::Extended << 157;
}

void GeometryTest::buildsDifferByOnePixelOnAHalf()
{
    QFETCH(ProductPrecision, precision);
    QFETCH(int, expected);
    QCOMPARE(scaledPixels(525, 30 / 100.0, precision), expected);
    const Geometry geometry = geometryOf({525, 350}, 320, 240, false, percentage(30), precision);
    QCOMPARE(geometry.content.width, expected);
    QCOMPARE(geometry.canvas.width, expected);
    QCOMPARE(geometry.destination.right, expected);
    // Where the product is exact both builds agree, ties going to the even neighbour.
    QCOMPARE(scaledPixels(533, 0.5, precision), 266);
    QCOMPARE(scaledPixels(535, 0.5, precision), 268);
    // Where long double is only double wide, the extended build takes the half from the exact product.
    // Refitting a content larger than the square's side rounds by the same rule.
    const Geometry fitted = geometryOf({1000, 525}, 320, 300, true, fitHeight(Square), precision);
    QCOMPARE(fitted.scale, 0.3);
    QCOMPARE(fitted.content.height, expected);
    if (precision == ProductPrecision::Extended) {
        QCOMPARE(scaledPixelsExactProduct(525, 0.3), 157);
        QCOMPARE(scaledPixelsExactProduct(533, 0.5), 266);
        QCOMPARE(scaledPixelsExactProduct(2000, 800.0 / 3000), 533);
    }
}

void GeometryTest::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("266.5") << 266.5 << qint64(266);
    QTest::newRow("267.5") << 267.5 << qint64(268);
    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("just below a half") << 157.49999999999997 << qint64(157);
    QTest::newRow("just above a half") << 157.50000000000003 << qint64(158);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("-3.5") << -3.5 << qint64(-4);
    QTest::newRow("beyond int64 saturates") << 1e30 << qint64(4000000000000000000);
}

void GeometryTest::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(roundHalfEven(value), expected);
}

void GeometryTest::fixedModesDivideByAnEmptySource_data()
{
    QTest::addColumn<ConversionOptions>("options");
    QTest::newRow("fit width") << fitWidth();
    QTest::newRow("fit height") << fitHeight();
    QTest::newRow("fixed size") << fixedSize();
    QTest::newRow("fit width, square") << fitWidth(Square);
    QTest::newRow("fixed size, square") << fixedSize(Square);
}

void GeometryTest::fixedModesDivideByAnEmptySource()
{
    QFETCH(ConversionOptions, options);
    try {
        geometryOf({0, 0}, 320, 240, true, options, ProductPrecision::Double);
        QFAIL("no error");
    } catch (const ConversionError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Floating point division by zero"));
    }
}

void GeometryTest::readsTheModeFromTheCheckBoxes_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("orgW");
    QTest::addColumn<bool>("orgH");
    QTest::addColumn<int>("mode");
    QTest::newRow("fit width wins") << true << true << true << int(SizingMode::FitWidth);
    QTest::newRow("fit width") << true << true << false << int(SizingMode::FitWidth);
    QTest::newRow("fit height") << true << false << true << int(SizingMode::FitHeight);
    QTest::newRow("fixed size") << true << false << false << int(SizingMode::FixedSize);
    QTest::newRow("percentage ignores the sub-modes") << false << true << true << int(SizingMode::Percentage);
}

void GeometryTest::readsTheModeFromTheCheckBoxes()
{
    QFETCH(bool, fixed);
    QFETCH(bool, orgW);
    QFETCH(bool, orgH);
    QFETCH(int, mode);
    QCOMPARE(int(sizingModeOf(fixed, orgW, orgH)), mode);
}

QTEST_APPLESS_MAIN(GeometryTest)
#include "test_geometry.moc"
