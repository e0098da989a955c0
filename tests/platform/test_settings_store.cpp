/*
 * Drives SettingsStore through its public calls and checks the results both by reading values back
 * and by comparing the bytes of the file on disk. Before each test, init points the store at a
 * fresh temporary folder, and cleanup undoes that, so tests share no stored values. Some tests
 * plant a file with writeStoreFile first, and many compare fileText with withHeader, which
 * supplies the fixed opening of a saved file. The store must be opened with openKey before it
 * reads or writes values, and a successful write is expected to be in the file at once, without
 * waiting for closeKey.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace {

// The same key is spelled out in withHeader, in the hand-written file and, as Zelq/Quenrik.reg, in
// the path check, so a change here has to be made there too.
const QString kKey = QStringLiteral("Zelq\\Quenrik");

// A file that cannot be opened gives the same empty result as an empty file. Comparisons with
// withHeader still fail in that case, because the header is never empty.
QByteArray fileText()
{
    QFile file(SettingsStore::storeFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeStoreFile(const QByteArray& text)
{
    const QString path = SettingsStore::storeFilePath();
    // The temporary root starts out empty and QFile does not create folders, so the parent folder
    // has to be made before the file can be opened.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

// Called with no values, this gives the exact content of a newly created key file. Values passed
// in must bring their own line ends, which lets the damaged rows leave one out.
QByteArray withHeader(const QByteArray& values)
{
    return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n" + values;
}

// Caps the size of files this process writes, as a full disk would: with SIGXFSZ ignored a
// write past the cap fails with EFBIG instead of killing the process.
class FileSizeCap {
public:
    // The signal is ignored before the cap is set, so there is no moment at which an oversized
    // write could end the process.
    explicit FileSizeCap(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
        // process could not raise it again in the destructor.
        const rlimit cap{bytes, saved_.rlim_max};
        applied_ = setrlimit(RLIMIT_FSIZE, &cap) == 0;
    }
    // Undone in reverse: the old limit comes back first, while the signal is still ignored, and
    // then the old handler.
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    // The limit and the handler belong to the whole process, so a copy would restore them a second
    // time, possibly while another cap is in force.
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    // Tests check this first, since without a cap in force the writes would simply succeed and the
    // failure path would not be reached.
    bool applied() const { return applied_; }

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
    bool applied_ = false;
};

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripsBothTypes_data();
    void roundTripsBothTypes();
    void valueOfTheOtherTypeReadsAsMissing();
    void namesMatchWithoutRegardToCase();
    void rewriteUnderAnotherCaseKeepsOneEntryInFirstCase();
    void writeOfTheOtherTypeReplacesTheValue();
    void writesTheRegistryExportFormat();
    void readsAHandWrittenFile();
    void damagedFileReadsAsEmptyAndIsReplacedBySaving_data();
    void damagedFileReadsAsEmptyAndIsReplacedBySaving();
    void unreadableStoreCannotBeOpened();
    void keyNotOpenedReadsMissingAndRefusesWrites();
    void openingWithoutCreateNeedsAnExistingKey();
    void openingWithCreateMakesTheKeyFile();
    void closedKeyKeepsItsValues();
    void writeCutShortKeepsTheOldFileAndIsReported_data();
    void writeCutShortKeepsTheOldFileAndIsReported();

private:
    // Held by pointer so that every test can have a new folder; resetting it deletes the folder
    // with its files.
    std::unique_ptr<QTemporaryDir> root_;
};

// Qt Test calls this before each test function, and again for each data row, so a row never sees
// the file written by the row before.
void TestSettingsStore::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    SettingsStore::setRootFolderForTesting(root_->path());
}

void TestSettingsStore::cleanup()
{
    // The root setting outlives any one store object, so it is changed before the folder goes away
    // and does not keep naming a deleted folder.
    SettingsStore::setRootFolderForTesting(QString());
    root_.reset();
}

void TestSettingsStore::roundTripsBothTypes_data()
{
    // One QVariant column carries both kinds of value; the test looks at the type inside to choose
    // the integer or the string calls.
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text number") << QVariant(QStringLiteral("16777215"));
    QTest::newRow("empty text") << QVariant(QString());
    // The trailing backslash matters: written unescaped, it would turn the closing quote into part
    // of the text.
    QTest::newRow("chinese path with escapes")
        << QVariant(QStringLiteral("D:\\相片\\\"新品\" 2013\\"));
    // Holds both a bare line feed and a carriage return with line feed, so a store that normalised
    // line ends would fail.
    QTest::newRow("line breaks") << QVariant(QStringLiteral("first\nsecond\r\nthird"));
    QTest::newRow("number") << QVariant(160);
    QTest::newRow("negative number") << QVariant(-1);
    // The file holds eight hex digits without a sign, so this value is stored as 80000000 and has
    // to come back negative.
    QTest::newRow("smallest number") << QVariant(std::numeric_limits<qint32>::min());
    QTest::newRow("largest number") << QVariant(std::numeric_limits<qint32>::max());
}

void TestSettingsStore::roundTripsBothTypes()
{
    QFETCH(QVariant, value);
    const bool isNumber = value.typeId() == QMetaType::Int;
    {
        // The inner block ends this store's life, so the second one below has to get the value
        // from the file.
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(isNumber ? store.writeInteger(QStringLiteral("VALUE"), value.toInt())
                         : store.writeString(QStringLiteral("VALUE"), value.toString()));
        store.closeKey();
    }
    SettingsStore store;
    QVERIFY(store.openKey(kKey, false));
    // Needed for the empty text: a missing name also reads as an empty string, so the comparison
    // below could not tell the two apart.
    QVERIFY(store.valueExists(QStringLiteral("VALUE")));
    if (isNumber)
        QCOMPARE(store.readInteger(QStringLiteral("VALUE")), std::optional<qint32>(value.toInt()));
    else
        QCOMPARE(store.readString(QStringLiteral("VALUE")), value.toString());
}

void TestSettingsStore::valueOfTheOtherTypeReadsAsMissing()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeString(QStringLiteral("SED_W"), QStringLiteral("320")));
    QVERIFY(store.writeInteger(QStringLiteral("CBX_FIXED"), 1));
    // The text 320 looks like a number but is not converted, and the number 1 below is not turned
    // into text either.
    QCOMPARE(store.readInteger(QStringLiteral("SED_W")), std::nullopt);
    QCOMPARE(store.readString(QStringLiteral("CBX_FIXED")), QString());
    QCOMPARE(store.readString(QStringLiteral("MISSING")), QString());
    QCOMPARE(store.readInteger(QStringLiteral("MISSING")), std::nullopt);
    QVERIFY(!store.valueExists(QStringLiteral("MISSING")));
}

void TestSettingsStore::namesMatchWithoutRegardToCase()
{
    {
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_Width"), 200));
        QVERIFY(store.valueExists(QStringLiteral("PAL_LEFT_WIDTH")));
        QCOMPARE(store.readInteger(QStringLiteral("pal_left_width")), std::optional<qint32>(200));
    }
    // Checks the lookup again after loading, where the names come from the file and not from the
    // earlier write.
    SettingsStore reopened;
    QVERIFY(reopened.openKey(kKey, false));
    QVERIFY(reopened.valueExists(QStringLiteral("PAL_LEFT_WIDTH")));
    QCOMPARE(reopened.readInteger(QStringLiteral("PAL_LEFT_WIDTH")), std::optional<qint32>(200));
}

void TestSettingsStore::rewriteUnderAnotherCaseKeepsOneEntryInFirstCase()
{
    {
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_Width"), 160));
        QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_WIDTH"), 170));
    }
    {
        // A later run writes under yet another case.
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(store.writeInteger(QStringLiteral("pal_left_width"), 180));
        QCOMPARE(store.readInteger(QStringLiteral("PAL_LEFT_Width")), std::optional<qint32>(180));
    }
    // One line remains after three writes: the spelling of the first, PAL_LEFT_Width, with the
    // value of the last, 180, which is b4 in hex (11 x 16 + 4).
    QCOMPARE(fileText(), withHeader("\"PAL_LEFT_Width\"=dword:000000b4\n"));
}

void TestSettingsStore::writeOfTheOtherTypeReplacesTheValue()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeInteger(QStringLiteral("IDX"), 7));
    // The type is not part of a value's identity: writing idx as text replaces the number stored
    // as IDX, and the first spelling is kept.
    QVERIFY(store.writeString(QStringLiteral("idx"), QStringLiteral("8")));
    QCOMPARE(store.readInteger(QStringLiteral("IDX")), std::nullopt);
    QCOMPARE(store.readString(QStringLiteral("IDX")), QStringLiteral("8"));
    store.closeKey();
    QCOMPARE(fileText(), withHeader("\"IDX\"=\"8\"\n"));
}

void TestSettingsStore::writesTheRegistryExportFormat()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeString(QStringLiteral("PAL_BGCOLOR"), QStringLiteral("16777215")));
    QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_Width"), 160));
    QVERIFY(store.writeInteger(QStringLiteral("CBX_CENTER"), -1));
    QVERIFY(store.writeString(QStringLiteral("LBL_NEWPATH"), QStringLiteral("C:\\相片\\\"輸出\"")));
    QVERIFY(store.writeString(QStringLiteral("FORM_MAX"), QStringLiteral("a\nb")));
    store.closeKey();
    // The lines come out ordered by name, not in the order written above. The number -1 is stored
    // as its 32-bit pattern ffffffff and 160 as a0, while quotes, backslashes and line feeds
    // inside texts are escaped.
    QCOMPARE(fileText(), withHeader("\"CBX_CENTER\"=dword:ffffffff\n"
                                    "\"FORM_MAX\"=\"a\\nb\"\n"
                                    "\"LBL_NEWPATH\"=\"C:\\\\相片\\\\\\\"輸出\\\"\"\n"
                                    "\"PAL_BGCOLOR\"=\"16777215\"\n"
                                    "\"PAL_LEFT_Width\"=dword:000000a0\n"));
}

void TestSettingsStore::readsAHandWrittenFile()
{
    // Uses forms that the store does not write in the other tests but must accept: a byte order
    // mark, CRLF line ends, a comment line and upper-case hex digits.
    writeStoreFile("\xEF\xBB\xBFREGEDIT4\r\n\r\n"
                   "; written by hand\r\n"
                   "[HKEY_CURRENT_USER\\Zelq\\Quenrik]\r\n"
                   "\"DIR_SOURCE\"=\"D:\\\\商品\"\r\n"
                   "\"PAL_LEFT_Width\"=dword:000000A0\r\n"
                   "\"BAR_ROW\"=\"3\"\r\n"
                   "\"bar_row\"=\"4\"\r\n");
    SettingsStore store;
    QVERIFY(store.openKey(kKey, false));
    QCOMPARE(store.readString(QStringLiteral("DIR_SOURCE")), QStringLiteral("D:\\商品"));
    QCOMPARE(store.readInteger(QStringLiteral("PAL_LEFT_WIDTH")), std::optional<qint32>(160));
    // A name met twice is one value: the later line wins, the first spelling stays.
    QCOMPARE(store.readString(QStringLiteral("BAR_ROW")), QStringLiteral("4"));
    // Writing an unrelated value saves the whole key again, which is what reduces the two BAR_ROW
    // lines to one in the file.
    QVERIFY(store.writeString(QStringLiteral("SED_Q"), QStringLiteral("90")));
    QVERIFY(fileText().contains("\"BAR_ROW\"=\"4\"\n"));
    QVERIFY(!fileText().contains("bar_row"));
}

void TestSettingsStore::damagedFileReadsAsEmptyAndIsReplacedBySaving_data()
{
    QTest::addColumn<QByteArray>("content");
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one, after four bytes.
    QTest::newRow("binary") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    // Apart from the first and the cut-off row, the rows look almost right and differ from a good
    // file in one detail, so each one tests a single rule of the parser.
    QTest::newRow("no signature") << QByteArray("[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n\"SED_W\"=\"300\"\n");
    QTest::newRow("value before the key") << QByteArray("REGEDIT4\n\"SED_W\"=\"300\"\n");
    QTest::newRow("cut off in a text") << withHeader("\"SED_W\"=\"30");
    QTest::newRow("unknown escape") << withHeader("\"SED_W\"=\"3\\t0\"\n");
    QTest::newRow("too many hex digits") << withHeader("\"SED_W\"=dword:000000001\n");
    QTest::newRow("not hex") << withHeader("\"SED_W\"=dword:0000z0a0\n");
    QTest::newRow("unknown type") << withHeader("\"SED_W\"=hex:01,02\n");
    QTest::newRow("text after the value") << withHeader("\"SED_W\"=\"300\" x\n");
    // The SED_W line is well formed here, yet it must not be read: one fault anywhere discards the
    // whole file, not just the faulty line.
    QTest::newRow("two keys") << withHeader("\"SED_W\"=\"300\"\n[HKEY_CURRENT_USER\\Other]\n");
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is not a valid second byte.
    QTest::newRow("invalid UTF-8") << withHeader("\"SED_W\"=\"\xC3\x28\"\n");
}

void TestSettingsStore::damagedFileReadsAsEmptyAndIsReplacedBySaving()
{
    QFETCH(QByteArray, content);
    writeStoreFile(content);
    {
        SettingsStore store;
        // Damage does not stop the key from opening; it starts with no values, so the write below
        // leaves SED_H alone in the file.
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(!store.valueExists(QStringLiteral("SED_W")));
        QCOMPARE(store.readString(QStringLiteral("SED_W")), QString());
        QCOMPARE(store.readInteger(QStringLiteral("SED_W")), std::nullopt);
        QVERIFY(store.writeString(QStringLiteral("SED_H"), QStringLiteral("200")));
    }
    QCOMPARE(fileText(), withHeader("\"SED_H\"=\"200\"\n"));
}

void TestSettingsStore::unreadableStoreCannotBeOpened()
{
    // A folder standing where the file belongs cannot be read or replaced, even by root.
    QVERIFY(QDir().mkpath(SettingsStore::storeFilePath()));
    SettingsStore store;
    // Unlike a damaged file, one that cannot be read at all makes opening fail, even with create
    // set. The store then stays closed and refuses writes.
    QVERIFY(!store.openKey(kKey, true));
    QVERIFY(!store.isOpen());
    QVERIFY(!store.valueExists(QStringLiteral("SED_W")));
    QVERIFY(!store.writeString(QStringLiteral("SED_W"), QStringLiteral("300")));
    QVERIFY(QFileInfo(SettingsStore::storeFilePath()).isDir());
}

void TestSettingsStore::keyNotOpenedReadsMissingAndRefusesWrites()
{
    SettingsStore store;
    QVERIFY(!store.isOpen());
    QVERIFY(!store.valueExists(QStringLiteral("SED_W")));
    QCOMPARE(store.readString(QStringLiteral("SED_W")), QString());
    QCOMPARE(store.readInteger(QStringLiteral("PAL_LEFT_WIDTH")), std::nullopt);
    QVERIFY(!store.writeString(QStringLiteral("SED_W"), QStringLiteral("300")));
    QVERIFY(!store.writeInteger(QStringLiteral("PAL_LEFT_Width"), 160));

    // After a close, the same object must refuse writes again just as it did before it was first
    // opened.
    QVERIFY(store.openKey(kKey, true));
    store.closeKey();
    QVERIFY(!store.isOpen());
    QVERIFY(!store.writeString(QStringLiteral("SED_W"), QStringLiteral("300")));
}

void TestSettingsStore::openingWithoutCreateNeedsAnExistingKey()
{
    SettingsStore store;
    QVERIFY(!store.openKey(kKey, false));
    // A failed open without create must leave nothing behind on disk.
    QVERIFY(!QFileInfo::exists(SettingsStore::storeFilePath()));
    QVERIFY(!store.openKey(QString(), true));
    // The parts of a key become folders and a file name below the root, so a key with .. in it
    // could lead outside and is refused even with create set.
    QVERIFY(!store.openKey(QStringLiteral("Zelq\\..\\..\\Escape"), true));
}

void TestSettingsStore::openingWithCreateMakesTheKeyFile()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QCOMPARE(SettingsStore::storeFilePath(), QDir(root_->path()).filePath(QStringLiteral("Zelq/Quenrik.reg")));
    // Opening with create already writes the header, before any value is set.
    QCOMPARE(fileText(), withHeader(""));
}

void TestSettingsStore::closedKeyKeepsItsValues()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeString(QStringLiteral("FORM_MAX"), QStringLiteral("wsNormal")));
    store.closeKey();
    QCOMPARE(fileText(), withHeader("\"FORM_MAX\"=\"wsNormal\"\n"));
    QVERIFY(store.openKey(kKey, false));
    QCOMPARE(store.readString(QStringLiteral("FORM_MAX")), QStringLiteral("wsNormal"));
}

void TestSettingsStore::writeCutShortKeepsTheOldFileAndIsReported_data()
{
    // Qt buffers small writes until the file is closed and hands large ones straight on.
    QTest::addColumn<int>("addedLength");
    QTest::newRow("buffered") << 2000;
    QTest::newRow("unbuffered") << 40000;
}

void TestSettingsStore::writeCutShortKeepsTheOldFileAndIsReported()
{
    QFETCH(int, addedLength);
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    // These forty lines and the header make an old file of 1073 bytes: 43 for the header, ten
    // lines of 25 and thirty of 26.
    for (int i = 0; i < 40; ++i)
        QVERIFY(store.writeInteger(QStringLiteral("VALUE_%1").arg(i), i));
    const QByteArray oldText = fileText();
    const QString added(addedLength, QLatin1Char('x'));
    {
        // Half of the added text fits, so a save starts well and fails partway. In the buffered
        // row the cap is 1073 + 1000 = 2073 bytes, while the new file needs 1073 + 2011 = 3084.
        const FileSizeCap cap(oldText.size() + addedLength / 2);
        QVERIFY(cap.applied());
        QVERIFY(!store.writeString(QStringLiteral("ADDED"), added));
        // The number alone would fit under the cap. It fails because the store still holds the
        // long text from the refused write and tries to save both.
        QVERIFY(!store.writeInteger(QStringLiteral("VALUE_0"), 100));
    }
    // The old content must be intact byte for byte, so a failed save may not have truncated or
    // partly overwritten the file.
    QCOMPARE(fileText(), oldText);

    // Once there is room again the values held back are saved with the next write.
    QVERIFY(store.writeInteger(QStringLiteral("VALUE_1"), 101));
    store.closeKey();
    QVERIFY(store.openKey(kKey, false));
    // Both refused writes reported failure but were kept in memory, so they must appear now
    // although nothing wrote them again.
    QCOMPARE(store.readString(QStringLiteral("ADDED")), added);
    QCOMPARE(store.readInteger(QStringLiteral("VALUE_0")), std::optional<qint32>(100));
    QCOMPARE(store.readInteger(QStringLiteral("VALUE_1")), std::optional<qint32>(101));
    QCOMPARE(store.readInteger(QStringLiteral("VALUE_39")), std::optional<qint32>(39));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
