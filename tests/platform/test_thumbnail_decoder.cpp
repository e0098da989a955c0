/*
 * Checks decodeThumbnail, which reads a picture file and returns its full size with an image
 * scaled down to fit a box, and ThumbnailDecoder, which works through a list of such jobs and
 * reports each by signal. The tests create their pictures in a shared temporary folder, decode
 * them, and compare sizes exactly but colours within a tolerance. Failure is expected to show as a
 * null image in the result. The last test needs a running event loop to receive the signals and
 * covers stopping with jobs still waiting.
 */
#include "platform/thumbnail_decoder.h"

#include "jpeg_fixture.h"

#include <QImage>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The expected thumbnail sizes in this file are worked out from this box and change with it.
const QSize kBox(200, 200);

// Compares channel by channel and ignores alpha. The wide default leaves room for JPEG loss and
// scaling; tests with flat colours pass a tighter tolerance.
bool near(QRgb pixel, QRgb expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance && std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// Rewrites the frame header of a JPEG so that it claims another size.
void patchFrameSize(std::vector<std::uint8_t>& bytes, int width, int height)
{
    // Looks for the first baseline (C0) or progressive (C2) frame marker. After its two bytes come
    // a two-byte length and one byte of precision, so the height starts at offset 5 and the width
    // at 7, high byte first: 65000 is written as FD E8. The bound on i keeps offset 8 inside the
    // data.
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = std::uint8_t(height >> 8);
            bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8);
            bytes[i + 8] = std::uint8_t(width);
            return;
        }
    }
    QFAIL("no frame header");
}

} // namespace

class TestThumbnailDecoder : public QObject {
    Q_OBJECT
private slots:
    void jpegSizes_data();
    void jpegSizes();
    void jpegColoursSurviveScaling();
    void greyAndCmykJpegs();
    void progressiveJpegFromItsFirstScans();
    void otherFormats_data();
    void otherFormats();
    void badFiles_data();
    void badFiles();
    void cancelledDecodeGivesUp();
    void workerDeliversAndStops();

private:
    // Shared by all tests in the class, so they use different file names; data rows of one test
    // overwrite the same file.
    QTemporaryDir dir_;
};

void TestThumbnailDecoder::jpegSizes_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("thumbnail");
    // The tighter side sets the scale: 1600 x 1200 shrinks by 8 to 200 x 150, while the portrait
    // below is limited by its height and shrinks by 6 to 50 x 200.
    QTest::newRow("landscape") << QSize(1600, 1200) << QSize(200, 150);
    QTest::newRow("portrait") << QSize(300, 1200) << QSize(50, 200);
    QTest::newRow("just above the box") << QSize(201, 201) << QSize(200, 200);
    QTest::newRow("small images are not enlarged") << QSize(64, 48) << QSize(64, 48);
    // Scaling 333 by 200/1001 gives 66.5, which has to be rounded to the nearest pixel: 67, not
    // 66.
    QTest::newRow("odd size") << QSize(1001, 333) << QSize(200, 67);
}

void TestThumbnailDecoder::jpegSizes()
{
    QFETCH(QSize, source);
    QFETCH(QSize, thumbnail);
    const QString path = dir_.filePath("size.jpg");
    fixture::writeJpeg(path.toStdString(), fixture::gradient(source.width(), source.height()));
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    // The full size is that of the file, even if the decoder reads the picture at a reduced scale.
    QCOMPARE(result.fullSize, source);
    QCOMPARE(result.image.size(), thumbnail);
}

void TestThumbnailDecoder::jpegColoursSurviveScaling()
{
    const QString path = dir_.filePath("quadrants.jpg");
    fixture::writeJpeg(path.toStdString(), fixture::quadrants(1600, 1600));
    const QImage image = decodeThumbnail(path, kBox).image;
    QCOMPARE(image.size(), QSize(200, 200));
    // Each sample lies 20 pixels from a corner, well inside its 100-pixel quadrant. Four different
    // colours reveal swapped channels as well as a flipped or turned picture.
    QVERIFY(near(image.pixel(20, 20), qRgb(255, 0, 0)));
    QVERIFY(near(image.pixel(180, 20), qRgb(0, 255, 0)));
    QVERIFY(near(image.pixel(20, 180), qRgb(0, 0, 255)));
    QVERIFY(near(image.pixel(180, 180), qRgb(255, 255, 0)));
}

void TestThumbnailDecoder::greyAndCmykJpegs()
{
    fixture::Image grey{400, 300, 1, std::vector<std::uint8_t>(400 * 300, 200)};
    const QString greyPath = dir_.filePath("grey.jpg");
    fixture::writeJpeg(greyPath.toStdString(), grey);
    const QImage greyThumb = decodeThumbnail(greyPath, kBox).image;
    QCOMPARE(greyThumb.size(), QSize(200, 150));
    QVERIFY(near(greyThumb.pixel(100, 75), qRgb(200, 200, 200), 8));

    // Adobe CMYK stores inverted inks: C 0 means full cyan, the rest 255 means none.
    fixture::Image cmyk{400, 300, 4, {}};
    for (int i = 0; i < 400 * 300; ++i)
        cmyk.samples.insert(cmyk.samples.end(), {0, 255, 255, 255});
    const QString cmykPath = dir_.filePath("cmyk.jpg");
    fixture::writeJpeg(cmykPath.toStdString(), cmyk);
    const ThumbnailResult result = decodeThumbnail(cmykPath, kBox);
    QCOMPARE(result.fullSize, QSize(400, 300));
    // Only cyan ink is present, so the result must be green and blue without red; reading the inks
    // the other way round would give a different colour.
    QVERIFY(near(result.image.pixel(100, 75), qRgb(0, 255, 255)));
}

void TestThumbnailDecoder::progressiveJpegFromItsFirstScans()
{
    QImage source(1600, 1200, QImage::Format_RGB32);
    source.fill(qRgb(255, 0, 0));
    // The blue quarter starts at (800, 600), which is (100, 75) in the thumbnail, so the sample at
    // (180, 130) falls inside it.
    for (int y = 600; y < 1200; ++y)
        for (int x = 800; x < 1600; ++x)
            source.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = dir_.filePath("progressive.jpg");
    QImageWriter writer(path, "jpeg");
    writer.setProgressiveScanWrite(true);
    QVERIFY(writer.write(source));
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, QSize(1600, 1200));
    QCOMPARE(result.image.size(), QSize(200, 150));
    QVERIFY(near(result.image.pixel(20, 20), qRgb(255, 0, 0)));
    QVERIFY(near(result.image.pixel(180, 130), qRgb(0, 0, 255)));
}

void TestThumbnailDecoder::otherFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("png") << "png";
    QTest::newRow("bmp") << "bmp";
    QTest::newRow("tiff") << "tiff";
}

void TestThumbnailDecoder::otherFormats()
{
    QFETCH(QString, format);
    QImage source(800, 400, QImage::Format_RGB32);
    source.fill(qRgb(10, 200, 30));
    const QString path = dir_.filePath("picture." + format);
    QVERIFY(source.save(path, format.toLatin1()));
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, QSize(800, 400));
    QCOMPARE(result.image.size(), QSize(200, 100));
    // The colour is flat and none of these formats is expected to lose much, so the tolerance is
    // only 4.
    QVERIFY(near(result.image.pixel(100, 50), qRgb(10, 200, 30), 4));
}

void TestThumbnailDecoder::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("fullSize");
    QTest::addColumn<bool>("hasImage");

    // The damaged rows are derived from this valid file, so what differs from a good JPEG is just
    // the cut or the patched size.
    const auto good = fixture::encodeJpeg(fixture::gradient(320, 240));
    QTest::newRow("empty") << QByteArray() << QSize(0, 0) << false;
    QTest::newRow("not an image") << QByteArray("this is not a picture at all") << QSize(0, 0) << false;
    QTest::newRow("JPEG start, then garbage") << QByteArray("\xFF\xD8\xFF\xE0garbage garbage garbage") << QSize(0, 0)
                                              << false;
    // A cut-off photograph still shows what arrived.
    QTest::newRow("truncated JPEG") << QByteArray(reinterpret_cast<const char*>(good.data()), qsizetype(good.size() / 2))
                                    << QSize(320, 240) << true;

    auto huge = good;
    patchFrameSize(huge, 65000, 65000);
    // The header claims over four billion pixels. The claimed size is still reported, but no image
    // may be produced for it.
    QTest::newRow("absurd header") << QByteArray(reinterpret_cast<const char*>(huge.data()), qsizetype(huge.size()))
                                   << QSize(65000, 65000) << false;
}

void TestThumbnailDecoder::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, fullSize);
    QFETCH(bool, hasImage);
    const QString path = dir_.filePath("bad.jpg");
    // The .jpg name is used for every row, including those that hold no JPEG data at all.
    fixture::writeFile(path.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, fullSize);
    QCOMPARE(!result.image.isNull(), hasImage);
    QVERIFY(decodeThumbnail(dir_.filePath("missing.jpg"), kBox).image.isNull());
}

void TestThumbnailDecoder::cancelledDecodeGivesUp()
{
    const QString path = dir_.filePath("cancel.jpg");
    fixture::writeJpeg(path.toStdString(), fixture::gradient(640, 480));
    // Set before the call, so the outcome does not depend on timing. The cancelled flag is what
    // marks this null image as given up and not as a bad file.
    const std::atomic<bool> cancel{true};
    const ThumbnailResult result = decodeThumbnail(path, kBox, &cancel);
    QVERIFY(result.cancelled);
    QVERIFY(result.image.isNull());
}

void TestThumbnailDecoder::workerDeliversAndStops()
{
    std::vector<ThumbnailDecoder::Job> jobs;
    for (int i = 0; i < 6; ++i) {
        const QString path = dir_.filePath(QStringLiteral("job%1.jpg").arg(i));
        // Widths from 100 to 105 give each job its own size, so a result delivered under the wrong
        // index is noticed.
        fixture::writeJpeg(path.toStdString(), fixture::gradient(100 + i, 80));
        jobs.push_back({7, i, path, kBox, false});
    }
    ThumbnailDecoder decoder;
    QSignalSpy ready(&decoder, &ThumbnailDecoder::thumbnailReady);
    decoder.setJobs(jobs);
    // Waits while processing events, which lets signals from another thread arrive; a plain loop
    // on the count would not.
    QTRY_COMPARE(ready.count(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(ready.at(i).at(0).value<quint64>(), quint64(7));
        QCOMPARE(ready.at(i).at(1).toInt(), i);   // in the order given: nearest first
        QCOMPARE(ready.at(i).at(4).toSize(), QSize(100 + i, 80));
    }

    ready.clear();
    decoder.setJobs(jobs);
    // Called before any event is processed, so most of the list should still be waiting. Once it
    // returns, the decoder must no longer be busy.
    decoder.stopAndWait();
    QVERIFY(!decoder.isBusy());
    const int delivered = int(ready.count());
    // A signal sent before the stop may still be queued, so events are processed once more before
    // counting again.
    QCoreApplication::processEvents();
    QVERIFY(ready.count() <= delivered + 1);   // at most the one in progress when stopped
    // Fewer than six shows that the remaining jobs were dropped and not finished during the wait.
    QVERIFY(ready.count() < 6);
}

QTEST_GUILESS_MAIN(TestThumbnailDecoder)
#include "test_thumbnail_decoder.moc"
