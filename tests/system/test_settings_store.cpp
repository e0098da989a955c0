/*
 * Drives SettingsStore through its public calls and checks the outcome twice over: by reading
 * values back and by comparing the store file byte for byte. init points the store's static root
 * at a new temporary folder and cleanup drops it again, around each test and each data row, so no
 * case sees values left by another. The usual path is openKey, some writes, then save, closeKey or
 * destruction, and last storeFileContents against the text that withHeader builds. The cut-short
 * save needs a file size limit and is skipped on Windows, while the registry test runs there
 * alone.
 */
#include "system/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include "file_size_cap.h"
#endif
#include "store_file.h"

#include <limits>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// One backslash between the parts, as in a registry path. In file form the first part becomes a
// folder and the last a .reg file inside it.
const QString kKey = QStringLiteral("Zelq\\Quenrik");

// Gives the full expected file: signature, blank line, section line, then the entries. The values
// must bring their own "\n" after each entry, and an empty argument gives the file of a key just
// created.
QByteArray withHeader(const QByteArray& values)
{
    return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n" + values;
}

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
    void damagedFileKeepsWhatCanBeRead_data();
    void damagedFileKeepsWhatCanBeRead();
    void writesWaitForTheSave();
    void unreadableStoreCannotBeOpened();
    void keyNotOpenedReadsMissingAndRefusesWrites();
    void openingWithoutCreateNeedsAnExistingKey();
    void openingWithCreateMakesTheKeyFile();
    void closedKeyKeepsItsValues();
    void saveCutShortKeepsTheOldFileAndIsReported_data();
    void saveCutShortKeepsTheOldFileAndIsReported();
    void saveIntoAFolderGoneIsReported();
    void registryKeepsTextsAndNumbers();

private:
    // Held by pointer so that cleanup can delete the folder with reset() and init can make another
    // for the next case.
    std::unique_ptr<QTemporaryDir> root_;
};

void TestSettingsStore::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    // Must come before a store opens its key, since the root is shared by all stores in the
    // process and decides where the file goes.
    SettingsStore::setRootFolderForTesting(root_->path());
}

void TestSettingsStore::cleanup()
{
    // The root is changed before the folder is deleted, so the store is not left pointing at a
    // folder that no longer exists.
    SettingsStore::setRootFolderForTesting(QString());
    root_.reset();
}

void TestSettingsStore::roundTripsBothTypes_data()
{
    // A QVariant column lets one test body serve both types; the type inside the variant picks the
    // write and read calls.
    QTest::addColumn<QVariant>("value");
    // Text made of digits must stay text and not come back as a number.
    QTest::newRow("text number") << QVariant(QStringLiteral("16777215"));
    QTest::newRow("empty text") << QVariant(QString());
    // Covers both characters that need escaping. The last backslash stands right before the
    // closing quote, so written undoubled it would escape that quote and leave the text open.
    QTest::newRow("chinese path with escapes")
        << QVariant(QStringLiteral("D:\\相片\\\"新品\" 2013\\"));
    // The lone LF and the CRLF must both come back as they were, not evened out into one kind.
    QTest::newRow("line breaks") << QVariant(QStringLiteral("first\nsecond\r\nthird"));
    QTest::newRow("number") << QVariant(160);
    QTest::newRow("negative number") << QVariant(-1);
    // The ends of the range test the sign bit of the dword: the smallest number has the bits
    // 80000000, the largest 7fffffff.
    QTest::newRow("smallest number") << QVariant(std::numeric_limits<qint32>::min());
    QTest::newRow("largest number") << QVariant(std::numeric_limits<qint32>::max());
}

void TestSettingsStore::roundTripsBothTypes()
{
    QFETCH(QVariant, value);
    const bool isNumber = value.typeId() == QMetaType::Int;
    {
        // This store lives only in the inner block, so the second one has to get the value from
        // the file and not from memory.
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(isNumber ? store.writeInteger(QStringLiteral("VALUE"), value.toInt())
                         : store.writeString(QStringLiteral("VALUE"), value.toString()));
        store.closeKey();
    }
    SettingsStore store;
    QVERIFY(store.openKey(kKey, false));
    // An empty text and a missing value both compare equal to QString(), so this check is what
    // proves that the empty row was stored.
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
    // "320" would parse as a number, yet the store does not convert: each read call answers only
    // for a value of its own type.
    QCOMPARE(store.readInteger(QStringLiteral("SED_W")), std::nullopt);
    QCOMPARE(store.readString(QStringLiteral("CBX_FIXED")), QString());
    QCOMPARE(store.readString(QStringLiteral("MISSING")), QString());
    // A missing number is nullopt and not 0, so a caller can tell it from a stored 0.
    QCOMPARE(store.readInteger(QStringLiteral("MISSING")), std::nullopt);
    QVERIFY(!store.valueExists(QStringLiteral("MISSING")));
}

void TestSettingsStore::namesMatchWithoutRegardToCase()
{
    {
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_Width"), 200));
        // Here the lookup runs on values still in memory; the reopened store below repeats it on
        // names read from the file.
        QVERIFY(store.valueExists(QStringLiteral("PAL_LEFT_WIDTH")));
        QCOMPARE(store.readInteger(QStringLiteral("pal_left_width")), std::optional<qint32>(200));
    }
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
        // Finds the entry made one line above and changes its number, leaving the first spelling
        // as the name.
        QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_WIDTH"), 170));
    }
    {
        // A later run writes under yet another case.
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QVERIFY(store.writeInteger(QStringLiteral("pal_left_width"), 180));
        QCOMPARE(store.readInteger(QStringLiteral("PAL_LEFT_Width")), std::optional<qint32>(180));
    }
    // Neither block calls save or closeKey, so the file is current only because destroying a store
    // writes what is pending. The last value, 180, is 11 * 16 + 4, hence b4, under the spelling of
    // the very first write.
    QCOMPARE(storeFileContents(), withHeader("\"PAL_LEFT_Width\"=dword:000000b4\n"));
}

void TestSettingsStore::writeOfTheOtherTypeReplacesTheValue()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeInteger(QStringLiteral("IDX"), 7));
    // The name differs in case and the value in type, yet this must replace the number in place; a
    // second entry would show in the file comparison below.
    QVERIFY(store.writeString(QStringLiteral("idx"), QStringLiteral("8")));
    QCOMPARE(store.readInteger(QStringLiteral("IDX")), std::nullopt);
    QCOMPARE(store.readString(QStringLiteral("IDX")), QStringLiteral("8"));
    // Closing writes the pending values, which the file comparison needs.
    store.closeKey();
    QCOMPARE(storeFileContents(), withHeader("\"IDX\"=\"8\"\n"));
}

void TestSettingsStore::writesTheRegistryExportFormat()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeString(QStringLiteral("PAL_BGCOLOR"), QStringLiteral("16777215")));
    QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_Width"), 160));
    QVERIFY(store.writeInteger(QStringLiteral("CBX_CENTER"), -1));
    // In memory the text is C:\相片\"輸出". The file doubles each backslash and puts one before each
    // quote, so the backslash and quote in the middle become three backslashes and a quote.
    QVERIFY(store.writeString(QStringLiteral("LBL_NEWPATH"), QStringLiteral("C:\\相片\\\"輸出\"")));
    QVERIFY(store.save());
    // In the order of first writing.
    QCOMPARE(storeFileContents(), withHeader("\"PAL_BGCOLOR\"=\"16777215\"\n"
                                    "\"PAL_LEFT_Width\"=dword:000000a0\n"
                                    "\"CBX_CENTER\"=dword:ffffffff\n"
                                    "\"LBL_NEWPATH\"=\"C:\\\\相片\\\\\\\"輸出\\\"\"\n"));
}

void TestSettingsStore::readsAHandWrittenFile()
{
    // Everything here differs from what save writes but must be accepted: a UTF-8 byte order mark,
    // CRLF line ends, a comment line and upper-case hex digits.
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
    // Adding a value shows that a new entry goes behind those read from the file.
    QVERIFY(store.writeString(QStringLiteral("SED_Q"), QStringLiteral("90")));
    QVERIFY(store.save());
    // The file is written anew in the store's own form: no byte order mark, no comment line, LF
    // ends, 000000A0 in lower case, and the doubled name once.
    QCOMPARE(storeFileContents(), withHeader("\"DIR_SOURCE\"=\"D:\\\\商品\"\n"
                                    "\"PAL_LEFT_Width\"=dword:000000a0\n"
                                    "\"BAR_ROW\"=\"4\"\n"
                                    "\"SED_Q\"=\"90\"\n"));
}

void TestSettingsStore::damagedFileKeepsWhatCanBeRead_data()
{
    QTest::addColumn<QByteArray>("badLine");
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QTest::newRow("binary") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    // E9 begins a multi-byte sequence in UTF-8, but a quote follows it, so the line is not valid
    // text.
    QTest::newRow("a Latin-1 byte") << QByteArray("\"LBL_NEWPATH\"=\"/tmp/caf\xE9\"");
    // Without the closing quote the value must be dropped, not taken as "30".
    QTest::newRow("cut off in a text") << QByteArray("\"SED_H\"=\"30");
    // Nine digits, where a dword has eight.
    QTest::newRow("too many hex digits") << QByteArray("\"SED_H\"=dword:000000001");
    QTest::newRow("unknown type") << QByteArray("\"SED_H\"=hex:01,02");
    // The value itself is complete, but the rest of the line makes the whole entry unreadable.
    QTest::newRow("text after the value") << QByteArray("\"SED_H\"=\"300\" x");
}

// The values around a line that cannot be read survive opening, reading and saving.
void TestSettingsStore::damagedFileKeepsWhatCanBeRead()
{
    QFETCH(QByteArray, badLine);
    // The file gets a single backslash before "photos" here. It is read as a plain backslash, and
    // the save below writes it doubled.
    writeStoreFile(withHeader("\"DIR_SOURCE\"=\"C:\\photos\"\n" + badLine + "\n\"SED_W\"=\"300\"\n"));
    {
        SettingsStore store;
        QVERIFY(store.openKey(kKey, true));
        QCOMPARE(store.readString(QStringLiteral("DIR_SOURCE")), QStringLiteral("C:\\photos"));
        QCOMPARE(store.readString(QStringLiteral("SED_W")), QStringLiteral("300"));
        // No half-read value may appear under the damaged line's name.
        QVERIFY(!store.valueExists(QStringLiteral("SED_H")));
        QVERIFY(store.writeString(QStringLiteral("SED_Q"), QStringLiteral("80")));
        QVERIFY(store.save());
    }
    // The save leaves the unreadable line out; its neighbours keep their order and the new value
    // follows them.
    QCOMPARE(storeFileContents(), withHeader("\"DIR_SOURCE\"=\"C:\\\\photos\"\n\"SED_W\"=\"300\"\n\"SED_Q\"=\"80\"\n"));
}

void TestSettingsStore::writesWaitForTheSave()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    // Opening with create has already written a file without values, so there is something to
    // compare with before the save.
    const QByteArray empty = storeFileContents();
    QVERIFY(store.writeString(QStringLiteral("SED_W"), QStringLiteral("300")));
    QVERIFY(store.writeInteger(QStringLiteral("CBX_FIXED"), 1));
    // The writes so far exist in memory alone, where the read on the next line finds them.
    QCOMPARE(storeFileContents(), empty);
    QCOMPARE(store.readString(QStringLiteral("SED_W")), QStringLiteral("300"));
    QVERIFY(store.save());
    QCOMPARE(storeFileContents(), withHeader("\"SED_W\"=\"300\"\n\"CBX_FIXED\"=dword:00000001\n"));
}

void TestSettingsStore::unreadableStoreCannotBeOpened()
{
    // A folder standing where the file belongs cannot be read or replaced, even by root.
    QVERIFY(QDir().mkpath(SettingsStore::storeFilePath()));
    SettingsStore store;
    // Even with create the open must fail, since going on with an empty store would hide the
    // unreadable one.
    QVERIFY(!store.openKey(kKey, true));
    QVERIFY(!store.isOpen());
    QVERIFY(!store.valueExists(QStringLiteral("SED_W")));
    QVERIFY(!store.writeString(QStringLiteral("SED_W"), QStringLiteral("300")));
    // The failed open has not removed or replaced what stood in the way.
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
    // Saving without an open key is a failure with a message, not a silent success.
    QVERIFY(!store.save());
    QVERIFY(!store.errorString().isEmpty());

    // The earlier refusals do not spoil the object: it can still be opened, and closing it brings
    // the refusals back.
    QVERIFY(store.openKey(kKey, true));
    store.closeKey();
    QVERIFY(!store.isOpen());
    QVERIFY(!store.writeString(QStringLiteral("SED_W"), QStringLiteral("300")));
}

void TestSettingsStore::openingWithoutCreateNeedsAnExistingKey()
{
    SettingsStore store;
    QVERIFY(!store.openKey(kKey, false));
    // The failed open leaves no file behind.
    QVERIFY(!QFileInfo::exists(SettingsStore::storeFilePath()));
    QVERIFY(!store.openKey(QString(), true));
    // Taken as a path, this climbs from Zelq to the root and then above it, ending in Escape
    // beside the root folder. It must be refused although create is set.
    QVERIFY(!store.openKey(QStringLiteral("Zelq\\..\\..\\Escape"), true));
}

void TestSettingsStore::openingWithCreateMakesTheKeyFile()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QCOMPARE(SettingsStore::storeFilePath(), QDir(root_->path()).filePath(QStringLiteral("Zelq/Quenrik.reg")));
    // The file is there right after openKey, before any write or save.
    QCOMPARE(storeFileContents(), withHeader(""));
}

void TestSettingsStore::closedKeyKeepsItsValues()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeString(QStringLiteral("FORM_MAX"), QStringLiteral("wsNormal")));
    store.closeKey();
    QCOMPARE(storeFileContents(), withHeader("\"FORM_MAX\"=\"wsNormal\"\n"));
    // The same object opens the key again, without create, so the file written by closeKey must be
    // enough.
    QVERIFY(store.openKey(kKey, false));
    QCOMPARE(store.readString(QStringLiteral("FORM_MAX")), QStringLiteral("wsNormal"));
}

void TestSettingsStore::saveCutShortKeepsTheOldFileAndIsReported_data()
{
    // Qt buffers small writes until the file is closed and hands large ones straight on.
    QTest::addColumn<int>("addedLength");
    // The short text therefore fails when the buffer is flushed and the long one during the write
    // itself; the save must notice both.
    QTest::newRow("buffered") << 2000;
    QTest::newRow("unbuffered") << 40000;
}

void TestSettingsStore::saveCutShortKeepsTheOldFileAndIsReported()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no per-process file size limit to stand in for a full disk");
#else
    QFETCH(int, addedLength);
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    // Gives the old file enough entries that a partly overwritten one would differ from oldText.
    for (int i = 0; i < 40; ++i)
        QVERIFY(store.writeInteger(QStringLiteral("VALUE_%1").arg(i), i));
    QVERIFY(store.save());
    const QByteArray oldText = storeFileContents();
    const QString added(addedLength, QLatin1Char('x'));
    QVERIFY(store.writeString(QStringLiteral("ADDED"), added));
    // Changes an entry near the top as well. A dword keeps eight digits, so the growth comes from
    // ADDED alone.
    QVERIFY(store.writeInteger(QStringLiteral("VALUE_0"), 100));
    {
        // The old text would fit under this limit but the new one cannot: with 2000 added
        // characters the cap is 1000 bytes above the old size. The block ends the cap before the
        // later save.
        const FileSizeCap cap(oldText.size() + addedLength / 2);
        QVERIFY(cap.applied());
        QVERIFY(!store.save());
    }
    // The system's wording is "File too large" for a size limit and "No space left on device" for
    // a full disk; either shows that the real cause was passed on.
    QVERIFY2(store.errorString().contains(QStringLiteral("large")) || store.errorString().contains(QStringLiteral("space")),
             qPrintable(store.errorString()));
    // A save that emptied the old file before writing would fail here.
    QCOMPARE(storeFileContents(), oldText);

    // Once there is room again the values held back are saved with the next save.
    QVERIFY(store.writeInteger(QStringLiteral("VALUE_1"), 101));
    QVERIFY(store.save());
    // Close and reopen, so that the reads below come from the file and not from the values held in
    // memory.
    store.closeKey();
    QVERIFY(store.openKey(kKey, false));
    QCOMPARE(store.readString(QStringLiteral("ADDED")), added);
    QCOMPARE(store.readInteger(QStringLiteral("VALUE_0")), std::optional<qint32>(100));
    QCOMPARE(store.readInteger(QStringLiteral("VALUE_1")), std::optional<qint32>(101));
    QCOMPARE(store.readInteger(QStringLiteral("VALUE_39")), std::optional<qint32>(39));
#endif
}

void TestSettingsStore::saveIntoAFolderGoneIsReported()
{
    SettingsStore store;
    QVERIFY(store.openKey(kKey, true));
    QVERIFY(store.writeString(QStringLiteral("SED_W"), QStringLiteral("300")));
    // A file where the key's folder was: nothing can be written there, even by root.
    const QString folder = QFileInfo(SettingsStore::storeFilePath()).absolutePath();
    // Opening the key created this folder, so it has to go before a file can take its name.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY(!store.save());
    QVERIFY(!store.errorString().isEmpty());
    QCOMPARE(store.location(), QDir::toNativeSeparators(SettingsStore::storeFilePath()));
    // The save has not cleared the file away to make room for its folder.
    QVERIFY(QFileInfo(folder).isFile());
}

// Windows keeps the key in the registry: texts as REG_SZ, numbers as REG_DWORD, names in any case.
void TestSettingsStore::registryKeepsTextsAndNumbers()
{
#ifndef Q_OS_WIN
    QSKIP("The registry is Windows' own");
#else
    // A key of its own, because the test deletes the whole tree before and after.
    const QString key = QStringLiteral("Zelq\\VelmoraTest");
    const wchar_t* keyPath = L"Zelq\\VelmoraTest";
    // Undoes the root that init has set, so that this store works on the registry of the current
    // user.
    SettingsStore::setRootFolderForTesting(QString());
    // Clears what an aborted run may have left, as a failed check returns before the delete at the
    // end. The result is ignored because the key is normally absent.
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
    const QString path = QStringLiteral("D:\\相片\\\"新品\" 2013\\");
    {
        SettingsStore store;
        QVERIFY(store.openKey(key, true));
        QVERIFY(store.writeString(QStringLiteral("LBL_NEWPATH"), path));
        QVERIFY(store.writeInteger(QStringLiteral("PAL_LEFT_Width"), 160));
        QVERIFY2(store.save(), qPrintable(store.errorString()));
    }
    DWORD type = 0;
    // With no data buffer the call reports the type alone.
    QCOMPARE(RegGetValueW(HKEY_CURRENT_USER, keyPath, L"LBL_NEWPATH", RRF_RT_ANY, &type, nullptr, nullptr),
             LONG(ERROR_SUCCESS));
    QCOMPARE(type, DWORD(REG_SZ));
    DWORD number = 0;
    // RegGetValueW reads this as the buffer's size in bytes and overwrites it with the size used,
    // so it must be set before the call.
    DWORD size = sizeof number;
    QCOMPARE(RegGetValueW(HKEY_CURRENT_USER, keyPath, L"pal_left_width", RRF_RT_ANY, &type, &number, &size),
             LONG(ERROR_SUCCESS));
    QCOMPARE(type, DWORD(REG_DWORD));
    QCOMPARE(number, DWORD(160));

    SettingsStore store;
    QVERIFY(store.openKey(key, false));
    QCOMPARE(store.readString(QStringLiteral("lbl_newpath")), path);
    QCOMPARE(store.readInteger(QStringLiteral("PAL_LEFT_WIDTH")), std::optional<qint32>(160));
    QVERIFY(!store.readInteger(QStringLiteral("LBL_NEWPATH")));
    // Closed before the delete, as the store itself lives on until the function returns.
    store.closeKey();
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
#endif
}

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because a Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
