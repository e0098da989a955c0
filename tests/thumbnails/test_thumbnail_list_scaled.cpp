// The thumbnail list on a screen of two device pixels per layout pixel (Windows at 200 %): the
// layout doubles, and thumbnails are decoded for the device pixels, not stretched from 1:1 ones.
#include "thumbnails/thumbnail_list.h"

#include "jpeg_fixture.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

class TestThumbnailListScaled : public QObject {
    Q_OBJECT
private slots:
    void thumbnailsAreSharpAtTwiceTheResolution();
};

void TestThumbnailListScaled::thumbnailsAreSharpAtTwiceTheResolution()
{
    // One dark column in three: a thumbnail decoded at half the device resolution averages them
    // into grey; one decoded for the device pixels keeps dark columns.
    fixture::Image stripes = fixture::solid(400, 300, 255, 255, 255);
    for (int y = 0; y < stripes.height; ++y)
        for (int x = 0; x < stripes.width; x += 3)
            std::fill_n(stripes.at(x, y), 3, std::uint8_t(0));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fixture::writeJpeg(dir.filePath(QStringLiteral("stripes.jpg")).toStdString(), stripes, 100);

    ThumbnailList list;
    list.resize(800, 600);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.devicePixelRatioF(), 2.0);
    list.beginUpdate();
    list.addMatchingFiles(dir.path() + QStringLiteral("/*.jpg"));
    list.endUpdate();
    QTRY_VERIFY(list.isDecoded(0));

    const QImage shot = list.viewport()->grab().toImage();
    QCOMPARE(shot.size(), list.viewport()->size() * 2);
    const QRect entry = list.entryRect(0);
    QVERIFY(entry.width() > 100);
    // Across the middle of the picture, in device pixels.
    const int y = 2 * entry.center().y() + 20;
    int darkest = 255;
    for (int x = 2 * entry.left() + entry.width() / 2; x < 2 * entry.right() - entry.width() / 2; ++x)
        darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    QVERIFY2(darkest < 70, qPrintable(QStringLiteral("the darkest column is %1").arg(darkest)));
}

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TestThumbnailListScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_thumbnail_list_scaled.moc"
