/*
 * Checks which files listMatchingFiles() returns for a folder and a wildcard pattern, in which
 * order and under which names. The table-driven test builds a real temporary folder for each row,
 * lists it and compares the names in sequence. Two further tests cover a folder that does not
 * exist and, outside Windows, file names whose bytes are not valid UTF-8.
 */
#include "system/file_listing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <fstream>

namespace {

QStringList namesOf(const std::vector<ListedFile>& files)
{
    QStringList names;
    for (const ListedFile& file : files)
        names << file.name;
    return names;
}

} // namespace

class TestFileListing : public QObject {
    Q_OBJECT
private slots:
    void listing_data();
    void listing();
    void missingFolderListsNothing();
    void nameThatIsNotUtf8KeepsItsBytes();
};

void TestFileListing::listing_data()
{
    QTest::addColumn<QStringList>("files");      // a trailing '/' makes a folder
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("case is ignored") << QStringList{"A.JPG", "b.jpg", "c.jpeg", "d.png"} << "*.jpg"
                                     << QStringList{"A.JPG", "b.jpg"};
    // The pattern has to match the whole ending: *.jpeg takes d.JPEG but leaves a.jpg out.
    QTest::newRow("*.jpeg is its own pattern") << QStringList{"a.jpg", "c.jpeg", "d.JPEG"} << "*.jpeg"
                                               << QStringList{"c.jpeg", "d.JPEG"};
    QTest::newRow("hidden files are listed") << QStringList{".hidden.jpg", "x.jpg"} << "*.jpg"
                                             << QStringList{".hidden.jpg", "x.jpg"};
    // The folder x.jpg fits the pattern by name and is still left out, and sub/deep.jpg shows that
    // subfolders are not searched. "sub/" has to stand before the file in it, because opening a
    // file does not create its folder.
    QTest::newRow("directories never") << QStringList{"x.jpg/", "sub/", "sub/deep.jpg", "y.jpg"} << "*.jpg"
                                       << QStringList{"y.jpg"};
    // Upper-cased comparison puts '_' after the letters, as NTFS does.
    QTest::newRow("order") << QStringList{"b.jpg", "_a.jpg", "a1.jpg", "Z.jpg", "A.jpg", "a10.jpg", "a2.jpg"}
                           << "*.jpg" << QStringList{"A.jpg", "a1.jpg", "a10.jpg", "a2.jpg", "b.jpg", "Z.jpg", "_a.jpg"};
    QTest::newRow("question mark") << QStringList{"a.jpg", "ab.jpg", "b.JPG"} << "?.jpg"
                                   << QStringList{"a.jpg", "b.JPG"};
    // IMG_1.jpg.bak contains a match but goes on after it, so it is not listed.
    QTest::newRow("star in the middle") << QStringList{"IMG_1.jpg", "img_22.jpg", "pic_1.jpg", "IMG_1.jpg.bak"}
                                        << "img_*.jpg" << QStringList{"IMG_1.jpg", "img_22.jpg"};
    QTest::newRow("no match") << QStringList{"a.png"} << "*.jpg" << QStringList{};
}

void TestFileListing::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : files) {
        if (name.endsWith(u'/')) {
            QVERIFY(QDir(dir.path()).mkpath(name));
        } else {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    const std::vector<ListedFile> listed = listMatchingFiles(QFile::encodeName(dir.path()).toStdString(), pattern);
    // The sequence counts too. In the "order" row a10.jpg comes before a2.jpg, because '1' sorts
    // before '2' and digits are not read as whole numbers.
    QCOMPARE(namesOf(listed), expected);
    // For these names the native form and the text form must agree; the names below are the ones
    // where they can differ.
    for (const ListedFile& file : listed)
        QCOMPARE(QString::fromStdString(file.nativeName.string()), file.name);
}

void TestFileListing::missingFolderListsNothing()
{
    QTemporaryDir dir;
    // The folder is never created. The result must be an empty list, not an exception.
    QVERIFY(listMatchingFiles(dir.filePath("absent/").toStdString(), "*.jpg").empty());
}

// Latin-1 and Big5 names from an unzipped archive are not UTF-8; they are listed all the same.
void TestFileListing::nameThatIsNotUtf8KeepsItsBytes()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path folder = QFile::encodeName(dir.path()).toStdString();
    // QTemporaryDir removes files through their names as text, which cannot name these.
    const auto removeOddNames = qScopeGuard([&] {
        // The guard is declared after dir and so runs before dir's destructor, also when a failed
        // check leaves the function early.
        std::filesystem::remove(folder / "caf\xE9.jpg");
        std::filesystem::remove(folder / "\xA5\xBB.jpg");
    });
    // The bytes E9 and A5 BB do not form valid UTF-8 here. The files are made through
    // std::filesystem, which passes the bytes on unchanged.
    for (const char* name : {"caf\xE9.jpg", "\xA5\xBB.jpg", "plain.jpg"})
        QVERIFY(std::ofstream(folder / name).good());

    const std::vector<ListedFile> files = listMatchingFiles(folder, "*.JPG");

    std::vector<std::string> nativeNames;
    for (const ListedFile& file : files)
        nativeNames.push_back(file.nativeName.native());
    std::vector<std::string> expected{"caf\xE9.jpg", "\xA5\xBB.jpg", "plain.jpg"};
    // Both lists are sorted by bytes, so this test does not depend on where the listing puts the
    // odd names.
    std::sort(nativeNames.begin(), nativeNames.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(nativeNames, expected);
    // Only the plain name is compared as text, since the other two have no exact text form.
    QVERIFY(namesOf(files).contains(QStringLiteral("plain.jpg")));
#endif
}

QTEST_APPLESS_MAIN(TestFileListing)
#include "test_file_listing.moc"
