// End-to-end runs of the velmora-convert program on JPEGs made by the test.

#include "convert/core/conversion.h"
#include "jpeg_fixture.h"

#include <QDir>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

struct Run {
    int status = -1;
    QString standardError;
    QString standardOutput;
};

Run runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_CONVERT), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
            QString::fromUtf8(process.readAllStandardOutput())};
}

// Puts the test's folders and files in place of the words OUT, FILE, SOURCE and SECOND.
QStringList filledIn(QStringList arguments, const QMap<QString, QString>& words)
{
    for (auto word = words.cbegin(); word != words.cend(); ++word) {
        for (QString& argument : arguments)
            argument.replace(word.key(), word.value());
    }
    return arguments;
}

bool superuser()
{
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

const QString kTryHelp = QStringLiteral("Try 'velmora-convert --help'.\n");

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

    // A portrait and a panorama whose content is larger than the square's side come out fitted
    // inside the square, in proportion and the right way round, with background bands beside them.
    void fitsPhotosLargerThanTheSquareInsideIt_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QRect>("picture");
        QTest::addColumn<QPoint>("band");
        QTest::newRow("portrait, fit to width") << 120 << 240 << QStringList{"--fit-width", "--width", "60"}
                                                << QRect(QPoint(15, 0), QPoint(44, 59)) << QPoint(7, 30);
        QTest::newRow("panorama, fit to height") << 480 << 120 << QStringList{"--fit-height", "--height", "60"}
                                                 << QRect(QPoint(0, 22), QPoint(59, 37)) << QPoint(30, 10);
    }

    void fitsPhotosLargerThanTheSquareInsideIt()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QStringList, mode);
        QFETCH(QRect, picture);
        QFETCH(QPoint, band);
        const QString file = source_ + "/photo.jpg";
        fixture::writeJpeg(file.toStdString(), fixture::quadrants(width, height), 100);
        const Run run = runTool(QStringList{"--output", output_, "--square", "--background", "808080", "-q", "100"}
                                + mode + QStringList{file});
        QCOMPARE(run.status, 0);

        const fixture::Image out = fixture::decodeJpeg(fixture::readFile((output_ + "/NEW_photo.jpg").toStdString()));
        QCOMPARE(out.width, 60);
        QCOMPARE(out.height, 60);
        const auto near = [&](QPoint at, std::array<int, 3> colour) {
            const std::uint8_t* p = out.at(at.x(), at.y());
            for (int i = 0; i < 3; ++i)
                if (std::abs(p[i] - colour[i]) > 32)
                    return false;
            return true;
        };
        const int quarterX = picture.width() / 4, quarterY = picture.height() / 4;
        QVERIFY(near(picture.topLeft() + QPoint(quarterX, quarterY), {255, 0, 0}));
        QVERIFY(near(picture.topRight() + QPoint(-quarterX, quarterY), {0, 255, 0}));
        QVERIFY(near(picture.bottomLeft() + QPoint(quarterX, -quarterY), {0, 0, 255}));
        QVERIFY(near(picture.bottomRight() + QPoint(-quarterX, -quarterY), {255, 255, 0}));
        QVERIFY(near(band, {128, 128, 128}));
    }

    void refusesBadUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("no mode") << QStringList{"--output", "OUT", "FILE"}
                                 << "give exactly one of --fixed, --fit-width, --fit-height, --percent";
        QTest::newRow("two modes") << QStringList{"--output", "OUT", "--fixed", "--percent", "FILE"}
                                   << "give exactly one of --fixed, --fit-width, --fit-height, --percent";
        QTest::newRow("width too small") << QStringList{"--output", "OUT", "--fixed", "--width", "49", "FILE"}
                                         << "--width takes a whole number from 50 to 5000, not '49'";
        QTest::newRow("height too large") << QStringList{"--output", "OUT", "--fixed", "--height", "5001", "FILE"}
                                          << "--height takes a whole number from 50 to 5000, not '5001'";
        QTest::newRow("ratio not a number") << QStringList{"--output", "OUT", "--percent", "--ratio", "5x", "FILE"}
                                            << "--ratio takes a whole number from 5 to 500, not '5x'";
        QTest::newRow("quality too low") << QStringList{"--output", "OUT", "--fixed", "--quality", "9", "FILE"}
                                         << "--quality takes a whole number from 10 to 100, not '9'";
        QTest::newRow("short quality too low") << QStringList{"-o", "OUT", "--fixed", "-q", "9", "FILE"}
                                               << "-q takes a whole number from 10 to 100, not '9'";
        QTest::newRow("short quality joined") << QStringList{"-oOUT", "--fixed", "-q101", "FILE"}
                                              << "-q takes a whole number from 10 to 100, not '101'";
        QTest::newRow("rotation not a choice") << QStringList{"--output", "OUT", "--fixed", "--rotate", "90", "FILE"}
                                               << "--rotate takes one of 0 -90 -180 -270 +90 +180 +270, not '90'";
        QTest::newRow("background short") << QStringList{"--output", "OUT", "--fixed", "--background", "fffff", "FILE"}
                                          << "--background takes six hex digits RRGGBB, not 'fffff'";
        QTest::newRow("no jobs") << QStringList{"--output", "OUT", "--fixed", "--jobs", "0", "FILE"}
                                 << "--jobs takes a whole number from 1 to 1024, not '0'";
        QTest::newRow("short jobs not a number") << QStringList{"-o", "OUT", "--fixed", "-j", "two", "FILE"}
                                                 << "-j takes a whole number from 1 to 1024, not 'two'";
        QTest::newRow("unknown option") << QStringList{"--output", "OUT", "--fixed", "--sharpen", "FILE"}
                                        << "unknown option '--sharpen'";
        QTest::newRow("unknown short option") << QStringList{"-o", "OUT", "--fixed", "-s", "FILE"}
                                              << "unknown option '-s'";
        QTest::newRow("help with a value") << QStringList{"-hv"} << "-h takes no value";
        QTest::newRow("flag with a value") << QStringList{"--output", "OUT", "--fixed=yes", "FILE"}
                                           << "--fixed takes no value";
        QTest::newRow("missing output") << QStringList{"--fixed", "FILE"} << "--output DIR is missing";
        QTest::newRow("output without value") << QStringList{"--fixed", "FILE", "--output"} << "--output needs a value";
        QTest::newRow("short output without value") << QStringList{"--fixed", "FILE", "-o"} << "-o needs a value";
        QTest::newRow("no file") << QStringList{"--output", "OUT", "--fixed"} << "no FILE to convert";
    }

    // One line naming what is wrong and where to read more, not the whole usage.
    void refusesBadUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        const QString file = makeJpeg("a.jpg", 64, 48);
        const Run run = runTool(filledIn(arguments, {{"OUT", output_}, {"FILE", file}}));
        QCOMPARE(run.status, 2);
        QCOMPARE(run.standardError, "velmora-convert: " + complaint + "\n" + kTryHelp);
        QVERIFY(run.standardOutput.isEmpty());
        QVERIFY(QDir(output_).isEmpty());
    }

    void shortOptionsActAsTheLongOnes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("long") << QStringList{"--output", "OUT", "--quality", "70", "--jobs", "2"};
        QTest::newRow("long with =") << QStringList{"--output=OUT", "--quality=70", "--jobs=1"};
        QTest::newRow("short") << QStringList{"-o", "OUT", "-q", "70", "-j", "2"};
        QTest::newRow("short joined") << QStringList{"-oOUT", "-q70", "-j1"};
    }

    void shortOptionsActAsTheLongOnes()
    {
        QFETCH(QStringList, arguments);
        const QString file = makeJpeg("photo.jpg", 150, 110);
        const Run run = runTool(filledIn(arguments, {{"OUT", output_}}) + QStringList{"--fit-width", file});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.standardError.isEmpty(), qPrintable(run.standardError));

        velmora::ConversionOptions options;
        options.mode = velmora::SizingMode::FitWidth;
        options.quality = 70;
        const QString direct = dir_.filePath("direct.jpg");
        velmora::convertImage(file.toStdString(), direct.toStdString(), options);
        QCOMPARE(contents(output_ + "/NEW_photo.jpg"), contents(direct));
    }

    void helpGoesToStandardOutput_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("short") << "-h";
        QTest::newRow("long") << "--help";
    }

    void helpGoesToStandardOutput()
    {
        QFETCH(QString, option);
        const Run run = runTool({option});
        QCOMPARE(run.status, 0);
        QVERIFY(run.standardOutput.startsWith("usage: velmora-convert -o DIR MODE [OPTIONS] FILE..."));
        QVERIFY(run.standardError.isEmpty());
    }

    void refusesInputsWritingTheSameFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("clash");
        QTest::newRow("one name in two folders")
            << QStringList{"SOURCE/a.jpg", "SOURCE/x.jpg", "SECOND/x.jpg"}
            << "'SOURCE/x.jpg' and 'SECOND/x.jpg' would both be written to 'OUT/NEW_x.jpg'";
        QTest::newRow("one file twice") << QStringList{"SOURCE/x.jpg", "SOURCE/a.jpg", "SOURCE/x.jpg"}
                                        << "'SOURCE/x.jpg' and 'SOURCE/x.jpg' would both be written to 'OUT/NEW_x.jpg'";
    }

    // Which of the two would survive depends on timing, so nothing is written at all.
    void refusesInputsWritingTheSameFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, clash);
        const QString second = dir_.filePath(QString("second-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(second));
        makeJpeg("a.jpg", 64, 48);
        makeJpeg("x.jpg", 64, 48);
        fixture::writeJpeg((second + "/x.jpg").toStdString(), fixture::gradient(70, 50), 90);
        const QMap<QString, QString> words{{"OUT", output_}, {"SOURCE", source_}, {"SECOND", second}};
        const Run run = runTool(QStringList{"-o", output_, "--fixed", "-j", "2"} + filledIn(files, words));
        QCOMPARE(run.status, 2);
        QCOMPARE(run.standardError, "velmora-convert: " + filledIn({clash}, words).constFirst() + "\n");
        QVERIFY(QDir(output_).isEmpty());
    }

    void reportsAnUnusableOutputFolderOnce_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("onlyForOrdinaryUsers");
        QTest::newRow("missing") << "OUT/missing" << "No such file or directory" << false;
        QTest::newRow("a file") << "SOURCE/a.jpg" << "Not a directory" << false;
#ifndef _WIN32
        QTest::newRow("read-only") << "OUT/read-only" << "Permission denied" << true;
        QTest::newRow("inside a closed folder") << "OUT/closed/inner" << "Permission denied" << true;
#endif
    }

    void reportsAnUnusableOutputFolderOnce()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QFETCH(bool, onlyForOrdinaryUsers);
        if (onlyForOrdinaryUsers && superuser())
            QSKIP("the superuser may enter and write into any folder");
        const QStringList files{makeJpeg("a.jpg", 64, 48), makeJpeg("b.jpg", 64, 48), makeJpeg("c.jpg", 64, 48)};
        const QString readOnly = output_ + "/read-only";
        const QString closed = output_ + "/closed";
        QVERIFY(QDir().mkpath(readOnly));
        QVERIFY(QDir().mkpath(closed + "/inner"));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QFile::setPermissions(closed, QFile::Permissions()));
        folder = filledIn({folder}, {{"OUT", output_}, {"SOURCE", source_}}).constFirst();

        const Run run = runTool(QStringList{"-o", folder, "--fixed", "--keep-going", "-j", "1"} + files);
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QFile::setPermissions(readOnly, open);
        QFile::setPermissions(closed, open);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.standardError, QString("velmora-convert: output folder '%1': %2\n").arg(folder, reason));
        QCOMPARE(QDir(output_).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(closed + "/inner").entryList(QDir::Files), QStringList());
    }

    void namesLibjpegsReasonAfterItsErrorNumber_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8)
                             << "JPEG error #53 (Not a JPEG file: starts with 0x89 0x50)";
        QTest::newRow("text") << QByteArray("not a jpeg")
                              << "JPEG error #53 (Not a JPEG file: starts with 0x6e 0x6f)";
        QTest::newRow("no image") << QByteArray("\xff\xd8", 2) << "JPEG error #51 (JPEG datastream contains no image)";
    }

    void namesLibjpegsReasonAfterItsErrorNumber()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString path = source_ + "/broken.jpg";
        fixture::writeFile(path.toStdString(), std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()));
        const Run run = runTool({"-o", output_, "--fixed", path});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.standardError, QString("velmora-convert: %1: %2\n").arg(path, message));
    }

    void stopsAtTheFirstFailure()
    {
        const QString first = makeJpeg("first.jpg", 80, 60);
        const QString broken = makeText("broken.jpg");
        const QString last = makeJpeg("last.jpg", 80, 60);
        const Run run = runTool({"--output", output_, "--fixed", "--jobs", "1", first, broken, last});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.standardError,
                 QString("velmora-convert: %1: JPEG error #53 (Not a JPEG file: starts with 0x6e 0x6f)\n").arg(broken));
        QVERIFY(QFile::exists(output_ + "/NEW_first.jpg"));
        QVERIFY(!QFile::exists(output_ + "/NEW_broken.jpg"));
        QVERIFY(!QFile::exists(output_ + "/NEW_last.jpg"));
    }

    // With several jobs the later files may be converted before the broken one fails; none of
    // them reaches the disk, and every file before it does.
    void stopsAtTheFirstFailureInListOrderWithSeveralJobs()
    {
        QStringList files;
        for (int i = 0; i < 4; ++i)
            files << makeJpeg(QString("a%1.jpg").arg(i), 300 + 10 * i, 200);
        files << makeText("b-broken.jpg");
        for (int i = 0; i < 6; ++i)
            files << makeJpeg(QString("c%1.jpg").arg(i), 40, 30);
        const Run run = runTool(QStringList{"--output", output_, "--fixed", "--jobs", "2"} + files);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.standardError.startsWith(QString("velmora-convert: %1: JPEG error #53").arg(files.at(4))),
                 qPrintable(run.standardError));
        QCOMPARE(QDir(output_).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"NEW_a0.jpg", "NEW_a1.jpg", "NEW_a2.jpg", "NEW_a3.jpg"}));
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
