// The details panel's date and size texts.

#include "browser/file_info.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

class TestFileInfo : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after every row, so a locale set by one test cannot leak into the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void formatsSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("one") << qint64(1) << "1 bytes";
        QTest::newRow("negative") << qint64(-5) << "-5 bytes";
        QTest::newRow("just below 1 Kb") << qint64(1023) << "1023 bytes";
        QTest::newRow("1 Kb") << qint64(1024) << "1 Kb";
        // 1152 / 1024 is 1.125, shown with two decimals and the half rounded up.
        QTest::newRow("half up") << qint64(1152) << "1.13 Kb";
        QTest::newRow("one decimal") << qint64(1536) << "1.5 Kb";
        // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in Kb, and
        // 1023.999 then rounds to 1024.
        QTest::newRow("just below 1 Mb") << qint64(1048575) << "1024 Kb";
        QTest::newRow("1 Mb") << qint64(1048576) << "1 Mb";
        QTest::newRow("1 Gb") << qint64(1073741824) << "1 Gb";
        // One more than a signed 32-bit integer holds.
        QTest::newRow("2 Gb") << qint64(2147483648LL) << "2 Gb";
        // Gb is the largest unit: 5 x 1024 gives 5120 instead of a step up to Tb.
        QTest::newRow("5 Tb in Gb") << qint64(5497558138880LL) << "5120 Gb";
    }

    void formatsSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatFileSize(bytes), text);
    }

    void usesTheLocaleDecimalSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(FormatFileSize(1536), QString("1,5 Kb"));
    }

    void formatsTheDateWithTheLocaleSeparator()
    {
        const double day = toDayCount(QDateTime(QDate(2013, 4, 16), QTime(10, 30)));
        QCOMPARE(formatDetailsDate(day), QString("2013/04/16"));
        // Only the separator follows the locale; the year stays first with four digits, where the
        // pattern itself would give 16-4-13.
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));   // d-M-yy
        QCOMPARE(formatDetailsDate(day), QString("2013-04-16"));
    }

    void readsDateSizeAndFlags()
    {
        QTemporaryDir dir;
        // No attribute is set on the file, so the leading dot alone has to make AttrHidden true.
        const QString path = dir.filePath(".hidden.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1152, 'x'));
        file.close();
        const QDateTime stamp(QDate(2013, 4, 16), QTime(10, 30, 7));
        // The time is set on a second opening, since flushing the 1152 bytes after it would
        // replace it with the current time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();

        TFileInfo info;
        ReadFileInfo(path, info);
        QCOMPARE(info.Size, qint64(1152));
        // Times come back in steps of two seconds, rounded down: 7 s was stored, 6 s is read.
        QCOMPARE(fromDayCount(info.DateTime), QDateTime(QDate(2013, 4, 16), QTime(10, 30, 6)));
        QVERIFY(info.AttrHidden);
        QVERIFY(!info.AttrDirectory);
    }

    void fallsBackToNowOutsideTheDosYears_data()
    {
        QTest::addColumn<QDateTime>("stamp");
        QTest::newRow("before 1980") << QDateTime(QDate(1975, 6, 1), QTime(12, 0));
        QTest::newRow("after 2107") << QDateTime(QDate(2110, 1, 1), QTime(12, 0));
        // An invalid stamp tells the test to create no file at all.
        QTest::newRow("missing file") << QDateTime();
    }

    void fallsBackToNowOutsideTheDosYears()
    {
        QFETCH(QDateTime, stamp);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.jpg");
        if (stamp.isValid()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        // The fallback time is taken during the call, so clock readings on both sides bracket it,
        // with a second's slack each way.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        TFileInfo info;
        ReadFileInfo(path, info);
        const QDateTime read = fromDayCount(info.DateTime);
        QVERIFY(read >= before && read <= QDateTime::currentDateTime().addSecs(1));
    }

    // A Latin-1 name from an unzipped archive: its own date and size, not the fallbacks.
    void readsANameThatIsNotUtf8()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are UTF-16 text");
#else
        // Destroyed after the guard below, which is declared later, so the odd file is gone before
        // the folder is removed.
        QTemporaryDir dir;
        const std::filesystem::path path = QFile::encodeName(dir.path()).toStdString() + "/caf\xE9.jpg";
        // QTemporaryDir removes files through their names as text, which cannot name this one.
        const auto removeOddName = qScopeGuard([&] { std::filesystem::remove(path); });
        // The stream is a temporary that closes at the end of this statement, so no late write
        // disturbs the time set next.
        QVERIFY(std::ofstream(path) << std::string(1536, 'x'));
        // An even second survives the two-second steps, so the whole stamp can be compared.
        const QDateTime stamp(QDate(2013, 4, 16), QTime(10, 30, 8));
        std::filesystem::last_write_time(
            path, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                      std::chrono::milliseconds(stamp.toMSecsSinceEpoch()))));

        TFileInfo info;
        ReadFileInfo(path, info);
        QCOMPARE(info.Size, qint64(1536));
        QCOMPARE(fromDayCount(info.DateTime), stamp);
#endif
    }

    void leavesTheRecordAloneForABlankPath()
    {
        TFileInfo info;
        // A marker that a size read would overwrite: a blank path must change nothing, unlike a
        // missing file, which gets the current time.
        info.Size = 7;
        ReadFileInfo(QStringLiteral(" \t "), info);
        QCOMPARE(info.Size, qint64(7));
        QCOMPARE(info.DateTime, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestFileInfo)
#include "test_file_info.moc"
