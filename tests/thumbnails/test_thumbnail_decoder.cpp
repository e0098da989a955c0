/*
 * Checks the thumbnail decoder on files made on the spot, then the worker object that decodes a
 * list of jobs and reports through a signal. Most tests build bytes with the fixtures or with the
 * libjpeg encoder below, write them into one shared temporary folder, decode them into a box and
 * compare full size, thumbnail size and a few pixels. Two tests hand decodeJpegThumbnail a QBuffer
 * instead, because its position afterwards shows how much was read. The folder lasts for the whole
 * run and names recur, so each test writes its file before decoding it.
 */
#include "thumbnails/thumbnail_decoder.h"

#include "jpeg_fixture.h"
#include "picture/picture_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "jpeg/memory_bound.h"

using ScanScript = std::vector<jpeg_scan_info>;
// Lets a test data column carry a scan script. The macro has to stand at global scope, before the
// first QFETCH or addColumn of the type.
Q_DECLARE_METATYPE(ScanScript)

namespace {

const QSize kBox(200, 200);

// Compares each channel by itself and ignores alpha. The default of 40 leaves room for JPEG loss
// and for blending at reduced scale, while still telling the test colours apart.
bool near(QRgb pixel, QRgb expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance && std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// Rewrites the frame header of a JPEG so that it claims another size.
void patchFrameSize(std::vector<std::uint8_t>& bytes, int width, int height)
{
    // The bound keeps i + 8, the last byte written, inside the data, also when the data is empty.
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        // C0 is a baseline frame and C2 a progressive one. Two length bytes and the precision
        // follow the marker, so the height begins at offset 5 and the width at 7.
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            // Height comes before width, high byte first: 20000 is stored as 4E 20.
            bytes[i + 5] = std::uint8_t(height >> 8);
            bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8);
            bytes[i + 8] = std::uint8_t(width);
            return;
        }
    }
    // QFAIL marks the test as failed but returns only from this helper; the caller carries on.
    QFAIL("no frame header");
}

// Carries everything in and out of the encode by plain pointers and numbers, so that the function
// with the setjmp holds no object whose destructor a longjmp would skip.
struct ProgressiveJob {
    const fixture::Image* image;
    int lumaHorizontal;
    int lumaVertical;
    const ScanScript* scans;   // empty: libjpeg's own progression
    // Starts null, which makes libjpeg allocate the buffer; encodeProgressive copies the bytes out
    // and frees it.
    unsigned char* out;
    unsigned long size;
};

// The libjpeg part must stay the first member, because encoderFailed casts the pointer libjpeg
// knows back to the whole struct.
struct EncoderErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process, and a replacement must not return to the library. This
// one jumps back to the setjmp in encodeProgressiveRaw.
[[noreturn]] void encoderFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<EncoderErrors*>(info->err)->jump, 1);
}

// All libjpeg calls of one progressive encode, with trivially destructible locals only.
bool encodeProgressiveRaw(ProgressiveJob* job)
{
    jpeg_compress_struct cinfo;
    EncoderErrors err;
    cinfo.err = jpeg_std_error(&err.pub);
    // Set after jpeg_std_error, which fills in every handler and would overwrite it.
    err.pub.error_exit = encoderFailed;
    // Returns 0 when first passed and 1 after a failure in a later call, so it has to stand before
    // those calls.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job->out, &job->size);
    cinfo.image_width = JDIMENSION(job->image->width);
    cinfo.image_height = JDIMENSION(job->image->height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the sampling factors and scan script, so
    // both are set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // The defaults turn RGB into YCbCr, so component 0 is luma, and both chroma components stay at
    // 1 x 1. Luma at 2 x 1 therefore gives 4:2:2 and at 2 x 2 gives 4:2:0.
    cinfo.comp_info[0].h_samp_factor = job->lumaHorizontal;
    cinfo.comp_info[0].v_samp_factor = job->lumaVertical;
    if (job->scans->empty()) {
        jpeg_simple_progression(&cinfo);
    } else {
        // libjpeg keeps the pointer and does not copy the script, so the vector must live until
        // the encode ends; the caller's reference sees to that.
        cinfo.scan_info = job->scans->data();
        cinfo.num_scans = int(job->scans->size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's type, which is not const; the encoder reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(job->image->at(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Completes the data and stores the final buffer and size in the job, so the job's result
    // counts only after this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Returns an empty vector when the encode fails. lumaSampling uses the QSize as a pair: width is
// the horizontal factor, height the vertical one.
std::vector<std::uint8_t> encodeProgressive(const fixture::Image& image, QSize lumaSampling, const ScanScript& scans)
{
    ProgressiveJob job{&image, lumaSampling.width(), lumaSampling.height(), &scans, nullptr, 0};
    const bool ok = encodeProgressiveRaw(&job);
    std::vector<std::uint8_t> bytes;
    if (ok)
        bytes.assign(job.out, job.out + job.size);
    // Released with free because libjpeg's memory destination allocates with malloc.
    std::free(job.out);
    return bytes;
}

// 64-pixel squares of four colours over the whole picture: a block row or column out of
// place at 1/8 scale shows as a wrong colour along the squares' edges.
fixture::Image squares(int width, int height)
{
    static const std::uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 220}, {230, 220, 40}};
    fixture::Image image = fixture::solid(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The first term picks a pair of colours by row band, the second one of the pair by
            // column, moved on by one square every 128 rows. So (0,0) is red, (64,0) green, (0,64)
            // blue, and (0,128) green again rather than red, which lets a slip of two bands show
            // too.
            const auto* c = colours[(y / 64 % 2) * 2 + (x / 64 + y / 128) % 2];
            std::copy(c, c + 3, image.at(x, y));
        }
    return image;
}

// The squares with grain, so that the AC scans make up most of the file as in a photograph.
fixture::Image grainySquares(int width, int height)
{
    fixture::Image image = squares(width, height);
    // A fixed seed gives the same grain, and so the same file size, on each run.
    unsigned seed = 12345;
    for (std::uint8_t& sample : image.samples) {
        seed = seed * 1103515245u + 12345u;
        // The top five bits give 0 to 31, so the grain runs from -16 to 15: a sample of 220 lands
        // between 204 and 235. The clamp keeps samples near the ends from wrapping round.
        sample = std::uint8_t(std::clamp(int(sample) + int(seed >> 27) - 16, 0, 255));
    }
    return image;
}

// The worst difference of a single channel over all pixels. It walks the size of a, so b must be
// at least as large; the test compares the sizes first.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

std::vector<std::size_t> scanStarts(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::size_t> starts;
    // FF DA starts a scan. Inside coded data an FF is followed by a 00 or a restart marker, so
    // picture data does not give false hits.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            starts.push_back(i);
    return starts;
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
    void progressiveDcMatchesBaseline_data();
    void progressiveDcMatchesBaseline();
    void progressiveReadsOnlyItsFirstScans();
    void progressiveCutInsideTheFirstScan();
    void longMarkersAreSkipped();
    void orientationTagFollowedOnRequest_data();
    void orientationTagFollowedOnRequest();
    void otherFormats_data();
    void otherFormats();
    void badFiles_data();
    void badFiles();
    void scansStopAtTheLimit_data();
    void scansStopAtTheLimit();
    void cancelledDecodeGivesUp();
    void fifoIsRefusedWithoutWaiting();
    void workerDeliversAndStops();
    void scrollingAwayStopsTheDecodeInProgress_data();
    void scrollingAwayStopsTheDecodeInProgress();

private:
    // One folder for all tests of the class, deleted with everything in it when the test object
    // goes.
    QTemporaryDir dir_;
};

void TestThumbnailDecoder::jpegSizes_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("landscape") << QSize(1600, 1200) << QSize(200, 150);
    // The taller side decides: 1200 shrinks to 200, a sixth, and 300 becomes 50.
    QTest::newRow("portrait") << QSize(300, 1200) << QSize(50, 200);
    // Only slightly too large, so a scale in whole steps such as 1/2 would miss the box.
    QTest::newRow("just above the box") << QSize(201, 201) << QSize(200, 200);
    QTest::newRow("small images are not enlarged") << QSize(64, 48) << QSize(64, 48);
    // 333 * 200 / 1001 is 66.5, so the height must be rounded to 67 and not cut to 66.
    QTest::newRow("odd size") << QSize(1001, 333) << QSize(200, 67);
}

void TestThumbnailDecoder::jpegSizes()
{
    QFETCH(QSize, source);
    QFETCH(QSize, thumbnail);
    const QString path = dir_.filePath("size.jpg");
    fixture::writeJpeg(path.toStdString(), fixture::gradient(source.width(), source.height()));
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, source);
    QCOMPARE(result.image.size(), thumbnail);
}

void TestThumbnailDecoder::jpegColoursSurviveScaling()
{
    const QString path = dir_.filePath("quadrants.jpg");
    fixture::writeJpeg(path.toStdString(), fixture::quadrants(1600, 1600));
    const QImage image = decodeThumbnail(path, kBox).image;
    QCOMPARE(image.size(), QSize(200, 200));
    // Each quadrant is 100 pixels wide in the thumbnail, so 20 and 180 lie far from the borders
    // where colours mix.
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
    // A flat grey loses next to nothing in JPEG, hence the tight tolerance.
    QVERIFY(near(greyThumb.pixel(100, 75), qRgb(200, 200, 200), 8));

    // Adobe CMYK stores inverted inks: C 0 means full cyan, the rest 255 means none.
    fixture::Image cmyk{400, 300, 4, {}};
    for (int i = 0; i < 400 * 300; ++i)
        cmyk.samples.insert(cmyk.samples.end(), {0, 255, 255, 255});
    const QString cmykPath = dir_.filePath("cmyk.jpg");
    fixture::writeJpeg(cmykPath.toStdString(), cmyk);
    const ThumbnailResult result = decodeThumbnail(cmykPath, kBox);
    QCOMPARE(result.fullSize, QSize(400, 300));
    QVERIFY(near(result.image.pixel(100, 75), qRgb(0, 255, 255)));

    // Without the Adobe segment the samples are read by the same rule, as the conversion reads
    // them: the thumbnail shows what the output will be.
    std::vector<std::uint8_t> bytes = fixture::readFile(cmykPath.toStdString());
    // Walks the segments from behind the two start bytes up to the first scan. The length counts
    // its own two bytes but not the marker, so the next segment is at + 2 + length.
    for (std::size_t at = 2; at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA;) {
        const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // EE is the marker of the Adobe segment. Its whole length and the marker go, and the loop
        // ends because the bytes have moved.
        if (bytes[at + 1] == 0xEE) {
            bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 2 + length));
            break;
        }
        at += 2 + length;
    }
    const QString plainPath = dir_.filePath("cmyk-no-adobe.jpg");
    fixture::writeFile(plainPath.toStdString(), bytes);
    QVERIFY(near(decodeThumbnail(plainPath, kBox).image.pixel(100, 75), qRgb(0, 255, 255)));
}

void TestThumbnailDecoder::progressiveJpegFromItsFirstScans()
{
    fixture::Image source = fixture::solid(1600, 1200, 255, 0, 0);
    for (int y = 600; y < 1200; ++y)
        for (int x = 800; x < 1600; ++x) {
            std::uint8_t* pixel = source.at(x, y);
            pixel[0] = pixel[1] = 0;
            pixel[2] = 255;
        }
    const QString path = dir_.filePath("progressive.jpg");
    fixture::writeFile(path.toStdString(), fixture::encodeJpeg(source, 95, fixture::ScanLayout::Progressive));
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, QSize(1600, 1200));
    QCOMPARE(result.image.size(), QSize(200, 150));
    QVERIFY(near(result.image.pixel(20, 20), qRgb(255, 0, 0)));
    // At 1/8 scale the blue quarter begins at x 100 and y 75, so this point is inside it and the
    // one above is outside.
    QVERIFY(near(result.image.pixel(180, 130), qRgb(0, 0, 255)));
}

void TestThumbnailDecoder::progressiveDcMatchesBaseline_data()
{
    QTest::addColumn<QSize>("lumaSampling");
    // An entry holds the number of components, their indexes, the first and last coefficient, and
    // two bit positions. {1, {0}, 1, 63, 0, 0} is thus luma alone, with coefficients 1 to 63 and
    // no DC.
    QTest::addColumn<ScanScript>("scans");
    // An empty script makes the encoder use jpeg_simple_progression.
    const ScanScript ownProgression;
    // Luma's AC arrives between the DC scans, so the decoder reads past an AC scan before it
    // has every DC coefficient.
    const ScanScript dcPerComponent = {
        {1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}, {1, {1}, 0, 0, 0, 0},
        {1, {2}, 0, 0, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0},
    };
    QTest::newRow("4:4:4") << QSize(1, 1) << ownProgression;
    QTest::newRow("4:2:2, as large camera files") << QSize(2, 1) << ownProgression;
    QTest::newRow("4:2:0") << QSize(2, 2) << ownProgression;
    QTest::newRow("4:2:0, DC scans apart") << QSize(2, 2) << dcPerComponent;
    // Not progressive at all: one full sequential scan per component.
    const ScanScript sequentialPerComponent = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0},
    };
    QTest::newRow("sequential scans, 4:2:0") << QSize(2, 2) << sequentialPerComponent;
}

void TestThumbnailDecoder::progressiveDcMatchesBaseline()
{
    QFETCH(QSize, lumaSampling);
    QFETCH(ScanScript, scans);
    // Not a whole number of MCUs either way, so the last block row and column are partial.
    const fixture::Image picture = squares(1608, 1208);
    // With 4:2:0 an MCU covers 16 x 16 pixels, so the picture is 100.5 MCUs wide and 75.5 high.
    const QString progressivePath = dir_.filePath("progressive.jpg");
    const QString baselinePath = dir_.filePath("baseline.jpg");
    const auto progressive = encodeProgressive(picture, lumaSampling, scans);
    QVERIFY(!progressive.empty());
    fixture::writeFile(progressivePath.toStdString(), progressive);
    // Uses quality 90 like encodeProgressive, so that the two files differ in layout and not in
    // how coarsely they are quantised.
    fixture::writeJpeg(baselinePath.toStdString(), picture, 90);

    const ThumbnailResult fromDc = decodeThumbnail(progressivePath, kBox);
    const ThumbnailResult fromBaseline = decodeThumbnail(baselinePath, kBox);
    QCOMPARE(fromDc.fullSize, QSize(1608, 1208));
    // 1608 x 1208 at 200 wide is 150.2 high, rounded to 150.
    QCOMPARE(fromDc.image.size(), QSize(200, 150));
    // largestDifference relies on equal sizes.
    QCOMPARE(fromDc.image.size(), fromBaseline.image.size());
    QVERIFY2(largestDifference(fromDc.image, fromBaseline.image) <= 40,
             qPrintable(QString::number(largestDifference(fromDc.image, fromBaseline.image))));
}

void TestThumbnailDecoder::progressiveReadsOnlyItsFirstScans()
{
    const auto bytes = encodeProgressive(grainySquares(1600, 1200), QSize(2, 1), {});
    // In libjpeg's progression the first scan holds the DC coefficients of all components, which
    // is enough for a picture at 1/8 scale. Where the second scan starts is therefore where
    // reading may stop.
    const std::vector<std::size_t> scans = scanStarts(bytes);
    QVERIFY(scans.size() > 2);
    // Makes the bound below mean something: the furthest position allowed must lie in the first
    // half of the file, or reading it whole could pass.
    QVERIFY(scans[1] + 64 * 1024 < bytes.size() / 2);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer device(&data);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // Called with the device itself because decodeThumbnail takes a path and would leave no
    // position to look at.
    const ThumbnailResult result = decodeJpegThumbnail(device, kBox, nullptr);
    QCOMPARE(result.image.size(), QSize(200, 150));
    // Read in 64 KB pieces: at most one piece beyond the start of the second scan.
    QVERIFY2(device.pos() <= qint64(scans[1]) + 64 * 1024,
             qPrintable(QStringLiteral("read %1 of %2 bytes").arg(device.pos()).arg(bytes.size())));
}

void TestThumbnailDecoder::progressiveCutInsideTheFirstScan()
{
    const auto whole = encodeProgressive(squares(1600, 1200), QSize(2, 1), {});
    const std::vector<std::size_t> scans = scanStarts(whole);
    QVERIFY(scans.size() > 2);
    // Ends halfway between the first and second scan markers, so about half of the first scan's
    // data is missing.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t((scans[0] + scans[1]) / 2));
    const QString path = dir_.filePath("cut.jpg");
    fixture::writeFile(path.toStdString(), cut);
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, QSize(1600, 1200));
    // The picture keeps its full size although the lower part never arrived.
    QCOMPARE(result.image.size(), QSize(200, 150));
    QVERIFY(near(result.image.pixel(2, 2), qRgb(220, 30, 30)));   // what arrived is shown
}

void TestThumbnailDecoder::longMarkersAreSkipped()
{
    // Three full-length APP1 segments, as large metadata blocks are, lie between the start of
    // the file and the frame: more than one piece of reading to skip.
    const auto plain = fixture::encodeJpeg(fixture::quadrants(800, 600));
    // Takes the two start bytes; the segments go behind them and the rest of the file follows.
    std::vector<std::uint8_t> bytes(plain.begin(), plain.begin() + 2);
    for (int segment = 0; segment < 3; ++segment) {
        // Marker E1 with the greatest length, 65535. The length counts its own two bytes, so 65533
        // filler bytes follow and a segment takes 65537 in all, just over one 64 KB piece.
        bytes.insert(bytes.end(), {0xFF, 0xE1, 0xFF, 0xFF});
        bytes.insert(bytes.end(), 0xFFFF - 2, std::uint8_t('x'));
    }
    bytes.insert(bytes.end(), plain.begin() + 2, plain.end());
    const QString path = dir_.filePath("metadata.jpg");
    fixture::writeFile(path.toStdString(), bytes);
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, QSize(800, 600));
    QCOMPARE(result.image.size(), QSize(200, 150));
    QVERIFY(near(result.image.pixel(20, 20), qRgb(255, 0, 0)));
    QVERIFY(near(result.image.pixel(180, 130), qRgb(255, 255, 0)));
}

// An 800 x 400 picture stored with an EXIF orientation tag: with the choice on, the thumbnail
// and the pixel size are those of the picture turned as the tag says; off, as stored.
void TestThumbnailDecoder::orientationTagFollowedOnRequest_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("autoOrient");
    QTest::addColumn<QSize>("fullSize");
    QTest::addColumn<QSize>("thumbnail");
    // The colours at the thumbnail's top-left and top-right (red, green / blue, yellow as stored).
    QTest::addColumn<QRgb>("topLeft");
    QTest::addColumn<QRgb>("topRight");
    // The expected corners follow from turning the stored quadrants. For tag 6, a quarter turn
    // clockwise, the stored bottom-left (blue) comes to the top left and the stored top-left (red)
    // to the top right, and 800 x 400 becomes 400 x 800.
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), yellow = qRgb(255, 255, 0);
    // The tag asks for a turn but the caller does not, so the picture must stay as stored.
    QTest::newRow("6, off") << 6 << false << QSize(800, 400) << QSize(200, 100) << red << green;
    QTest::newRow("1, on") << 1 << true << QSize(800, 400) << QSize(200, 100) << red << green;
    QTest::newRow("2, mirrored") << 2 << true << QSize(800, 400) << QSize(200, 100) << green << red;
    QTest::newRow("3, half a turn") << 3 << true << QSize(800, 400) << QSize(200, 100) << yellow << blue;
    QTest::newRow("4, upside down") << 4 << true << QSize(800, 400) << QSize(200, 100) << blue << yellow;
    QTest::newRow("5, transposed") << 5 << true << QSize(400, 800) << QSize(100, 200) << red << blue;
    QTest::newRow("6, clockwise") << 6 << true << QSize(400, 800) << QSize(100, 200) << blue << red;
    QTest::newRow("7, transverse") << 7 << true << QSize(400, 800) << QSize(100, 200) << yellow << green;
    QTest::newRow("8, anticlockwise") << 8 << true << QSize(400, 800) << QSize(100, 200) << green << yellow;
}

void TestThumbnailDecoder::orientationTagFollowedOnRequest()
{
    QFETCH(int, orientation);
    QFETCH(bool, autoOrient);
    QFETCH(QSize, fullSize);
    QFETCH(QSize, thumbnail);
    QFETCH(QRgb, topLeft);
    QFETCH(QRgb, topRight);
    const std::vector<std::uint8_t> plain = fixture::encodeJpeg(fixture::quadrants(800, 400));
    const std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                         0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(orientation), 0, 0, 0,
                                         0, 0, 0, 0};
    // The segment length is the block's 32 bytes plus its own two, 34, which fits the low byte and
    // lets the high byte be a fixed 0.
    std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xE1, 0, std::uint8_t(exif.size() + 2)};
    bytes.reserve(bytes.size() + exif.size() + plain.size());
    bytes.insert(bytes.end(), exif.begin(), exif.end());
    // Skips the start bytes of the plain file, as the new ones already stand in front.
    bytes.insert(bytes.end(), plain.begin() + 2, plain.end());
    const QString path = dir_.filePath("tagged.jpg");
    fixture::writeFile(path.toStdString(), bytes);

    const ThumbnailResult result = decodeThumbnail(path, kBox, nullptr, autoOrient);
    QCOMPARE(result.fullSize, fullSize);
    QCOMPARE(result.image.size(), thumbnail);
    const int w = thumbnail.width(), h = thumbnail.height();
    // An eighth in from the corner: in a 200 x 100 thumbnail this is (25, 12), and the right-hand
    // sample is at x 174, both well inside their quadrants.
    QVERIFY(near(result.image.pixel(w / 8, h / 8), topLeft));
    QVERIFY(near(result.image.pixel(w - 1 - w / 8, h / 8), topRight));
    // The enlarged view asks with a box of its own: the turned picture fills it the same way.
    const ThumbnailResult zoomed = decodeThumbnail(path, QSize(600, 300), nullptr, autoOrient);
    QCOMPARE(zoomed.fullSize, fullSize);
    // As stored, 800 x 400 fills 600 x 300 on both sides. Turned, it becomes 150 x 300 and only
    // the height reaches the box, so one side touching is what is asked for.
    QVERIFY(zoomed.image.width() <= 600 && zoomed.image.height() <= 300);
    QCOMPARE(zoomed.image.width() == 600 || zoomed.image.height() == 300, true);
}

void TestThumbnailDecoder::otherFormats_data()
{
    QTest::addColumn<QString>("format");
    // Written by Qt, read by the picture layer's decoders: PNG and TIFF where the build has their
    // libraries (and Qt a TIFF writer, an add-on the Windows build leaves out), BMP always.
    if (velmora::pictureFormatReadable(velmora::PictureFormat::Png))
        QTest::newRow("png") << "png";
    QTest::newRow("bmp") << "bmp";
    if (velmora::pictureFormatReadable(velmora::PictureFormat::Tiff) && QImageWriter::supportedImageFormats().contains("tiff"))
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
    // One flat colour in a lossless format, so hardly any deviation is allowed.
    QVERIFY(near(result.image.pixel(100, 50), qRgb(10, 200, 30), 4));
}

void TestThumbnailDecoder::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("fullSize");
    QTest::addColumn<bool>("hasImage");

    const auto good = fixture::encodeJpeg(fixture::gradient(320, 240));
    // Where no frame header can be read, the full size stays 0 x 0 and there is no image.
    QTest::newRow("empty") << QByteArray() << QSize(0, 0) << false;
    QTest::newRow("not an image") << QByteArray("this is not a picture at all") << QSize(0, 0) << false;
    QTest::newRow("JPEG start, then garbage") << QByteArray("\xFF\xD8\xFF\xE0garbage garbage garbage") << QSize(0, 0)
                                              << false;
    // A cut-off photograph still shows what arrived.
    QTest::newRow("truncated JPEG") << QByteArray(reinterpret_cast<const char*>(good.data()), qsizetype(good.size() / 2))
                                    << QSize(320, 240) << true;

    // A header far larger than its data could ever hold is damaged: decoding it at its declared
    // size would take seconds to minutes for a picture filled in grey.
    auto huge = good;
    patchFrameSize(huge, 20000, 20000);
    // The declared size is still reported although the picture is refused, so the two results are
    // checked apart.
    QTest::newRow("huge header, little data") << QByteArray(reinterpret_cast<const char*>(huge.data()), qsizetype(huge.size()))
                                              << QSize(20000, 20000) << false;
    auto tiny = fixture::encodeJpeg(fixture::gradient(16, 16));
    // 65500 is the largest side libjpeg accepts, so the library itself would not turn this header
    // down.
    patchFrameSize(tiny, 65500, 65500);
    QTest::newRow("4.3 gigapixels in a few hundred bytes")
        << QByteArray(reinterpret_cast<const char*>(tiny.data()), qsizetype(tiny.size())) << QSize(65500, 65500) << false;
}

void TestThumbnailDecoder::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, fullSize);
    QFETCH(bool, hasImage);
    // Each row goes under a .jpg name whatever its contents, so the name must not be what decides.
    const QString path = dir_.filePath("bad.jpg");
    fixture::writeFile(path.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QCOMPARE(result.fullSize, fullSize);
    QCOMPARE(!result.image.isNull(), hasImage);
    // A file that does not exist gives an empty result in the same way as a damaged one.
    QVERIFY(decodeThumbnail(dir_.filePath("missing.jpg"), kBox).image.isNull());
}

void TestThumbnailDecoder::scansStopAtTheLimit_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("hasImage");
    // Exactly at the limit a picture must still come out; the next row is well past it.
    QTest::newRow("as many as allowed") << velmora::kMaxJpegScans << true;
    QTest::newRow("2,000") << 2000 << false;
}

// Sequential scans are read to the end of the file, so the limit is what stops them; the
// bytes read show how far the decoder went.
void TestThumbnailDecoder::scansStopAtTheLimit()
{
    QFETCH(int, scans);
    QFETCH(bool, hasImage);
    // One colour, so that each repeated scan is a few hundred bytes.
    const auto plain = fixture::encodeJpeg(fixture::solid(1600, 1200, 40, 90, 200), 90, fixture::ScanLayout::ComponentPerScan);
    // The second argument is how often the last scan appears in total, hence the + 1. From a file
    // of 3 scans, 2000 needs 1998 of the last one behind the first two.
    const auto bytes = fixture::withLastScanRepeated(plain, scans - fixture::scanCount(plain) + 1);
    QCOMPARE(fixture::scanCount(bytes), scans);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer device(&data);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const ThumbnailResult result = decodeJpegThumbnail(device, kBox, nullptr);
    QCOMPARE(!result.image.isNull(), hasImage);
    const std::vector<std::size_t> starts = scanStarts(bytes);
    // Positions count from 0, so starts[kMaxJpegScans] is the first scan too many. The bound is
    // one scan further on, plus one piece of reading. The row at the limit has no such scan and
    // skips the check.
    const std::size_t limit = std::size_t(velmora::kMaxJpegScans) + 1;
    if (starts.size() > limit)
        QVERIFY2(device.pos() <= qint64(starts[limit]) + 64 * 1024,
                 qPrintable(QStringLiteral("read %1 of %2 bytes").arg(device.pos()).arg(bytes.size())));
}

// Opening a FIFO for reading waits for a writer; the decoder must refuse it instead.
void TestThumbnailDecoder::fifoIsRefusedWithoutWaiting()
{
#ifdef Q_OS_WIN
    QSKIP("no FIFOs on Windows");
#else
    const QString path = dir_.filePath("fifo.jpg");
    // Without a real FIFO the test would only see a missing file. A decoder that opened this one
    // would hang here, as nothing ever writes to it.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    const ThumbnailResult result = decodeThumbnail(path, kBox);
    QVERIFY(result.image.isNull());
    QCOMPARE(result.fullSize, QSize(0, 0));
#endif
}

void TestThumbnailDecoder::cancelledDecodeGivesUp()
{
    const QString path = dir_.filePath("cancel.jpg");
    fixture::writeJpeg(path.toStdString(), fixture::gradient(640, 480));
    // Set before the call, so the decode must give up by itself without any timing involved.
    const std::atomic<bool> cancel{true};
    const ThumbnailResult result = decodeThumbnail(path, kBox, &cancel);
    // The flag tells a decode that was called off from a damaged file, which also has no image.
    QVERIFY(result.cancelled);
    QVERIFY(result.image.isNull());
}

void TestThumbnailDecoder::workerDeliversAndStops()
{
    std::vector<ThumbnailDecoder::Job> jobs;
    for (int i = 0; i < 6; ++i) {
        const QString path = dir_.filePath(QStringLiteral("job%1.jpg").arg(i));
        fixture::writeJpeg(path.toStdString(), fixture::gradient(100 + i, 80));
        // The first two numbers come back as the signal's first two arguments. The widths run from
        // 100 to 105, so a result delivered under the wrong index shows in its size.
        jobs.push_back({7, i, path.toStdString(), kBox, false});
    }
    ThumbnailDecoder decoder;
    // Connected before the jobs are handed over, so the first result cannot be missed.
    QSignalSpy ready(&decoder, &ThumbnailDecoder::thumbnailReady);
    decoder.setJobs(jobs);
    // Keeps the event loop running while it waits, which the worker's signals need to be delivered
    // in this thread.
    QTRY_COMPARE(ready.count(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(ready.at(i).at(0).value<quint64>(), quint64(7));
        QCOMPARE(ready.at(i).at(1).toInt(), i);   // in the order given: nearest first
        QCOMPARE(ready.at(i).at(4).toSize(), QSize(100 + i, 80));
    }

    // Many larger jobs, so that stopping cannot come after the worker has already run out of work.
    std::vector<ThumbnailDecoder::Job> longJobs;
    const QString large = dir_.filePath(QStringLiteral("large.jpg"));
    fixture::writeJpeg(large.toStdString(), fixture::gradient(1600, 1200));
    for (int i = 0; i < 200; ++i)
        longJobs.push_back({8, i, large.toStdString(), kBox, false});
    // Drops the first six results, so the counts below concern the long jobs alone.
    ready.clear();
    decoder.setJobs(longJobs);
    decoder.stopAndWait();
    QVERIFY(!decoder.isBusy());
    // Taken before events run again. A result sent just before the stop may still be queued, and
    // the next line lets it through to be counted.
    const int delivered = int(ready.count());
    QCoreApplication::processEvents();
    QVERIFY(ready.count() <= delivered + 1);   // at most the one in progress when stopped
    // Shows that the stop cut the list short instead of waiting for all 200.
    QVERIFY(ready.count() < int(longJobs.size()));
}

void TestThumbnailDecoder::scrollingAwayStopsTheDecodeInProgress_data()
{
    QTest::addColumn<bool>("stillInView");
    QTest::newRow("scrolled out of view") << false;
    QTest::newRow("still in view") << true;
}

// The list hands over the entries in view each time it scrolls; one that left the view stops
// decoding at its next row and delivers nothing, one still in view runs on.
void TestThumbnailDecoder::scrollingAwayStopsTheDecodeInProgress()
{
    QFETCH(bool, stillInView);
    // Slow to decode at any scale: hundreds of scans over a large picture.
    const auto plain = fixture::encodeJpeg(fixture::solid(2400, 1800, 40, 90, 200), 90, fixture::ScanLayout::ComponentPerScan);
    const QString slow = dir_.filePath(QStringLiteral("slow.jpg"));
    fixture::writeFile(slow.toStdString(), fixture::withLastScanRepeated(plain, 450));
    const QString small = dir_.filePath(QStringLiteral("small.jpg"));
    fixture::writeJpeg(small.toStdString(), fixture::gradient(120, 90));
    // The second number, 0 for the slow picture and 1 for the small one, is what the list of
    // deliveries is checked by.
    const ThumbnailDecoder::Job slowJob{3, 0, slow.toStdString(), kBox, false};
    const ThumbnailDecoder::Job smallJob{3, 1, small.toStdString(), kBox, false};

    ThumbnailDecoder decoder;
    QSignalSpy ready(&decoder, &ThumbnailDecoder::thumbnailReady);
    decoder.setJobs({slowJob});
    // The second list must arrive while the worker is at work; handed over earlier, it could
    // replace a job not yet begun.
    QTRY_VERIFY(decoder.isBusy());
    // The slow job is handed over a second time while it runs. It must be recognised and go on, to
    // be delivered once and ahead of the small one.
    if (stillInView)
        decoder.setJobs({slowJob, smallJob});
    else
        decoder.setJobs({smallJob});

    // Also waits for the worker to fall idle, so a late result of the abandoned job would not slip
    // past. The minute allows for the slow picture on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() == (stillInView ? 2 : 1) && !decoder.isBusy(), 60000);
    // Lets in any result still queued, so that one too many shows in the comparison.
    QCoreApplication::processEvents();
    QList<int> delivered;
    for (const QList<QVariant>& arguments : ready)
        delivered << arguments.at(1).toInt();
    const QList<int> expected = stillInView ? QList<int>{0, 1} : QList<int>{1};
    QCOMPARE(delivered, expected);
}

// QImage needs no display, so a core application is enough here.
QTEST_GUILESS_MAIN(TestThumbnailDecoder)
#include "test_thumbnail_decoder.moc"
