// Thumbnails and the enlarged view of pictures with embedded colour profiles show the colours
// their outputs will have: JPEGs through the scaled decode (an RGB and a CMYK profile), the other
// formats through their decoders.

#include "thumbnails/thumbnail_decoder.h"

#include "colour_fixture.h"
#include "convert/core/conversion.h"
#include "jpeg_fixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixture::Colour;

// The expected result in each profiled case: the files store these colours converted into their
// profile's space, and the decoder has to bring them back.
const std::vector<Colour> kColours{{220, 30, 40}, {40, 170, 60}, {30, 60, 200}, {230, 180, 150}};
constexpr int kPatch = 64;

// Moves a pixel into the fixture's colour type, which deltaE2000 takes; alpha is dropped.
Colour at(const QImage& image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    return {std::uint8_t(qRed(pixel)), std::uint8_t(qGreen(pixel)), std::uint8_t(qBlue(pixel))};
}

} // namespace

class TestThumbnailColours : public QObject {
    Q_OBJECT

private slots:
    void profiledPictures_data();
    void profiledPictures();
    void cmykJpegThroughItsProfile();
};

void TestThumbnailColours::profiledPictures_data()
{
    QTest::addColumn<QByteArray>("file");
    const Bytes p3 = fixture::displayP3Profile();
    const Bytes adobe = fixture::adobeRgbProfile();
    const fixture::RgbaPicture srgb = fixture::patches(kColours, int(kColours.size()), kPatch);
    // Empty bytes mean that the fixture could not build the format here, so the row is left out
    // instead of failing.
    const auto add = [](const char* name, const Bytes& bytes) {
        if (!bytes.empty())
            QTest::newRow(name) << QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    // The same profile is used twice: to convert the pixels and as the embedded tag. A decoder
    // that ignored the tag would show the converted numbers as they stand.
    add("Display P3 JPEG", fixture::withJpegProfile(fixture::encodeJpeg(fixture::opaqueImage(fixture::encodePicture(srgb, p3)), 98), p3, 150));
    add("Adobe RGB JPEG", fixture::withJpegProfile(fixture::encodeJpeg(fixture::opaqueImage(fixture::encodePicture(srgb, adobe)), 98), adobe));
    const Bytes png = fixture::pngFile(fixture::encodePicture(srgb, adobe), fixture::PngKind::Rgb8);
    // The profile can only be put into a PNG that was really made; empty bytes pass through to be
    // skipped by add.
    add("Adobe RGB PNG", png.empty() ? png : fixture::withPngProfile(png, adobe));
    add("Display P3 HEIC", fixture::heicFileWithProfile(fixture::encodePicture(srgb, p3), p3));
}

void TestThumbnailColours::profiledPictures()
{
    QFETCH(QByteArray, file);
    QTemporaryDir folder;
    // The name has no extension, so the format must be found from the contents.
    const std::string path = folder.filePath("picture").toStdString();
    fixture::writeFile(path, Bytes(file.begin(), file.end()));
    // A thumbnail, and an enlarged view nearly the picture's size.
    for (const QSize box : {QSize(64, 64), QSize(240, 240)}) {
        const ThumbnailResult result = decodeThumbnail(std::filesystem::path(path), box);
        QVERIFY(!result.image.isNull());
        // Taken from the result because its width depends on the box. At 64 pixels wide a patch is
        // 16, sampled at 8, 24, 40 and 56, clear of the blended edges.
        const int patch = result.image.width() / int(kColours.size());
        for (std::size_t i = 0; i < kColours.size(); ++i) {
            const Colour shown = at(result.image, int(i) * patch + patch / 2, result.image.height() / 2);
            const double difference = fixture::deltaE2000(shown, kColours[i]);
            QVERIFY2(difference <= 2.0, qPrintable(QStringLiteral("patch %1 off by %2").arg(i).arg(difference)));
        }
    }
}

void TestThumbnailColours::cmykJpegThroughItsProfile()
{
    // Stored (inverted) CMYK; the profile reads the plain rule's colours with red and green exchanged.
    fixture::Image cmyk{4 * kPatch, kPatch, 4, {}};
    // 0 is full ink. By the plain rule these are red, cyan, yellow and a grey; the profile's
    // exchange turns the first two into green and magenta and leaves the others alone, so ignoring
    // it shows in the first two.
    const std::uint8_t inks[4][4] = {{255, 0, 0, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {255, 255, 255, 128}};
    cmyk.samples.resize(std::size_t(cmyk.width) * std::size_t(cmyk.height) * 4);
    for (int y = 0; y < cmyk.height; ++y)
        for (int x = 0; x < cmyk.width; ++x)
            std::memcpy(cmyk.at(x, y), inks[x / kPatch], 4);
    // The picture of 256 x 64 becomes 128 x 32 in the box below.
    QTemporaryDir folder;
    const std::string path = folder.filePath("press.jpg").toStdString();
    fixture::writeFile(path, fixture::withJpegProfile(fixture::encodeJpeg(cmyk, 100), fixture::swappedCmykProfile()));
    const ThumbnailResult shown = decodeThumbnail(std::filesystem::path(path), QSize(128, 128));
    QVERIFY(!shown.image.isNull());
    // The output, converted at the thumbnail's size, has the same colours.
    velmora::ConversionOptions options;
    // Fitting the width to 128 gives the output the thumbnail's size, so one x serves both
    // pictures, and quality 100 keeps compression loss out of the comparison.
    options.mode = velmora::SizingMode::FitWidth;
    options.width = 128;
    options.quality = 100;
    const std::filesystem::path output = folder.filePath("NEW_press.jpg").toStdString();
    velmora::convertImage(path, output, options);
    const fixture::Image converted = fixture::decodeJpeg(fixture::readFile(output.string()));
    for (int i = 0; i < 4; ++i) {
        // Patches are 32 wide at this size, so the samples are at 16, 48, 80 and 112, on the
        // middle row of 32.
        const int x = i * 32 + 16;
        const std::uint8_t* out = converted.at(x, 16);
        const double difference = fixture::deltaE2000(at(shown.image, x, 16), {out[0], out[1], out[2]});
        QVERIFY2(difference <= 2.0, qPrintable(QStringLiteral("patch %1 off by %2").arg(i).arg(difference)));
    }
}

QTEST_GUILESS_MAIN(TestThumbnailColours)
#include "test_thumbnail_colours.moc"
