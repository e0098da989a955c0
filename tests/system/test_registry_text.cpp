/*
 * Checks the reading and writing of registry export text for one key. Tables pair file bytes with
 * the values that parse() must return, or values with the bytes that serialise() must write, and a
 * last test sends texts through both and expects them back unchanged. The damaged inputs place a
 * bad line among good ones, to show that only the bad line is lost. Small helpers build the values
 * and the usual header, so each row shows just the lines that matter to it.
 */
#include "system/registry_text.h"

#include <QtTest>

#include <limits>

using registry_text::Value;
using Values = QList<Value>;

// Makes the list type known to Qt's meta-type system, through which addColumn() and QFETCH pass
// it.
Q_DECLARE_METATYPE(Values)

namespace {

// The key is given without its root; in the file text the section header adds HKEY_CURRENT_USER.
const QString kKey = QStringLiteral("Zelq\\Quenrik");

// Serves as input for parse() and also as the exact output expected of serialise(), so a change
// here changes what both are held to.
QByteArray withHeader(const QByteArray& lines)
{
    return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n" + lines;
}

// text() and number() differ in the type they store: a QString stands for a quoted value, a qint32
// for a dword.
Value text(const char* name, const QString& data)
{
    return Value{QString::fromUtf8(name), data};
}

Value number(const char* name, qint32 data)
{
    return Value{QString::fromUtf8(name), data};
}

// Puts the byte order mark FF FE in front and then copies two bytes per UTF-16 unit. The units are
// copied as they lie in memory, so the result is little-endian only on a little-endian machine.
QByteArray utf16le(const QString& text)
{
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

class TestRegistryText : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void skipsWhatItCannotRead_data();
    void skipsWhatItCannotRead();
    void readsTheRegistryEditorsUtf16Export();
    void serialises_data();
    void serialises();
    void textsComeBackUnchanged_data();
    void textsComeBackUnchanged();
};

void TestRegistryText::parses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Values>("values");

    // The digits after dword: are hexadecimal, so a0 is 10 * 16 = 160. The quoted 16777215 stays a
    // text although it looks like a number.
    QTest::newRow("as written") << withHeader("\"PAL_BGCOLOR\"=\"16777215\"\n\"PAL_LEFT_Width\"=dword:000000a0\n")
                                << Values{text("PAL_BGCOLOR", "16777215"), number("PAL_LEFT_Width", 160)};
    // In the file a doubled backslash stands for one backslash, and a backslash before a quote for
    // the quote.
    QTest::newRow("escapes") << withHeader("\"DIR_SOURCE\"=\"D:\\\\相片\\\\\\\"新品\\\"\"\n")
                             << Values{text("DIR_SOURCE", "D:\\相片\\\"新品\"")};
    QTest::newRow("empty text") << withHeader("\"LBL_NEWPATH\"=\"\"\n") << Values{text("LBL_NEWPATH", "")};
    // The 32 bits are read as a signed number: 80000000 is the smallest value and ffffffff is -1.
    QTest::newRow("smallest and largest numbers")
        << withHeader("\"A\"=dword:80000000\n\"B\"=dword:7fffffff\n\"C\"=dword:ffffffff\n")
        << Values{number("A", std::numeric_limits<qint32>::min()), number("B", std::numeric_limits<qint32>::max()),
                  number("C", -1)};
    QTest::newRow("CRLF, byte order mark and a comment")
        << QByteArray("\xEF\xBB\xBFREGEDIT4\r\n\r\n; by hand\r\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\r\n"
                      "\"SED_W\"=\"300\"\r\n")
        << Values{text("SED_W", "300")};
    // parse() neither merges nor drops names that differ only in case; both entries arrive in file
    // order.
    QTest::newRow("a name met twice is listed twice")
        << withHeader("\"BAR_ROW\"=\"3\"\n\"bar_row\"=\"4\"\n") << Values{text("BAR_ROW", "3"), text("bar_row", "4")};
    // Only a backslash or a quote can be escaped. The \n and \r in this path are therefore a
    // backslash and a letter, not line breaks.
    QTest::newRow("lone backslashes stand for themselves")
        << withHeader("\"DIR_SOURCE\"=\"C:\\photos\\new\\raw\"\n") << Values{text("DIR_SOURCE", "C:\\photos\\new\\raw")};
    // The last backslash stands before the closing quote and could be taken for an escape. As
    // nothing follows on the line, the quote must end the text, and the next line must still be
    // read.
    QTest::newRow("a folder ending in a lone backslash")
        << withHeader("\"DIR_SOURCE\"=\"C:\\\"\n\"SED_Q\"=\"80\"\n")
        << Values{text("DIR_SOURCE", "C:\\"), text("SED_Q", "80")};
    QTest::newRow("blanks around the equals sign and at the end")
        << withHeader("\"SED_W\" = \"300\"  \n\"PAL_LEFT_Width\"\t=\tdword:000000a0\t\n")
        << Values{text("SED_W", "300"), number("PAL_LEFT_Width", 160)};
    // Fewer than eight digits are accepted, and both the type name and the digits may be in
    // capitals.
    QTest::newRow("DWORD in capitals, short digits")
        << withHeader("\"PAL_LEFT_Width\"=DWORD:A0\n") << Values{number("PAL_LEFT_Width", 160)};
    QTest::newRow("tab-indented lines")
        << QByteArray("REGEDIT4\n\t[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n\t\"SED_H\"=\"200\"\n")
        << Values{text("SED_H", "200")};
    QTest::newRow("header of version 5")
        << QByteArray("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\r\n"
                      "\"SED_H\"=\"200\"\r\n")
        << Values{text("SED_H", "200")};
    QTest::newRow("key named in another case")
        << QByteArray("REGEDIT4\n[hkey_current_user\\ZELQ\\quenrik]\n\"SED_H\"=\"200\"\n") << Values{text("SED_H", "200")};
    // hex(1) lists the text as little-endian UTF-16 bytes: 61,00 is a, 0a,00 the line feed, 62,00
    // b. The closing 00,00 ends the text and is not part of it.
    QTest::newRow("a text with a line break, as the registry writes it")
        << withHeader("\"LBL_NEWPATH\"=hex(1):61,00,0a,00,62,00,00,00\n") << Values{text("LBL_NEWPATH", "a\nb")};
}

void TestRegistryText::parses()
{
    // This local variable hides the helper text() for the rest of the function.
    QFETCH(QByteArray, text);
    QFETCH(Values, values);
    QCOMPARE(registry_text::parse(text, kKey), values);
}

void TestRegistryText::skipsWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Values>("values");

    // Every row keeps the good lines around the bad one.
    const auto around = [](const QByteArray& bad) {
        // The good line after the bad one matters most: it shows that reading resumes at the next
        // line.
        return withHeader("\"SED_W\"=\"300\"\n" + bad + "\n\"SED_Q\"=\"80\"\n");
    };
    const Values kept{text("SED_W", "300"), text("SED_Q", "80")};
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end.
    QTest::newRow("binary") << around(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)) << kept;
    // E9 followed by a quote is not valid UTF-8. It costs this line only, not the whole file.
    QTest::newRow("a Latin-1 byte") << around("\"DIR_SOURCE\"=\"C:\\\\caf\xE9\"") << kept;
    QTest::newRow("cut off in a text") << around("\"SED_H\"=\"30") << kept;
    QTest::newRow("cut off in a name") << around("\"SED_") << kept;
    QTest::newRow("no equals sign") << around("\"SED_H\" \"300\"") << kept;
    QTest::newRow("empty name") << around("\"\"=\"300\"") << kept;
    // Nine digits are refused even though the value would be just 1; the limit is eight.
    QTest::newRow("too many hex digits") << around("\"SED_H\"=dword:000000001") << kept;
    QTest::newRow("not hex") << around("\"SED_H\"=dword:0000z0a0") << kept;
    QTest::newRow("no digits") << around("\"SED_H\"=dword:") << kept;
    QTest::newRow("unknown type") << around("\"SED_H\"=hex:01,02") << kept;
    // Three bytes cannot be split into two-byte units.
    QTest::newRow("odd text bytes") << around("\"SED_H\"=hex(1):61,00,62") << kept;
    QTest::newRow("text after the value") << around("\"SED_H\"=\"300\" x") << kept;
    QTest::newRow("no quotes") << around("SED_H=300") << kept;
    QTest::newRow("a header line inside") << around("REGEDIT4") << kept;
    // Without its closing bracket the line does not start a new section, so SED_Q after it still
    // counts for the wanted key.
    QTest::newRow("cut off header of a section") << around("[HKEY_CURRENT_USER\\Other") << kept;
    // Built without around(), since here the damage has to be the very end of the data, with no
    // line break after it.
    QTest::newRow("the last line cut off")
        << withHeader("\"SED_W\"=\"300\"\n\"SED_Q\"=\"80\"\n\"DIR_SOURCE\"=\"/home/sel") << kept;
    // SED_H belongs to the other key and is left out. When the wanted key comes up a second time,
    // its values are added to the earlier ones.
    QTest::newRow("values of another key")
        << withHeader("\"SED_W\"=\"300\"\n[HKEY_CURRENT_USER\\Other]\n\"SED_H\"=\"1\"\n"
                      "[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n\"SED_Q\"=\"80\"\n")
        << kept;
    QTest::newRow("values before any key") << QByteArray("REGEDIT4\n\"SED_H\"=\"1\"\n") << Values{};
    // The first line of the format is optional, and so is the line break after the last value.
    QTest::newRow("no header at all") << QByteArray("[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n\"SED_W\"=\"300\"\n\"SED_Q\"=\"80\"")
                                      << kept;
    QTest::newRow("empty") << QByteArray() << Values{};
}

void TestRegistryText::skipsWhatItCannotRead()
{
    QFETCH(QByteArray, text);
    QFETCH(Values, values);
    QCOMPARE(registry_text::parse(text, kKey), values);
}

void TestRegistryText::readsTheRegistryEditorsUtf16Export()
{
    const QString exported = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                            "[HKEY_CURRENT_USER\\Zelq\\Quenrik]\r\n"
                                            "\"DIR_SOURCE\"=\"D:\\\\商品\"\r\n"
                                            "\"PAL_LEFT_Width\"=dword:000000c8\r\n");
    // The same parse() call takes UTF-16 input; it is not told the encoding. The dword c8 is 12 *
    // 16 + 8 = 200.
    QCOMPARE(registry_text::parse(utf16le(exported), kKey),
             (Values{text("DIR_SOURCE", "D:\\商品"), number("PAL_LEFT_Width", 200)}));
}

void TestRegistryText::serialises_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("no values") << Values{} << withHeader("");
    // The order of the list is kept, not sorted. Numbers are written as eight lower-case hex
    // digits, so -1 becomes ffffffff.
    QTest::newRow("in the given order")
        << Values{text("PAL_BGCOLOR", "16777215"), number("PAL_LEFT_Width", 160), number("CBX_CENTER", -1),
                  text("LBL_NEWPATH", "C:\\相片\\\"輸出\"")}
        << withHeader("\"PAL_BGCOLOR\"=\"16777215\"\n"
                      "\"PAL_LEFT_Width\"=dword:000000a0\n"
                      "\"CBX_CENTER\"=dword:ffffffff\n"
                      "\"LBL_NEWPATH\"=\"C:\\\\相片\\\\\\\"輸出\\\"\"\n");
    // A quoted value has to fit on one line, so a text with a line break is written in the hex(1)
    // form instead.
    QTest::newRow("a line break")
        << Values{text("LBL_NEWPATH", "a\nb")} << withHeader("\"LBL_NEWPATH\"=hex(1):61,00,0a,00,62,00,00,00\n");
}

void TestRegistryText::serialises()
{
    QFETCH(Values, values);
    QFETCH(QByteArray, text);
    QCOMPARE(registry_text::serialise(kKey, values), text);
}

void TestRegistryText::textsComeBackUnchanged_data()
{
    QTest::addColumn<QString>("data");
    QTest::newRow("plain") << QStringLiteral("wsNormal");
    QTest::newRow("empty") << QString();
    // Starts with two backslashes and ends with one, which must not swallow the closing quote when
    // it is read back.
    QTest::newRow("backslashes and quotes") << QStringLiteral("\\\\server\\share\\\"a\"\\");
    QTest::newRow("backslash before n and r") << QStringLiteral("C:\\new\\raw");
    QTest::newRow("ends in a quote") << QStringLiteral("say \"hi\"");
    // Covers a line feed, the pair of both characters and a lone carriage return at the end; none
    // may be converted into another.
    QTest::newRow("line breaks") << QStringLiteral("first\nsecond\r\nthird\r");
    QTest::newRow("chinese and blanks") << QStringLiteral("  /srv/拍賣/新圖  ");
    QTest::newRow("tab") << QStringLiteral("a\tb");
}

void TestRegistryText::textsComeBackUnchanged()
{
    QFETCH(QString, data);
    const Values values{Value{QStringLiteral("VALUE"), data}};
    // Checks only that the two functions agree with each other. The exact file text is pinned down
    // by serialises().
    QCOMPARE(registry_text::parse(registry_text::serialise(kKey, values), kKey), values);
}

QTEST_GUILESS_MAIN(TestRegistryText)
#include "test_registry_text.moc"
