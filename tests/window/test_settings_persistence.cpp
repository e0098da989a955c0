/*
 * Checks that the main window reads its settings back as it saved them, and what it does with
 * values that are missing, damaged or out of range. The usual path is storeValues() to prepare the
 * store, newWindow() to build a window on it, showAndRestore() to run the restore, and then a look
 * at the controls. Saving is tested the other way round: close() writes the store and
 * valueLinesInFile() reads the file as text. Values are to be stored before the window is made,
 * and all windows of one test share one settings folder.
 */
#include "app/main_window.h"

#include "widgets/directory_tree.h"
#include "widgets/drive_list.h"
#include "widgets/panel.h"
#include "system/settings_store.h"
#include "widgets/spin_edit.h"
#include "thumbnails/thumbnail_list.h"
#include "app/window_place.h"
#ifndef Q_OS_WIN
#include "file_size_cap.h"
#endif
#include "store_file.h"
#include "jpeg_fixture.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One backslash separates the two levels of the key. The test that blocks the key puts a file in
// the place of the first level.
const QString kKeyPath = QStringLiteral("Zelq\\Quenrik");

// Integers become number values, everything else text values.
void storeValues(const QVariantMap& values)
{
    // Local to the helper, so this store is closed again before the caller builds a window that
    // opens its own.
    SettingsStore store;
    QVERIFY(store.openKey(kKeyPath, true));
    // A QVariantMap iterates in the order of its keys, so the order in which a test lists its
    // values has no effect on the order of writing.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The type given in the test decides the kind stored: {"CBX_CENTER", 1} becomes a number
        // value, {"IDX", "2"} a text value. Tests of mistyped values depend on this.
        if (it.value().typeId() == QMetaType::Int)
            QVERIFY(store.writeInteger(it.key(), it.value().toInt()));
        else
            QVERIFY(store.writeString(it.key(), it.value().toString()));
    }
}

// Each value line of the store file as `NAME=text:VALUE` or `NAME=dword:DECIMAL`, in the
// file's own order.
QStringList valueLinesInFile()
{
    // Group 1 is the name, group 2 a text, group 3 the eight hex digits of a number. The file
    // header, key headings and empty lines do not match and are passed over.
    static const QRegularExpression valueLine(QStringLiteral("^\"([^\"]+)\"=(?:\"(.*)\"|dword:([0-9a-f]{8}))$"));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(storeFileContents()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = valueLine.match(line);
        if (!match.hasMatch())
            continue;
        // Tested by the number group, because a text may be empty and so could not be told from a
        // missing one by its length. "dword:000000bb" gives 187, and the cast to a signed number
        // turns "ffffffff" into -1.
        if (match.capturedLength(3) > 0)
            lines << match.captured(1) + "=dword:" + QString::number(qint32(match.captured(3).toUInt(nullptr, 16)));
        else    // the file escapes a backslash and a quote inside a text
            lines << match.captured(1) + "=text:"
                         + match.captured(2).replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
    }
    return lines;
}

// The sizing options as one line, so that a whole end state fits one table cell.
QString describeOptions(const TForm_DoreRod& window)
{
    // Names are collected in the order of the table below, not in the order of clicking, so equal
    // states give equal text. With no box checked the part reads "checked: ;".
    QStringList checked;
    const std::pair<const char*, QCheckBox*> boxes[] = {{"square", window.cbx_Square}, {"fixed", window.cbx_Fixed},
                                                        {"ratio", window.cbx_Ratio},   {"orgW", window.cbx_OrgW},
                                                        {"orgH", window.cbx_OrgH}};
    for (const auto& [name, box] : boxes) {
        if (box->isChecked())
            checked << QLatin1String(name);
    }
    QStringList enabled;
    // The sides appear here as well as among the boxes, since a by-side box can be enabled without
    // being checked. W, H and the second "ratio" are the number fields, not boxes.
    const std::pair<const char*, QWidget*> fields[] = {{"orgW", window.cbx_OrgW}, {"orgH", window.cbx_OrgH},
                                                       {"W", window.sed_W},       {"H", window.sed_H},
                                                       {"ratio", window.sed_Ratio}};
    for (const auto& [name, field] : fields) {
        if (field->isEnabled())
            enabled << QLatin1String(name);
    }
    // isHidden() tells whether the swatch itself was hidden, while isVisible() would also depend
    // on its parents.
    return QStringLiteral("checked: %1; enabled: %2; swatch %3")
        .arg(checked.join(' '), enabled.join(' '),
             window.pal_BGcolor->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"));
}

// The drive and folder a first start shows: the drive the default "C" names, entered only when
// the tree was elsewhere.
QString folderAfterFirstStart(const QString& folderBefore)
{
    // Both sides go through the same drive functions, so the expected folder follows the machine
    // the test runs on and no path is written into the tests.
    const QString defaultDrive = drives::named(QStringLiteral("C"));
    if (drives::ofFolder(folderBefore) == defaultDrive)
        return folderBefore;
    return QDir::toNativeSeparators(QDir::cleanPath(drives::startFolder(defaultDrive)));
}


// The FORM_ values, sorted by name whatever their order in the file.
QStringList windowPlaceLinesInFile()
{
    // After sorting the order is FORM_HEIGHT, FORM_LEFT, FORM_MAX, FORM_TOP, FORM_WIDTH, which is
    // how the expected lists are written.
    QStringList lines = valueLinesInFile().filter(QRegularExpression(QStringLiteral("^FORM_")));
    lines.sort();
    return lines;
}

// Stands in for a window manager that frames the window only after the settings have been
// restored, as openbox does: until then the window's frame is not known. Offscreen the frame is
// known at once, so without this the tests would not see what happens under a real one.
class LateFrame {
public:
    explicit LateFrame(TForm_DoreRod& window)
        : window_(window)
    {
        // The window asks this callback for its margins and gets an empty optional until one of
        // the two methods below has filled it in.
        window.windowPlace().setFrameMarginsForTesting([this] { return margins_; });
    }

    // The platform's own frame, now reported.
    void frame()
    {
        // Margins are the distance from the client edges out to the frame edges. QRect's right and
        // bottom are the last pixel inside, but that offset is the same in both rectangles and
        // cancels out. For a frame 1000 wide and a client area 996 wide starting at 2, the right
        // margin is 999 - 997 = 2.
        const QRect outer = window_.frameGeometry();
        const QRect client = window_.geometry();
        margins_ = QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                            outer.bottom() - client.bottom());
        // Comes after margins_ is set, because the window learns here that there is something to
        // ask the callback for.
        window_.windowPlace().frameChangedForTesting();
    }

    // What X11 reports for a moment while the window manager reparents the window: a 1x1 frame
    // at the origin around a client area far larger.
    void passingOneByOneFrame()
    {
        // The right edge of a 1x1 frame at the origin is 0, so the right margin is 0 minus the
        // client's right edge and turns negative. A client area 900 wide at 40 ends at 939: 40 +
        // 900 - 939 gives a total width of 1.
        const QRect client = window_.geometry();
        margins_ = QMargins(client.left(), client.top(), 1 - client.right() - 1, 1 - client.bottom() - 1);
        window_.windowPlace().frameChangedForTesting();
    }

private:
    TForm_DoreRod& window_;
    // Empty means that the frame is not known yet, which is different from a frame with margins of
    // zero.
    std::optional<QMargins> margins_;
};

} // namespace

class TestSettingsPersistence : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartGivesTheDefaults();
    void textNumbers_data();
    void textNumbers();
    void clampedValues_data();
    void clampedValues();
    void leftColumnWidthUnderEitherCase_data();
    void leftColumnWidthUnderEitherCase();
    void valueOfTheOtherTypeReadsAsMissing_data();
    void valueOfTheOtherTypeReadsAsMissing();
    void windowState_data();
    void windowState();
    void windowBoundsAndOtherValues();
    void autoOrientFlag_data();
    void autoOrientFlag();
    void smoothAndLimit_data();
    void smoothAndLimit();
    void smoothAndLimitRoundTrip();
    void skipErrorsRoundTrip();
    void appearsAtItsStoredPlace();
    void folderAndCurrentEntry();
    void restoredEntryIsDescribedAndConverted();
    void indexBeyondTheListLeavesNoCurrentEntry();
    void missingFolderIsSkipped();
    void sizingOptionsEndState_data();
    void sizingOptionsEndState();

    void frameKnownLateGivesTheStoredFrame_data();
    void frameKnownLateGivesTheStoredFrame();
    void closeStartCyclesChangeNothing_data();
    void closeStartCyclesChangeNothing();
    void withoutAFrameTheClientAreaTakesTheStoredBounds();
    void aFrameSmallerThanTheWindowIsNoFrame();
    void closingBeforeTheFrameIsKnownKeepsTheStoredPlace();
    void sizesOfZeroOrLessTakeTheFirstStartSize_data();
    void sizesOfZeroOrLessTakeTheFirstStartSize();
    void leftColumnBoundedByTheClientWidth_data();
    void leftColumnBoundedByTheClientWidth();
    void handEditedFileIsReadLineByLine();

    void writtenNamesAndTypes();
    void sizingModeComesBackAsLeft_data();
    void sizingModeComesBackAsLeft();
    void unknownStoredModeRestoresAsBefore();
    void failedSaveAtClosingIsReportedAndTheWindowCloses();
    void closingWithoutAKeyStillCloses();
    void closingMaximisedComesBackMaximised();
    void saveAndRestartRoundTrip();

private:
    TForm_DoreRod& newWindow();
    QString makePhotoFolder(const QStringList& names);

    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> photos_;
    // Windows of one test are kept until cleanup(), so a reference from newWindow() stays valid
    // when the next window is added: the vector moves the pointers, not the windows.
    std::vector<std::unique_ptr<TForm_DoreRod>> windows_;
    // Set anew by each newWindow(), so it refers to the dialogs of the window made last.
    ScriptedDialogs* dialogs_ = nullptr;
};

// No window is made here, unlike a usual fixture, so that a test can fill the store or block the
// key first.
void TestSettingsPersistence::init()
{
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    QVERIFY(settingsFolder_->isValid());
    photos_ = std::make_unique<QTemporaryDir>();
    QVERIFY(photos_->isValid());
}

// The windows go before the settings folder they work on is removed.
void TestSettingsPersistence::cleanup()
{
    windows_.clear();
    settingsFolder_.reset();
    photos_.reset();
}

TForm_DoreRod& TestSettingsPersistence::newWindow()
{
    windows_.push_back(makeScriptedWindow(dialogs_));
    return *windows_.back();
}

// Returns the folder in native form and without a separator at its end, which is how DIR_SOURCE is
// stored and how the tree reports its folder.
QString TestSettingsPersistence::makePhotoFolder(const QStringList& names)
{
    for (const QString& name : names)
        fixture::writeJpeg(photos_->filePath(name).toStdString(), fixture::solid(8, 8, 200, 100, 50));
    return QDir::toNativeSeparators(photos_->path());
}

void TestSettingsPersistence::firstStartGivesTheDefaults()
{
    TForm_DoreRod& window = newWindow();
    // Taken before the restore, which may move the tree to the default drive. The expected folder
    // depends on where the tree stood.
    const QString folderBefore = window.dir_Source->folder();
    // Taken after the window was built but before the restore, so the comparison at the end covers
    // the restore alone.
    const QByteArray storeBefore = storeFileContents();
    QVERIFY(showAndRestore(window));

    QCOMPARE(window.cbx_Background->currentIndex(), 4);
    QCOMPARE(window.simg_Jpg->colourScheme(), 4);
    QCOMPARE(window.pal_BGcolor->color(), QColor(Qt::white));
    QCOMPARE(window.dir_Source->folder(), folderAfterFirstStart(folderBefore));
    QCOMPARE(window.dir_Source->label(), window.dirLabel1);
    QCOMPARE(window.pal_Left->width(), 160);
    QCOMPARE(window.lbl_NewPath->text(), QString());
    QCOMPARE(window.bar_Row->value(), 3);
    QCOMPARE(window.bar_Col->value(), 0);
    QCOMPARE(window.simg_Jpg->rowCount(), 3);
    // The default size is that of the outer frame, not of the client area inside it.
    QCOMPARE(window.frameGeometry(), QRect(0, 0, 1000, 700));
    QCOMPARE(window.windowState(), Qt::WindowNoState);
    QVERIFY(!window.cbx_Center->isChecked());
    QCOMPARE(window.sed_W->text(), QStringLiteral("320"));
    QCOMPARE(window.sed_H->text(), QStringLiteral("200"));
    QCOMPARE(window.sed_Ratio->text(), QStringLiteral("50"));
    QCOMPARE(window.cbx_Rotate->currentIndex(), 0);
    QCOMPARE(window.sed_Q->text(), QStringLiteral("90"));
    QVERIFY(!window.cbx_AutoOrient->isChecked());
    // With nothing stored the fixed size mode is in effect, although the percentage field also
    // holds its default of 50.
    QCOMPARE(describeOptions(window), QStringLiteral("checked: fixed; enabled: orgW orgH W H; swatch hidden"));
    QCOMPARE(window.idx, 0);
    // Restoring only reads.
    QCOMPARE(storeFileContents(), storeBefore);
    // Missing values are normal at a first start, so nothing is reported.
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestSettingsPersistence::textNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("restored");

    // IDX takes any number as it stands; SED_W (default 320) shows where a text is refused.
    QTest::newRow("decimal") << "IDX" << "42" << 42;
    QTest::newRow("leading zeros") << "SED_W" << "0500" << 500;
    // Blanks are accepted in front of a number but not behind it, as the next row shows: "300 " is
    // refused and the default 320 stays.
    QTest::newRow("leading blanks") << "SED_W" << "  300" << 300;
    QTest::newRow("trailing blank") << "SED_W" << "300 " << 320;
    QTest::newRow("blank inside") << "SED_W" << "3 00" << 320;
    QTest::newRow("minus") << "IDX" << "-5" << -5;
    QTest::newRow("plus") << "IDX" << "+7" << 7;
    QTest::newRow("blanks then sign") << "IDX" << "  -12" << -12;
    QTest::newRow("blank after the sign") << "SED_W" << "- 500" << 320;
    QTest::newRow("two signs") << "SED_W" << "--500" << 320;
    // "$", "0x" and "x" in either case all start a hexadecimal number: 1F is 16 + 15 = 31.
    QTest::newRow("dollar hex") << "IDX" << "$1F" << 31;
    QTest::newRow("0x hex") << "IDX" << "0x1F" << 31;
    QTest::newRow("0X hex") << "IDX" << "0X1f" << 31;
    QTest::newRow("x hex") << "IDX" << "x1F" << 31;
    QTest::newRow("X hex") << "IDX" << "Xff" << 255;
    // The sign stands before the prefix, so this is minus hex 10, or -16.
    QTest::newRow("negative hex") << "IDX" << "-$10" << -16;
    QTest::newRow("hex prefix alone") << "SED_W" << "$" << 320;
    QTest::newRow("hex digits without a prefix") << "SED_W" << "1F4" << 320;
    QTest::newRow("hex digit beyond f") << "SED_W" << "$1G" << 320;
    // A text that is no number is replaced as a whole by the default. No leading part of it is
    // used, as "3 00" above shows as well.
    QTest::newRow("letters") << "SED_W" << "abc" << 320;
    QTest::newRow("empty") << "SED_W" << "" << 320;
    QTest::newRow("blanks only") << "SED_W" << "   " << 320;
    QTest::newRow("decimal point") << "SED_W" << "400.0" << 320;
    // Only the ASCII digits count, so digits that merely look like 400 are refused.
    QTest::newRow("full-width digits") << "SED_W" << "４００" << 320;
    QTest::newRow("largest") << "IDX" << "2147483647" << 2147483647;
    // One more than a signed 32-bit number can hold. It is refused, not wrapped to a negative
    // number or cut down to the largest.
    QTest::newRow("one past the largest") << "SED_W" << "2147483648" << 320;
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest number
    // cannot be written as one int literal.
    QTest::newRow("smallest") << "IDX" << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("one below the smallest") << "SED_W" << "-2147483649" << 320;
    // Hex 80000000 is 2147483648, one too large when positive. The row below puts a minus before
    // it and gets the smallest number, which does fit.
    QTest::newRow("hex past the largest") << "SED_W" << "$80000000" << 320;
    QTest::newRow("hex smallest") << "IDX" << "-$80000000" << int(-2147483647 - 1);
    QTest::newRow("far too many digits") << "SED_W" << "99999999999999999999" << 320;
}

void TestSettingsPersistence::textNumbers()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(int, restored);

    storeValues({{name, stored}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    // Each row uses one of two targets, and the name picks the one to look at. The index takes the
    // parsed number unclamped, so it can show negative and very large results.
    QCOMPARE(name == "IDX" ? window.idx : window.sed_W->value(), restored);
}

void TestSettingsPersistence::clampedValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // Numbers that can be read but lie outside a field's range move to the nearest limit: 12000
    // becomes 5000 and -5 becomes 50.
    QTest::newRow("width above 5000") << "SED_W" << "12000" << "5000";
    QTest::newRow("width below 50") << "SED_W" << "-5" << "50";
    // Hex FFFF is 65535, so prefix parsing comes first and the limit of 5000 is applied to the
    // result.
    QTest::newRow("height above 5000") << "SED_H" << "$FFFF" << "5000";
    QTest::newRow("ratio above 500") << "SED_RATIO" << "900" << "500";
    QTest::newRow("ratio below 5") << "SED_RATIO" << "1" << "5";
    // Not a number, so the default 90 is used and not the lower limit of 10. The next row holds a
    // real number, 0, which is raised to 10.
    QTest::newRow("quality letters") << "SED_Q" << "gut" << "90";
    QTest::newRow("quality below 10") << "SED_Q" << "0" << "10";
    QTest::newRow("rows above 10") << "BAR_ROW" << "25" << "10";
    QTest::newRow("columns below 0") << "BAR_COL" << "-3" << "0";
    QTest::newRow("scheme outside the items") << "CBX_BACKGROUND" << "-1" << "-1";
    // Selections are not moved to the nearest item: an index past the end leaves nothing selected,
    // which reads as -1.
    QTest::newRow("scheme past the items") << "CBX_BACKGROUND" << "7" << "-1";
    QTest::newRow("rotation past the items") << "CBX_ROTATE" << "9" << "-1";
    QTest::newRow("rotation") << "CBX_ROTATE" << "5" << "5";
}

void TestSettingsPersistence::clampedValues()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    storeValues({{name, stored}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    // Each control is read in the form the table uses, and the stored name then picks the one to
    // compare. A name missing from the map would give an empty text and fail.
    const QMap<QString, QString> shownNow{
        {"SED_W", window.sed_W->text()},
        {"SED_H", window.sed_H->text()},
        {"SED_RATIO", window.sed_Ratio->text()},
        {"SED_Q", window.sed_Q->text()},
        {"BAR_ROW", QString::number(window.bar_Row->value())},
        {"BAR_COL", QString::number(window.bar_Col->value())},
        {"CBX_BACKGROUND", QString::number(window.cbx_Background->currentIndex())},
        {"CBX_ROTATE", QString::number(window.cbx_Rotate->currentIndex())},
    };
    QCOMPARE(shownNow.value(name), shown);
    // The limited number must reach the list too, not just the slider.
    if (name == "BAR_ROW")
        QCOMPARE(window.simg_Jpg->rowCount(), 10);
    if (name == "CBX_BACKGROUND")
        QCOMPARE(window.simg_Jpg->colourScheme(), 4);   // no scheme chosen: the list keeps its colours
}

void TestSettingsPersistence::leftColumnWidthUnderEitherCase_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::newRow("as written") << "PAL_LEFT_Width";
    QTest::newRow("as read") << "PAL_LEFT_WIDTH";
    QTest::newRow("lower case") << "pal_left_width";
}

void TestSettingsPersistence::leftColumnWidthUnderEitherCase()
{
    QFETCH(QString, storedName);
    // The width is given as an int and so is stored as a number value, the kind this setting is
    // read as; the rows differ in the case of the name alone.
    storeValues({{storedName, 230}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QCOMPARE(window.pal_Left->width(), 230);
}

void TestSettingsPersistence::valueOfTheOtherTypeReadsAsMissing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");

    // Each row stores a usable value as the wrong kind. The restore must not convert it but take
    // the default, so the text "230" leaves the column at 160.
    QTest::newRow("width as text") << "PAL_LEFT_Width" << QVariant(QStringLiteral("230"));
    QTest::newRow("flag as text") << "CBX_CENTER" << QVariant(QStringLiteral("1"));
    QTest::newRow("text number as a number value") << "SED_Q" << QVariant(55);
    QTest::newRow("state as a number value") << "FORM_MAX" << QVariant(2);
}

void TestSettingsPersistence::valueOfTheOtherTypeReadsAsMissing()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);

    // The second value is a sound one. Finding it restored shows that the restore goes on after a
    // value of the wrong kind.
    storeValues({{name, stored}, {"LBL_NEWPATH", "/after/the/odd/value"}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    // The defaults of all four settings are checked for every row, so a mistyped value may not
    // disturb the others either.
    QCOMPARE(window.pal_Left->width(), 160);
    QVERIFY(!window.cbx_Center->isChecked());
    QCOMPARE(window.sed_Q->text(), QStringLiteral("90"));
    QCOMPARE(window.windowState(), Qt::WindowNoState);
    QCOMPARE(window.lbl_NewPath->text(), QStringLiteral("/after/the/odd/value"));
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestSettingsPersistence::windowState_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("state");

    QTest::newRow("maximised") << "wsMaximized" << int(Qt::WindowMaximized);
    QTest::newRow("minimised") << "wsMinimized" << int(Qt::WindowMinimized);
    QTest::newRow("normal") << "wsNormal" << int(Qt::WindowNoState);
    // The state word must match exactly. Another case or an added blank makes it unknown, and the
    // window then opens in its normal state.
    QTest::newRow("maximised in lower case") << "wsmaximized" << int(Qt::WindowNoState);
    QTest::newRow("maximised with a blank") << "wsMaximized " << int(Qt::WindowNoState);
    QTest::newRow("empty") << "" << int(Qt::WindowNoState);
}

void TestSettingsPersistence::windowState()
{
    QFETCH(QString, stored);
    QFETCH(int, state);

    storeValues({{"FORM_MAX", stored}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QCOMPARE(int(window.windowState()), state);
}

// Settings written before the orientation choice existed lack its value: it then reads as off.
void TestSettingsPersistence::autoOrientFlag_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("checked");
    QTest::newRow("older file without it") << QVariantMap{{"SED_Q", "80"}} << false;
    QTest::newRow("set") << QVariantMap{{"CBX_AUTOORIENT", 1}} << true;
    QTest::newRow("cleared") << QVariantMap{{"CBX_AUTOORIENT", 0}} << false;
    // Flags are number values, so a text "1" counts as missing and the box stays off.
    QTest::newRow("stored as text") << QVariantMap{{"CBX_AUTOORIENT", "1"}} << false;
}

void TestSettingsPersistence::autoOrientFlag()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, checked);
    storeValues(stored);
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QCOMPARE(window.cbx_AutoOrient->isChecked(), checked);
}

// Settings written before the smooth switch and the size limit lack them: off and no limit, so
// the outputs stay what they were. A damaged value falls back as every other one does.
void TestSettingsPersistence::smoothAndLimit_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<QString>("limit");
    QTest::newRow("older file without them") << QVariantMap{{"SED_Q", "80"}, {"CBX_AUTOORIENT", 1}} << false << "0";
    QTest::newRow("set") << QVariantMap{{"CBX_SMOOTH", 1}, {"SED_MAXKB", "500"}} << true << "500";
    QTest::newRow("cleared") << QVariantMap{{"CBX_SMOOTH", 0}, {"SED_MAXKB", "0"}} << false << "0";
    // Names are found in any case, and the limit takes the same number forms as the other texts:
    // hex 40 is 64.
    QTest::newRow("names in another case") << QVariantMap{{"cbx_smooth", 1}, {"Sed_MaxKb", "$40"}} << true << "64";
    QTest::newRow("flag stored as text") << QVariantMap{{"CBX_SMOOTH", "1"}} << false << "0";
    QTest::newRow("limit stored as a number value") << QVariantMap{{"SED_MAXKB", 500}} << false << "0";
    QTest::newRow("limit in letters") << QVariantMap{{"SED_MAXKB", "viel"}} << false << "0";
    // Refused as a number, so the default 0 applies. The two rows below can be read and are
    // limited to the range instead, -20 to 0 and 250000 to 99999.
    QTest::newRow("limit with a trailing blank") << QVariantMap{{"SED_MAXKB", "500 "}} << false << "0";
    QTest::newRow("limit below 0") << QVariantMap{{"SED_MAXKB", "-20"}} << false << "0";
    QTest::newRow("limit above the range") << QVariantMap{{"SED_MAXKB", "250000"}} << false << "99999";
}

void TestSettingsPersistence::smoothAndLimit()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, smooth);
    QFETCH(QString, limit);
    storeValues(stored);
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QCOMPARE(window.cbx_Smooth->isChecked(), smooth);
    QCOMPARE(window.sed_MaxKb->text(), limit);
    // The options handed to a conversion must agree with the controls, so a restored choice also
    // takes effect in the output.
    QCOMPARE(window.conversionOptions().smooth, smooth);
    QCOMPARE(window.conversionOptions().maxKb, limit.toInt());
    QVERIFY(dialogs_->calls.isEmpty());
}

// Set with the mouse and the keyboard, saved at closing, back at the next start.
void TestSettingsPersistence::smoothAndLimitRoundTrip()
{
    TForm_DoreRod& first = newWindow();
    QVERIFY(showAndRestore(first));
    // Clicked near the left edge at half height, where the box is drawn; the middle of a wide
    // check box may lie outside its clickable part.
    QTest::mouseClick(first.cbx_Smooth, Qt::LeftButton, {}, QPoint(8, first.cbx_Smooth->height() / 2));
    QVERIFY(first.cbx_Smooth->isChecked());
    QLineEdit* limit = first.sed_MaxKb->lineEdit();
    limit->setFocus();
    // The old number is selected first, so that the typed digits replace it and are not added to
    // it.
    limit->selectAll();
    QTest::keyClicks(limit, QStringLiteral("300"));
    // One step up is 10, so the typed 300 becomes 310. This also shows that the typed number was
    // taken over before the step.
    QTest::keyClick(limit, Qt::Key_Up);
    QCOMPARE(first.sed_MaxKb->text(), QStringLiteral("310"));
    QVERIFY(first.close());
    // Positions 25 and 26 in the order of writing, counted from 0; writtenNamesAndTypes() lists
    // the full order. A value inserted before them shifts these positions.
    QCOMPARE(valueLinesInFile().mid(25, 2), QStringList({"CBX_SMOOTH=dword:1", "SED_MAXKB=text:310"}));

    TForm_DoreRod& second = newWindow();
    QVERIFY(showAndRestore(second));
    QVERIFY(second.cbx_Smooth->isChecked());
    QCOMPARE(second.sed_MaxKb->text(), QStringLiteral("310"));
}

// Off when nothing is stored (a file written before the box existed); kept as left otherwise,
// written after every value before it.
void TestSettingsPersistence::skipErrorsRoundTrip()
{
    TForm_DoreRod& first = newWindow();
    QVERIFY(showAndRestore(first));
    QVERIFY(!first.cbx_SkipErrors->isChecked());
    // Toggled by click() from its default, so the value saved differs from what a start without
    // the setting would show.
    first.cbx_SkipErrors->click();
    QVERIFY(first.close());
    // Checks the position as well: 28 counted from 0, two places after SED_MAXKB with the sizing
    // mode in between.
    QCOMPARE(valueLinesInFile().at(28), QStringLiteral("CBX_SKIPERRORS=dword:1"));

    TForm_DoreRod& second = newWindow();
    QVERIFY(showAndRestore(second));
    QVERIFY(second.cbx_SkipErrors->isChecked());
}

// The window is put at its stored place as it is shown, before the restore runs: it never
// appears centred first.
void TestSettingsPersistence::appearsAtItsStoredPlace()
{
    storeValues({{"FORM_LEFT", "120"}, {"FORM_TOP", "90"}});
    TForm_DoreRod& window = newWindow();
    // Called directly and not through showAndRestore(), because the place has to be checked
    // between showing and restoring.
    window.show();
    // Shows that the restore is still pending, so the place checked next was set by showing the
    // window alone.
    QVERIFY(window.isRestoreSettingsInstalled());
    QCOMPARE(window.pos(), QPoint(120, 90));
    QVERIFY(QTest::qWaitFor([&window] { return !window.isRestoreSettingsInstalled(); }));
    // The restore must not move the window away from the place it already has.
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(120, 90));
}

void TestSettingsPersistence::windowBoundsAndOtherValues()
{
    // Place and size are texts, while the centring flag is a number value. The left edge of -20 is
    // allowed: a window may start partly outside the screen.
    storeValues({{"FORM_WIDTH", "900"}, {"FORM_HEIGHT", "650"}, {"FORM_TOP", "30"}, {"FORM_LEFT", "-20"},
                 {"PAL_BGCOLOR", "8421440"}, {"LBL_NEWPATH", "/srv/拍賣/新圖"}, {"CBX_CENTER", 1},
                 {"CBX_BACKGROUND", "1"}, {"BAR_ROW", "0"}, {"BAR_COL", "5"}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));

    // Qt's offscreen screen on Windows nudges a frame that starts left of it back by its border.
#ifndef Q_OS_WIN
    QCOMPARE(window.frameGeometry(), QRect(-20, 30, 900, 650));
#else
    // There only the size is compared, since the place may have been shifted.
    QCOMPARE(window.frameGeometry().size(), QSize(900, 650));
#endif
    // The bottom controls followed each change of size.
    QCOMPARE(window.btn_Start->y(), window.simg_Jpg->height() - ThumbnailList::kFooterHeight + 4);
    QCOMPARE(window.lbl_NewPath->y(), window.simg_Jpg->height() - ThumbnailList::kFooterHeight + 12);
    // The stored colour has red in its lowest byte: 8421440 is hex 808040, which gives red 64,
    // green 128 and blue 128.
    QCOMPARE(window.pal_BGcolor->color(), QColor(64, 128, 128));
    QCOMPARE(window.lbl_NewPath->text(), QStringLiteral("/srv/拍賣/新圖"));
    QVERIFY(window.cbx_Center->isChecked());
    QCOMPARE(window.cbx_Background->currentIndex(), 1);
    QCOMPARE(window.simg_Jpg->colourScheme(), 1);
    QCOMPARE(window.bar_Row->value(), 0);
    QCOMPARE(window.bar_Col->value(), 5);
    // Zero is a valid setting for the rows and is passed on as it is.
    QCOMPARE(window.simg_Jpg->rowCount(), 0);
    QCOMPARE(window.simg_Jpg->columnCount(), 5);
}

void TestSettingsPersistence::folderAndCurrentEntry()
{
    const QString folder = makePhotoFolder({"a.jpg", "b.jpg", "c.jpg"});
    // The index is a text and counts from 0, so "2" names c.jpg, the last of the three.
    storeValues({{"DIR_SOURCE", folder}, {"IDX", "2"}});
    TForm_DoreRod& window = newWindow();
    // Attached before the window is shown, so that it would catch a signal sent during the
    // restore.
    QSignalSpy itemSelect(window.simg_Jpg, &ThumbnailList::itemSelect);
    QVERIFY(showAndRestore(window));

    QCOMPARE(window.dir_Source->folder(), folder);
    // The window's own folder text carries a separator at its end, while the tree's folder does
    // not.
    QCOMPARE(window.folderIn, folder + QDir::separator());
    QCOMPARE(window.simg_Jpg->count(), 3);
    QCOMPARE(window.idx, 2);
    QCOMPARE(window.simg_Jpg->currentIndex(), 2);
    // The restored entry becomes current without the signal that reports an entry being chosen.
    QCOMPARE(itemSelect.count(), 0);
    // The panel describes the restored entry, the one a batch would convert.
    QCOMPARE(window.lbl_Filename->text(), QStringLiteral("c.jpg"));
}

// After a restart the details and the preview are those of the restored entry, whose size
// appears once its header is read; a batch converts that same file.
void TestSettingsPersistence::restoredEntryIsDescribedAndConverted()
{
    // The three pictures differ in size, so the size shown later proves which file was read.
    fixture::writeJpeg(photos_->filePath("a.jpg").toStdString(), fixture::solid(40, 30, 200, 100, 50));
    fixture::writeJpeg(photos_->filePath("b.jpg").toStdString(), fixture::solid(300, 200, 20, 100, 50));
    fixture::writeJpeg(photos_->filePath("c.jpg").toStdString(), fixture::solid(90, 60, 20, 10, 50));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // At 100 percent the output keeps the picture's size, so the preview is expected to be 300 x
    // 200 as well.
    storeValues({{"DIR_SOURCE", QDir::toNativeSeparators(photos_->path())}, {"IDX", "1"},
                 {"SED_RATIO", "100"}, {"LBL_NEWPATH", QDir::toNativeSeparators(out.path())}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));

    QCOMPARE(window.simg_Jpg->currentIndex(), 1);
    QCOMPARE(window.lbl_Filename->text(), QStringLiteral("b.jpg"));
    // The name is there at once, but size and preview come later, so they are waited for. The
    // preview must have a value before the lines below look into it.
    QTRY_COMPARE(window.lbl_Pixel->text(), QStringLiteral("300 x 200"));
    QTRY_VERIFY(window.shownPreview().has_value());
    QCOMPARE(window.shownPreview()->width, 300);
    QCOMPARE(window.shownPreview()->height, 200);
    QVERIFY(window.lbl_Preview->text().startsWith(QStringLiteral("→ 300 x 200")));

    window.btn_Start->click();
    // The batch goes on after the click returns, so the output folder is read only once it has
    // ended.
    QTRY_VERIFY(!window.isBatchRunning());
    // Nothing is flagged, so the current entry is the one file converted. Its output name is the
    // input's with NEW_ in front.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("NEW_b.jpg")});
}

void TestSettingsPersistence::indexBeyondTheListLeavesNoCurrentEntry()
{
    storeValues({{"DIR_SOURCE", makePhotoFolder({"a.jpg", "b.jpg", "c.jpg"})}, {"IDX", "7"}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QCOMPARE(window.simg_Jpg->count(), 3);
    // The index is neither limited nor reset: 7 is kept in the window and the list although there
    // are just three entries, and nothing is selected or described.
    QCOMPARE(window.idx, 7);
    QCOMPARE(window.simg_Jpg->currentIndex(), 7);
    QCOMPARE(window.simg_Jpg->selectedCount(), 0);
    // No entry is current, so no file is described.
    QCOMPARE(window.lbl_Filename->text(), QString());
    QCOMPARE(window.lbl_Preview->text(), QString());
}

void TestSettingsPersistence::missingFolderIsSkipped()
{
    // A path inside the temporary folder that is never created, so it cannot exist on any machine.
    const QString gone = QDir::toNativeSeparators(photos_->filePath("removed since"));
    storeValues({{"CBX_DRIVER", "/no/such/volume"}, {"DIR_SOURCE", gone}, {"PAL_LEFT_Width", 210},
                 {"LBL_NEWPATH", "/out"}, {"SED_Q", "70"}, {"IDX", "1"}});
    TForm_DoreRod& window = newWindow();
    const QString folderBefore = window.dir_Source->folder();
    QVERIFY(showAndRestore(window));

    // With neither the stored drive nor the stored folder to be found, the tree ends where a first
    // start would put it, and the drive list agrees.
    QCOMPARE(window.dir_Source->folder(), folderAfterFirstStart(folderBefore));
    QCOMPARE(window.cbx_Driver->drive(), drives::named(QStringLiteral("C")));
    QCOMPARE(window.dir_Source->label(), window.dirLabel1);
    // The values from here on show that the rest of the restore still runs after the folder was
    // given up.
    QCOMPARE(window.pal_Left->width(), 210);
    QCOMPARE(window.lbl_NewPath->text(), QStringLiteral("/out"));
    QCOMPARE(window.sed_Q->text(), QStringLiteral("70"));
    // The index is kept although the folder it belonged to is gone.
    QCOMPARE(window.idx, 1);
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestSettingsPersistence::sizingOptionsEndState_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("endState");

    // Shared by two rows: with both by-side flags stored, the width wins and the result is the
    // same as with the width flag alone.
    const QString fitToWidth = "checked: fixed orgW; enabled: orgW orgH W; swatch hidden";
    // The height of 240 matters in these rows. With the default width of 320 it does not count as
    // a chosen size, so the fixed box stays unchecked, while 400 x 240 in the next row checks it.
    QTest::newRow("square, form sizes")
        << QVariantMap{{"CBX_SQUARE", 1}, {"SED_H", "240"}}
        << "checked: square orgW; enabled: orgW orgH W ratio; swatch shown";
    QTest::newRow("square, fixed size in effect")
        << QVariantMap{{"CBX_SQUARE", 1}, {"SED_W", "400"}, {"SED_H", "240"}}
        << "checked: square fixed orgW; enabled: orgW orgH W ratio; swatch shown";
    // In square mode the result is by width, even though the flag stored is the one for the
    // height.
    QTest::newRow("square, stored fixed flag and by-height")
        << QVariantMap{{"CBX_SQUARE", 1}, {"CBX_FIXED", 1}, {"CBX_ORGH", 1}, {"SED_H", "240"}}
        << "checked: square fixed orgW; enabled: orgW orgH W ratio; swatch shown";
    // A percentage other than 50 counts as chosen, so it wins over the stored fixed flag in square
    // mode as well.
    QTest::newRow("square, percentage")
        << QVariantMap{{"CBX_SQUARE", 1}, {"CBX_FIXED", 1}, {"SED_RATIO", "80"}}
        << "checked: square ratio orgW; enabled: orgW orgH W ratio; swatch shown";
    QTest::newRow("fixed, fit to width")
        << QVariantMap{{"CBX_FIXED", 1}, {"CBX_ORGW", 1}, {"SED_RATIO", "50"}} << fitToWidth;
    QTest::newRow("fixed, both by-side flags")
        << QVariantMap{{"CBX_FIXED", 1}, {"CBX_ORGW", 1}, {"CBX_ORGH", 1}} << fitToWidth;
    QTest::newRow("fixed, fit to height")
        << QVariantMap{{"CBX_FIXED", 1}, {"CBX_ORGH", 1}, {"SED_H", "240"}}
        << "checked: fixed orgH; enabled: orgW orgH H; swatch hidden";
    // A height that differs from 240 is enough to bring back the fixed size. A by-side flag stored
    // as 0 counts as not set.
    QTest::newRow("fixed size by a changed height only")
        << QVariantMap{{"SED_H", "300"}, {"CBX_ORGW", 0}}
        << "checked: fixed; enabled: orgW orgH W H; swatch hidden";
    QTest::newRow("fixed size by a changed width only")
        << QVariantMap{{"SED_W", "640"}, {"SED_H", "240"}}
        << "checked: fixed; enabled: orgW orgH W H; swatch hidden";
    // 320 x 240 with 50 percent holds no sign of a fixed size, so the percentage field is the one
    // enabled. No box is checked, and the stored width flag has no effect.
    QTest::newRow("percentage at 50")
        << QVariantMap{{"SED_W", "320"}, {"SED_H", "240"}, {"CBX_ORGW", 1}}
        << "checked: ; enabled: ratio; swatch hidden";
    QTest::newRow("percentage other than 50 wins over a stored fixed flag")
        << QVariantMap{{"CBX_FIXED", 1}, {"CBX_ORGH", 1}, {"SED_RATIO", "75"}}
        << "checked: ratio; enabled: ratio; swatch hidden";
}

void TestSettingsPersistence::sizingOptionsEndState()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, endState);

    storeValues(stored);
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QCOMPARE(describeOptions(window), endState);
    // Each label must follow its field, since describeOptions() looks at the fields alone.
    QCOMPARE(window.lbl_sed_W->isEnabled(), window.sed_W->isEnabled());
    QCOMPARE(window.lbl_sed_H->isEnabled(), window.sed_H->isEnabled());
    // Whatever mode results, the numbers must stay as stored, or at their defaults where nothing
    // was stored; switching boxes during the restore must not change them.
    QCOMPARE(window.sed_W->text(), stored.value("SED_W", "320").toString());
    QCOMPARE(window.sed_H->text(), stored.value("SED_H", "200").toString());
    QCOMPARE(window.sed_Ratio->text(), stored.value("SED_RATIO", "50").toString());
}

void TestSettingsPersistence::sizingModeComesBackAsLeft_data()
{
    // Words are separated by one blank and played from left to right. "W800" sets the width field
    // to 800, and "R35" sets the percentage to 35.
    QTest::addColumn<QString>("clicks");
    // What the user clicks and types, in order: a box by its name, a spin edit by its letter.
    QTest::newRow("square, fixed size 800 x 800") << "square fixed W800 H800";
    QTest::newRow("square, fixed size wider than high") << "square fixed W800 H600";
    QTest::newRow("square, fit to height") << "square fixed W700 H500 orgH";
    // 50 is also the default percentage, so the number alone could not tell this mode from an
    // untouched form.
    QTest::newRow("square, percentage at 50") << "square ratio";
    QTest::newRow("square, percentage at 80") << "square ratio R80";
    QTest::newRow("fit to width") << "fixed W640 orgW";
    QTest::newRow("fit to height") << "fixed H480 orgH";
    // Goes to the percentage and back, leaving the sizes untouched, so only the stored mode can
    // tell that the fixed size was chosen.
    QTest::newRow("fixed size at the form's sizes") << "ratio fixed";
    QTest::newRow("percentage at 50") << "ratio";
    QTest::newRow("percentage at 35") << "ratio R35";
}

// Whatever the user left, the next start has the same mode, the same fields to type in and so
// the same outputs.
void TestSettingsPersistence::sizingModeComesBackAsLeft()
{
    QFETCH(QString, clicks);
    TForm_DoreRod& first = newWindow();
    QVERIFY(showAndRestore(first));
    const std::pair<const char*, QCheckBox*> boxes[] = {{"square", first.cbx_Square}, {"fixed", first.cbx_Fixed},
                                                        {"ratio", first.cbx_Ratio},   {"orgW", first.cbx_OrgW},
                                                        {"orgH", first.cbx_OrgH}};
    // Upper-case letters, so they cannot match the box names, which start in lower case: "orgW"
    // begins with o and not W.
    const std::pair<QChar, SpinEdit*> edits[] = {{'W', first.sed_W}, {'H', first.sed_H}, {'R', first.sed_Ratio}};
    // The order counts, because clicking a box changes other boxes and fields. The clicks go
    // through the window's own handlers, as a user's would.
    for (const QString& click : clicks.split(' ')) {
        for (const auto& [name, box] : boxes) {
            if (click == QLatin1String(name))
                box->click();
        }
        for (const auto& [letter, edit] : edits) {
            if (click.front() == letter)
                edit->setValue(click.mid(1).toInt());
        }
    }
    // State and options are recorded before closing, which saves the settings and releases parts
    // of the window.
    const QString left = describeOptions(first);
    const velmora::ConversionOptions leftOptions = first.conversionOptions();
    QVERIFY(first.close());

    TForm_DoreRod& second = newWindow();
    QVERIFY(showAndRestore(second));
    QCOMPARE(describeOptions(second), left);
    // The percentage box must be checked exactly when that mode was left, also at 50, where a file
    // without a stored mode leaves the box unchecked.
    QCOMPARE(second.cbx_Ratio->isChecked(), leftOptions.mode == velmora::SizingMode::Percentage);
    const velmora::ConversionOptions options = second.conversionOptions();
    // The modes are compared as numbers so that a mismatch is printed readably. The text above
    // covers the controls, these lines what a conversion would use.
    QCOMPARE(int(options.mode), int(leftOptions.mode));
    QCOMPARE(options.width, leftOptions.width);
    QCOMPARE(options.height, leftOptions.height);
    QCOMPARE(options.percent, leftOptions.percent);
    QCOMPARE(options.square, leftOptions.square);
}

// A value that names no mode is passed over: the boxes decide, as for a file written before it.
void TestSettingsPersistence::unknownStoredModeRestoresAsBefore()
{
    // Apart from the mode, these are the values of the row "square, fixed size in effect", and the
    // same end state is expected.
    storeValues({{"CBX_SQUARE", 1}, {"SED_W", "400"}, {"SED_H", "240"}, {"SIZING_MODE", "9"}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QCOMPARE(describeOptions(window), QStringLiteral("checked: square fixed orgW; enabled: orgW orgH W ratio; swatch shown"));
}

void TestSettingsPersistence::writtenNamesAndTypes()
{
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    // Saved with blue in the highest byte: 238 * 65536 + 207 * 256 + 0 = 15650560, the number
    // expected below.
    window.pal_BGcolor->setColor(QColor(0, 207, 238));
    // No scheme selected is a state of its own and is saved as -1.
    window.cbx_Background->setCurrentIndex(-1);
    window.lbl_NewPath->setText(QStringLiteral("/home/賣家/新圖"));
    window.pal_Left->setFixedWidth(187);
    window.bar_Row->setValue(0);
    window.bar_Col->setValue(6);
    // Typed but not yet confirmed: a number beyond the limits, and no number at all.
    window.sed_W->lineEdit()->setText(QStringLiteral("9999"));
    // An empty field is expected to be saved as 50, the lower limit, whereas the 9999 typed above
    // is saved as typed although it lies beyond 5000.
    window.sed_H->lineEdit()->setText(QString());
    window.sed_Ratio->setValue(35);
    window.cbx_Rotate->setCurrentIndex(6);
    window.sed_Q->setValue(77);
    // After the spin edits, whose change handlers switch the mode boxes.
    window.cbx_Center->setChecked(true);
    window.cbx_Square->setChecked(false);
    window.cbx_Fixed->setChecked(true);
    window.cbx_OrgW->setChecked(false);
    window.cbx_OrgH->setChecked(true);
    window.cbx_AutoOrient->setChecked(true);
    window.cbx_Smooth->setChecked(true);
    window.sed_MaxKb->setValue(350);
    // Set to a negative number to show that the index is written without any limit.
    window.idx = -3;
    // Taken before closing. The saved place and size are those of the outer frame, so the numbers
    // below come from it and not from the client area.
    const QRect outer = window.frameGeometry();

    QVERIFY(window.close());
    // Texts and numbers are told apart by the kind in each line. The mode 3 belongs to the fixed
    // size by height set up above, and the values never touched appear with their defaults.
    QStringList expected{
        "PAL_BGCOLOR=text:15650560",
        "CBX_BACKGROUND=text:-1",
        "CBX_DRIVER=text:" + window.cbx_Driver->drive(),
        "DIR_SOURCE=text:" + window.dir_Source->folder(),
        "LBL_NEWPATH=text:/home/賣家/新圖",
        "PAL_LEFT_Width=dword:187",
        "BAR_ROW=text:0",
        "BAR_COL=text:6",
        "CBX_CENTER=dword:1",
        "CBX_SQUARE=dword:0",
        "CBX_FIXED=dword:1",
        "SED_W=text:9999",
        "SED_H=text:50",
        "CBX_ORGW=dword:0",
        "CBX_ORGH=dword:1",
        "SED_RATIO=text:35",
        "CBX_ROTATE=text:6",
        "SED_Q=text:77",
        "FORM_WIDTH=text:" + QString::number(outer.width()),
        "FORM_HEIGHT=text:" + QString::number(outer.height()),
        "FORM_TOP=text:" + QString::number(outer.top()),
        "FORM_LEFT=text:" + QString::number(outer.left()),
        "IDX=text:-3",
        "FORM_MAX=text:wsNormal",
        "CBX_AUTOORIENT=dword:1",
        "CBX_SMOOTH=dword:1",
        "SED_MAXKB=text:350",
        "SIZING_MODE=text:3",
        "CBX_SKIPERRORS=dword:0",
        "EDT_NAME=text:NEW_{name}{ext}",
        "SED_NAMESTART=text:1",
        "CBX_EXISTING=text:0",
        "CBX_OUTLINE=dword:1",
    };
    // One line per value, in the order of writing.
    QCOMPARE(valueLinesInFile(), expected);
}

void TestSettingsPersistence::closingWithoutAKeyStillCloses()
{
    // A file where the key's folder should be: the key cannot be opened or created.
    QFile blocker(QDir(settingsFolder_->path()).filePath("Zelq"));
    // Opening for writing creates the file, which is all that is needed: a folder of the same name
    // can then no longer be made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TForm_DoreRod& window = newWindow();
    // Already true once the window is built, so the failure lies in opening the key and not in a
    // later read.
    QVERIFY(!window.myReg->isOpen());
    QVERIFY(showAndRestore(window));
    QCOMPARE(window.sed_H->text(), QStringLiteral("200"));   // every value read as missing
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    // Closing releases the store and the label even when nothing could be saved.
    QVERIFY(!window.myReg);
    QVERIFY(!window.dirLabel1);
    // The values could not be saved, and the user is told so.
    QCOMPARE(dialogs_->calls.size(), 1);
    QCOMPARE(dialogs_->calls[0].caption, QStringLiteral("錯誤"));
}

void TestSettingsPersistence::closingMaximisedComesBackMaximised()
{
    TForm_DoreRod& first = newWindow();
    QVERIFY(showAndRestore(first));
    first.showMaximized();
    // The change of state may arrive through the event loop, so it is waited for before the bounds
    // are taken.
    QTRY_VERIFY(first.isMaximized());
    const QRect maximisedBounds = first.frameGeometry();
    QVERIFY(first.close());
    QVERIFY(valueLinesInFile().contains("FORM_MAX=text:wsMaximized"));
    // The saved width is the one the window has while maximised, not its earlier normal width.
    QVERIFY(valueLinesInFile().contains("FORM_WIDTH=text:" + QString::number(maximisedBounds.width())));

    TForm_DoreRod& second = newWindow();
    QVERIFY(showAndRestore(second));
    // Must hold as soon as the restore has ended, with no further wait.
    QVERIFY(second.isMaximized());
    // Qt's offscreen screen on Windows does not resize a window it maximises before it is shown.
#ifndef Q_OS_WIN
    QCOMPARE(second.frameGeometry(), maximisedBounds);
#endif
}

void TestSettingsPersistence::saveAndRestartRoundTrip()
{
    const QString folder = makePhotoFolder({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    TForm_DoreRod& first = newWindow();
    QVERIFY(showAndRestore(first));
    first.cbx_Background->setCurrentIndex(2);
    first.pal_BGcolor->setColor(QColor(64, 128, 128));
    first.dir_Source->setFolder(folder);
    // Quotes and a backslash are escaped in the file, so this text comes back right only if
    // writing and reading treat them alike.
    first.lbl_NewPath->setText(QStringLiteral("/srv/out \"quoted\" \\ back"));
    first.pal_Left->setFixedWidth(230);
    first.bar_Row->setValue(0);
    first.bar_Col->setValue(4);
    first.resize(880, 610);
    // resize() sets the client area while move() places the frame. The bounds are therefore read
    // back as a frame further down and not worked out from these numbers.
    first.move(50, 40);
    first.cbx_Center->setChecked(true);
    first.cbx_Fixed->setChecked(true);
    first.cbx_OrgH->setChecked(true);
    // Set after the mode boxes. The end state expected below is still the fixed size by height, so
    // changing the numbers must not switch the side.
    first.sed_W->setValue(500);
    first.sed_H->setValue(400);
    first.cbx_Rotate->setCurrentIndex(3);
    first.sed_Q->setValue(75);
    first.simg_Jpg->setCurrentIndex(2);
    // Set along with the list's current entry, so that the window's own index and the list agree
    // when saving.
    first.idx = 2;
    const QRect bounds = first.frameGeometry();
    QVERIFY(first.close());
    // Kept as raw bytes for the comparison at the end, which also covers order and format.
    const QByteArray savedByFirst = storeFileContents();

    TForm_DoreRod& second = newWindow();
    QVERIFY(showAndRestore(second));
    QCOMPARE(second.cbx_Background->currentIndex(), 2);
    QCOMPARE(second.simg_Jpg->colourScheme(), 2);
    QCOMPARE(second.pal_BGcolor->color(), QColor(64, 128, 128));
    QCOMPARE(second.dir_Source->folder(), folder);
    QCOMPARE(second.simg_Jpg->count(), 4);
    QCOMPARE(second.lbl_NewPath->text(), QStringLiteral("/srv/out \"quoted\" \\ back"));
    QCOMPARE(second.pal_Left->width(), 230);
    // Rows are stored as 0 and columns as 4, and both must reach the list as well as the sliders.
    QCOMPARE(second.simg_Jpg->columnCount(), 4);
    QCOMPARE(second.simg_Jpg->rowCount(), 0);
    QCOMPARE(second.frameGeometry(), bounds);
    QVERIFY(second.cbx_Center->isChecked());
    QCOMPARE(describeOptions(second), QStringLiteral("checked: fixed orgH; enabled: orgW orgH H; swatch hidden"));
    QCOMPARE(second.sed_W->text(), QStringLiteral("500"));
    QCOMPARE(second.sed_H->text(), QStringLiteral("400"));
    QCOMPARE(second.cbx_Rotate->currentIndex(), 3);
    QCOMPARE(second.sed_Q->text(), QStringLiteral("75"));
    QCOMPARE(second.idx, 2);
    QCOMPARE(second.simg_Jpg->currentIndex(), 2);

    // What came back is saved again unchanged.
    QVERIFY(second.close());
    // Any value that drifts by being restored, such as a frame border added twice, would show up
    // here as a difference.
    QCOMPARE(storeFileContents(), savedByFirst);
}

void TestSettingsPersistence::frameKnownLateGivesTheStoredFrame_data()
{
    QTest::addColumn<QString>("stateWord");
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << "wsNormal" << int(Qt::WindowNoState);
    QTest::newRow("maximised") << "wsMaximized" << int(Qt::WindowMaximized);
    QTest::newRow("minimised") << "wsMinimized" << int(Qt::WindowMinimized);
}

void TestSettingsPersistence::frameKnownLateGivesTheStoredFrame()
{
    QFETCH(QString, stateWord);
    QFETCH(int, state);
    storeValues({{"FORM_WIDTH", "900"}, {"FORM_HEIGHT", "650"}, {"FORM_TOP", "30"}, {"FORM_LEFT", "40"},
                 {"FORM_MAX", stateWord}});
    TForm_DoreRod& window = newWindow();
    LateFrame lateFrame(window);
    // The restore ends while the frame is still unknown, so the window has to wait before it can
    // turn the stored outer size into a client size.
    QVERIFY(showAndRestore(window));
    QVERIFY(window.windowPlace().isWaitingForFrame());

    lateFrame.frame();
    QVERIFY(!window.windowPlace().isWaitingForFrame());
    QCOMPARE(int(window.windowState()), state);
    // A normal window must have exactly the stored frame. For the other states the size kept for
    // later is compared, as a client area: 900 x 650 less 2 pixels on each side is 896 x 646.
    if (state == Qt::WindowNoState)
        QCOMPARE(window.frameGeometry(), QRect(40, 30, 900, 650));
    else
        QCOMPARE(window.normalGeometry().size(), QSize(900, 650).shrunkBy(QMargins(2, 2, 2, 2)));
}

void TestSettingsPersistence::closeStartCyclesChangeNothing_data()
{
    QTest::addColumn<QString>("stateWord");
    // The empty word stands for nothing stored at all, not for an empty state value.
    QTest::newRow("first start") << "";
    QTest::newRow("normal") << "wsNormal";
    QTest::newRow("maximised") << "wsMaximized";
    QTest::newRow("minimised") << "wsMinimized";
}

// Four runs, each with a frame that the window manager reports only after restoring: the place
// saved at closing is the place restored at the next start.
void TestSettingsPersistence::closeStartCyclesChangeNothing()
{
    QFETCH(QString, stateWord);
    if (!stateWord.isEmpty())
        storeValues({{"FORM_WIDTH", "900"}, {"FORM_HEIGHT", "650"}, {"FORM_TOP", "30"}, {"FORM_LEFT", "40"},
                     {"FORM_MAX", stateWord}});
    QStringList firstSaved;
    // An error of one border width for each start would add up over the runs, so several are made
    // and each is compared with the first.
    for (int run = 0; run < 4; ++run) {
        TForm_DoreRod& window = newWindow();
        LateFrame lateFrame(window);
        QVERIFY(showAndRestore(window));
        // Reported before closing, so the saved numbers are based on the real frame.
        lateFrame.frame();
        QVERIFY(window.close());
        const QStringList saved = windowPlaceLinesInFile();
        // The first run has nothing to compare with and so sets the reference. The check below it
        // then holds trivially for that run.
        if (run == 0)
            firstSaved = saved;
        QCOMPARE(saved, firstSaved);
    }
    // Apart from being stable, the saved place must be the right one: the defaults after a first
    // start, the stored numbers otherwise. The maximised case is left out, since there the saved
    // bounds are those of the maximised window.
    if (stateWord.isEmpty()) {
        QCOMPARE(firstSaved, (QStringList{"FORM_HEIGHT=text:700", "FORM_LEFT=text:0", "FORM_MAX=text:wsNormal",
                                          "FORM_TOP=text:0", "FORM_WIDTH=text:1000"}));
    } else if (stateWord != "wsMaximized") {
        QCOMPARE(firstSaved, (QStringList{"FORM_HEIGHT=text:650", "FORM_LEFT=text:40", "FORM_MAX=text:" + stateWord,
                                          "FORM_TOP=text:30", "FORM_WIDTH=text:900"}));
    }
}

void TestSettingsPersistence::withoutAFrameTheClientAreaTakesTheStoredBounds()
{
    storeValues({{"FORM_WIDTH", "900"}, {"FORM_HEIGHT", "650"}, {"FORM_TOP", "30"}, {"FORM_LEFT", "40"}});
    TForm_DoreRod& window = newWindow();
    // Always answers that no frame is known, as under a window manager that adds none.
    window.windowPlace().setFrameMarginsForTesting([] { return std::optional<QMargins>(); });
    QVERIFY(showAndRestore(window));
    // Waiting ends by itself after a set time. Three times that period is allowed, so that a slow
    // machine does not fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(!window.windowPlace().isWaitingForFrame(), 3 * WindowPlace::kFrameWaitMilliseconds);
    // With no frame to subtract, the client area has the full 900 x 650 and not 896 x 646.
    QCOMPARE(window.size(), QSize(900, 650));
}

void TestSettingsPersistence::aFrameSmallerThanTheWindowIsNoFrame()
{
    storeValues({{"FORM_WIDTH", "900"}, {"FORM_HEIGHT", "650"}, {"FORM_TOP", "30"}, {"FORM_LEFT", "40"}});
    TForm_DoreRod& window = newWindow();
    LateFrame lateFrame(window);
    QVERIFY(showAndRestore(window));
    // Margins that make the frame smaller than its own client area are not taken as an answer: the
    // window goes on waiting and keeps its size.
    lateFrame.passingOneByOneFrame();
    QVERIFY(window.windowPlace().isWaitingForFrame());
    QCOMPARE(window.size(), QSize(900, 650));

    // The real frame arrives afterwards and is still accepted, so the passing one did no lasting
    // harm.
    lateFrame.frame();
    QVERIFY(!window.windowPlace().isWaitingForFrame());
    QCOMPARE(window.frameGeometry(), QRect(40, 30, 900, 650));
}

void TestSettingsPersistence::closingBeforeTheFrameIsKnownKeepsTheStoredPlace()
{
    storeValues({{"FORM_WIDTH", "900"}, {"FORM_HEIGHT", "650"}, {"FORM_TOP", "30"}, {"FORM_LEFT", "40"},
                 {"FORM_MAX", "wsMaximized"}});
    TForm_DoreRod& window = newWindow();
    LateFrame lateFrame(window);
    QVERIFY(showAndRestore(window));
    // Closed without any frame having been reported. The bounds then in effect are provisional, so
    // the stored numbers have to be written back, also for a maximised window.
    QVERIFY(window.close());
    QCOMPARE(windowPlaceLinesInFile(), (QStringList{"FORM_HEIGHT=text:650", "FORM_LEFT=text:40",
                                                    "FORM_MAX=text:wsMaximized", "FORM_TOP=text:30",
                                                    "FORM_WIDTH=text:900"}));
}

void TestSettingsPersistence::sizesOfZeroOrLessTakeTheFirstStartSize_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QRect>("frame");
    // Each side is judged by itself: the height of 0 becomes 700 while the usable width of 900 is
    // kept.
    QTest::newRow("height 0") << QVariantMap{{"FORM_HEIGHT", "0"}, {"FORM_WIDTH", "900"}} << QRect(0, 0, 900, 700);
    QTest::newRow("width -100") << QVariantMap{{"FORM_WIDTH", "-100"}, {"FORM_TOP", "20"}} << QRect(0, 20, 1000, 700);
    QTest::newRow("both") << QVariantMap{{"FORM_WIDTH", "0"}, {"FORM_HEIGHT", "-2147483648"}} << QRect(0, 0, 1000, 700);
    // The invalid rectangle marks a row without an exact expected frame. A width of 1 is positive
    // and so is not replaced, but the platform may widen the window, so just the height is
    // compared.
    QTest::newRow("width 1 is kept") << QVariantMap{{"FORM_WIDTH", "1"}, {"FORM_HEIGHT", "500"}} << QRect();
}

void TestSettingsPersistence::sizesOfZeroOrLessTakeTheFirstStartSize()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QRect, frame);
#ifdef Q_OS_WIN
    // Picks out the row of width 1 by its invalid rectangle.
    if (!frame.isValid())
        QSKIP("Qt's offscreen screen on Windows never shows a window one pixel wide");
#endif
    storeValues(stored);
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    QVERIFY(window.isVisible());
    if (frame.isValid())
        QCOMPARE(window.frameGeometry(), frame);
    else
        QCOMPARE(window.frameGeometry().height(), 500);
    // Whatever the stored size was, the window must still be shown and close normally.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
}

void TestSettingsPersistence::leftColumnBoundedByTheClientWidth_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("width");
    // The client area of a 900 pixels wide frame, offscreen (a frame of 2 pixels each side).
    QTest::newRow("largest number") << 0x7fffffff << 896;
    // The bound is the client width of this window, 900 - 2 * 2 = 896. One pixel more is cut back,
    // and the next row shows that the bound itself is allowed.
    QTest::newRow("one past the client width") << 897 << 896;
    QTest::newRow("the client width") << 896 << 896;
    // A negative width becomes 0, not the default of 160, because the value is of the right kind
    // and can be read.
    QTest::newRow("negative") << -1 << 0;
}

void TestSettingsPersistence::leftColumnBoundedByTheClientWidth()
{
    QFETCH(int, stored);
    QFETCH(int, width);
    storeValues({{"PAL_LEFT_Width", stored}, {"FORM_WIDTH", "900"}});
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    // Checked first, because the expected column widths of the table hold for this client width
    // alone.
    QCOMPARE(window.width(), 896);
    QCOMPARE(window.pal_Left->width(), width);
}

void TestSettingsPersistence::handEditedFileIsReadLineByLine()
{
    // Each line departs from the usual form in its own way: a single backslash, blanks around the
    // equals sign, DWORD in capitals, a leading tab, a byte that is not UTF-8, a foreign key, the
    // own key opened a second time, and a last line that breaks off. One odd line must not keep
    // the others from being read.
    writeStoreFile("Windows Registry Editor Version 5.00\r\n"
                   "\r\n"
                   "[HKEY_CURRENT_USER\\Zelq\\Quenrik]\r\n"
                   "\"LBL_NEWPATH\"=\"C:\\photos\"\r\n"
                   "\"SED_Q\" = \"70\"\r\n"
                   "\"PAL_LEFT_Width\"=DWORD:000000c8\r\n"
                   "\t\"CBX_CENTER\"=dword:00000001\r\n"
                   "\"CBX_DRIVER\"=\"caf\xE9\"\r\n"
                   "[HKEY_CURRENT_USER\\Other]\r\n"
                   "\"SED_W\"=\"999\"\r\n"
                   "[HKEY_CURRENT_USER\\Zelq\\Quenrik]\r\n"
                   "\"BAR_COL\"=\"4\"\r\n"
                   "\"IDX\"=\"");
    {
        TForm_DoreRod& window = newWindow();
        QVERIFY(showAndRestore(window));
        QCOMPARE(window.lbl_NewPath->text(), QStringLiteral("C:\\photos"));
        QCOMPARE(window.sed_Q->text(), QStringLiteral("70"));
        // Hex c8 is 12 * 16 + 8 = 200.
        QCOMPARE(window.pal_Left->width(), 200);
        QVERIFY(window.cbx_Center->isChecked());
        // Comes from the second block of the same key, so both blocks are read.
        QCOMPARE(window.bar_Col->value(), 4);
        // The 999 stands under another key and must not be taken, so the default remains.
        QCOMPARE(window.sed_W->text(), QStringLiteral("320"));
        QVERIFY(window.close());
    }
    // Closing kept what could be read.
    const QStringList saved = valueLinesInFile();
    // valueLinesInFile() undoes the escaping, so one backslash is expected here, however the file
    // now spells it.
    QVERIFY(saved.contains("LBL_NEWPATH=text:C:\\photos"));
    QVERIFY(saved.contains("SED_Q=text:70"));
    // Written back as a proper number value although it was read from a line in capitals.
    QVERIFY(saved.contains("PAL_LEFT_Width=dword:200"));
    QVERIFY(saved.contains("CBX_CENTER=dword:1"));
    QVERIFY(saved.contains("BAR_COL=text:4"));
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestSettingsPersistence::failedSaveAtClosingIsReportedAndTheWindowCloses()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no per-process file size limit to stand in for a full disk");
#else
    // Gives the store a valid earlier content, so that the failed save has something it could
    // damage.
    storeValues({{"SED_Q", "70"}});
    const QByteArray before = storeFileContents();
    TForm_DoreRod& window = newWindow();
    QVERIFY(showAndRestore(window));
    // Makes the values to be saved differ from the stored ones, so an unchanged file cannot be the
    // result of a save that worked.
    window.sed_Q->setValue(55);
    {
        // As a full disk would: the new file cannot be written out.
        const FileSizeCap cap(100);
        // If the limit could not be set, the save would succeed and the test would prove nothing.
        QVERIFY(cap.applied());
        QVERIFY(window.close());
    }
    QVERIFY(!window.isVisible());
    QVERIFY(!window.myReg);
    // The earlier file must survive the failed save byte for byte. It is read after the limit has
    // ended with the block above.
    QCOMPARE(storeFileContents(), before);
    QCOMPARE(dialogs_->calls.size(), 1);
    const ScriptedDialogs::Call& call = dialogs_->calls[0];
    // A plain message and not a question: the window closes whatever the user does.
    QCOMPARE(call.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(call.caption, QStringLiteral("錯誤"));
    QCOMPARE(call.owner, &window);
    // The message has to name the file concerned, in the platform's own spelling. On failure the
    // whole text is printed.
    QVERIFY2(call.text.contains(QDir::toNativeSeparators(SettingsStore::storeFilePath())), qPrintable(call.text));
    // The system's own wording for exceeding the file size limit, so the message passes on the
    // real cause and not just the fact.
    QVERIFY2(call.text.contains(QStringLiteral("File too large")), qPrintable(call.text));
#endif
}

// Supplies main() for this test class as a program of its own; the moc output follows because the
// class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestSettingsPersistence)
#include "test_settings_persistence.moc"
