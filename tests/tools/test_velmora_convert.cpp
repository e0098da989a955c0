// End-to-end runs of the velmora-convert program on JPEGs made by the test.

#include "convert/core/conversion.h"
#include "jpeg_fixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int status = -1;
    QString standardError;
};

Run runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_CONVERT), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVelmoraConvert : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString source_;
    QString output_;

    QString makeJpeg(const QString& name, int width, int height)
    {
        const QString path = source_ + "/" + name;
        fixture::writeJpeg(path.toStdString(), fixture::gradient(width, height), 90);
        return path;
    }

    QString makeText(const QString& name)
    {
        const QString path = source_ + "/" + name;
        fixture::writeFile(path.toStdString(), {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
        return path;
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        source_ = dir_.filePath(QString("src-%1").arg(QTest::currentTestFunction()));
        output_ = dir_.filePath(QString("out-%1").arg(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(source_));
        QVERIFY(QDir().mkpath(output_));
    }

    void writesTheSameBytesAsTheCore()
    {
        const QString file = makeJpeg("photo.jpg", 301, 203);
        const Run run = runTool({"--output", output_, "--fit-width", "--width", "120", "--square", "--background",
                                 "102030", "--rotate", "+90", "--quality", "80", file});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.standardError.isEmpty(), qPrintable(run.standardError));

        velmora::ConversionOptions options;
        options.mode = velmora::SizingMode::FitWidth;
        options.width = 120;
        options.quality = 80;
        options.square = true;
        options.rotation = 90;
        options.background = {0x10, 0x20, 0x30};
        const QString direct = dir_.filePath("direct.jpg");
        velmora::convertImage(file.toStdString(), direct.toStdString(), options);

        const QByteArray written = contents(output_ + "/NEW_photo.jpg");
        QVERIFY(!written.isEmpty());
        QCOMPARE(written, contents(direct));
    }

    void refusesBadUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no mode") << QStringList{"--output", "OUT", "FILE"};
        QTest::newRow("two modes") << QStringList{"--output", "OUT", "--fixed", "--percent", "FILE"};
        QTest::newRow("width too small") << QStringList{"--output", "OUT", "--fixed", "--width", "49", "FILE"};
        QTest::newRow("height too large") << QStringList{"--output", "OUT", "--fixed", "--height", "5001", "FILE"};
        QTest::newRow("ratio not a number") << QStringList{"--output", "OUT", "--percent", "--ratio", "5x", "FILE"};
        QTest::newRow("quality too low") << QStringList{"--output", "OUT", "--fixed", "--quality", "9", "FILE"};
        QTest::newRow("rotation not a choice") << QStringList{"--output", "OUT", "--fixed", "--rotate", "90", "FILE"};
        QTest::newRow("background short") << QStringList{"--output", "OUT", "--fixed", "--background", "fffff", "FILE"};
        QTest::newRow("no jobs") << QStringList{"--output", "OUT", "--fixed", "--jobs", "0", "FILE"};
        QTest::newRow("unknown option") << QStringList{"--output", "OUT", "--fixed", "--sharpen", "FILE"};
        QTest::newRow("missing output") << QStringList{"--fixed", "FILE"};
        QTest::newRow("output without value") << QStringList{"--fixed", "FILE", "--output"};
        QTest::newRow("no file") << QStringList{"--output", "OUT", "--fixed"};
    }

    void refusesBadUsage()
    {
        QFETCH(QStringList, arguments);
        const QString file = makeJpeg("a.jpg", 64, 48);
        arguments.replaceInStrings(QRegularExpression("^OUT$"), output_);
        arguments.replaceInStrings(QRegularExpression("^FILE$"), file);
        const Run run = runTool(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY(run.standardError.contains("usage: velmora-convert"));
        QVERIFY(QDir(output_).isEmpty());
    }

    void stopsAtTheFirstFailure()
    {
        const QString first = makeJpeg("first.jpg", 80, 60);
        const QString broken = makeText("broken.jpg");
        const QString last = makeJpeg("last.jpg", 80, 60);
        const Run run = runTool({"--output", output_, "--fixed", "--jobs", "1", first, broken, last});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.standardError, QString("velmora-convert: %1: JPEG error #53\n").arg(broken));
        QVERIFY(QFile::exists(output_ + "/NEW_first.jpg"));
        QVERIFY(!QFile::exists(output_ + "/NEW_broken.jpg"));
        QVERIFY(!QFile::exists(output_ + "/NEW_last.jpg"));
    }

    void keepsGoingWhenAsked()
    {
        const QString first = makeJpeg("first.jpg", 80, 60);
        const QString missing = source_ + "/missing.jpg";
        const QString last = makeJpeg("last.jpg", 80, 60);
        const Run run = runTool({"--output", output_, "--fixed", "--keep-going", "--jobs", "1", first, missing, last});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.standardError.startsWith(QString("velmora-convert: %1: Cannot open file \"").arg(missing)),
                 qPrintable(run.standardError));
        QVERIFY(QFile::exists(output_ + "/NEW_first.jpg"));
        QVERIFY(QFile::exists(output_ + "/NEW_last.jpg"));
    }

    void parallelJobsWriteTheSameFiles()
    {
        QStringList files;
        for (int i = 0; i < 6; ++i)
            files << makeJpeg(QString("p%1.jpg").arg(i), 90 + 13 * i, 70 + 7 * i);
        const QString serial = output_ + "/serial";
        const QString parallel = output_ + "/parallel";
        QVERIFY(QDir().mkpath(serial));
        QVERIFY(QDir().mkpath(parallel));
        const QStringList options{"--percent", "--ratio", "35", "--square", "--rotate", "-90"};
        QCOMPARE(runTool(QStringList{"--output", serial, "--jobs", "1"} + options + files).status, 0);
        QCOMPARE(runTool(QStringList{"--output", parallel, "--jobs", "2"} + options + files).status, 0);
        for (int i = 0; i < 6; ++i) {
            const QString name = QString("/NEW_p%1.jpg").arg(i);
            QVERIFY(!contents(serial + name).isEmpty());
            QCOMPARE(contents(parallel + name), contents(serial + name));
        }
    }
};

QTEST_GUILESS_MAIN(TestVelmoraConvert)
#include "test_velmora_convert.moc"
