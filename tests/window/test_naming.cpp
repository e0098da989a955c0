// Output names, outputs already there, the square's outline, saved sets of options and drops, as
// the seller meets them in the window: typed into dlg_Naming, pressed with the mouse, kept over
// a restart, and read by velmora-convert --preset.

#include "app/main_window.h"

#include "jpeg_fixture.h"
#include "process_runner.h"
#include "store_file.h"
#include "system/application.h"
#include "system/settings_store.h"
#include "thumbnails/thumbnail_list.h"
#include "widgets/directory_tree.h"
#include "widgets/panel.h"
#include "widgets/spin_edit.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace {

// Closing message of a batch that ran. It is compared as the whole text, so a row expecting a
// further line, such as the count of skipped files, appends it to this.
const QString kDone = QStringLiteral("轉換結束");

// The window's folder labels hold native separators, so paths go through here before they are set
// there or compared with their text.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so every
// row starts with empty settings, empty folders and a new window. The helpers share that state
// through the members, and a test begins by writing its sources or its settings file.
class TestNaming : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void patternsNameTheOutputs_data();
    void patternsNameTheOutputs();
    void existingOutputs_data();
    void existingOutputs();
    void outlineSwitch();
    void newValuesComeBackAfterARestart_data();
    void newValuesComeBackAfterARestart();
    void savedSetRoundTrip();
    void damagedSetIsSkippedAlone();
    void deletingASet();
    void drops_data();
    void drops();

private:
    // Valid only while window_ holds a window. A test that resets it to write the settings file
    // has to call openWindow() before using this again.
    TForm_DoreRod& window() { return *window_; }
    QString sourceFolder() const { return work_->filePath(QStringLiteral("src")); }
    QString outputFolder() const { return work_->filePath(QStringLiteral("out")); }
    void openWindow();
    void restart();
    void writeSources(const QStringList& names, int width, int height);
    void listAndSelectAll();
    void typePattern(const QString& pattern);
    // Sorted by name, so expected lists must be written in that order and not in the order of
    // conversion.
    QStringList outputs() const { return QDir(outputFolder()).entryList(QDir::Files, QDir::Name); }
    // Returns its result instead of checking it here, because a QVERIFY leaves only the function
    // it stands in. The caller's own QVERIFY is what ends the test.
    [[nodiscard]] bool pressStart();
    QStringList messages() const;

    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TForm_DoreRod> window_;
    // Set by makeScriptedWindow() each time a window is opened and not deleted here. After
    // restart() it is the new window's, so answers must be queued after the restart that precedes
    // their use.
    ScriptedDialogs* dialogs_ = nullptr;
};

// The settings folder has to exist before the window, which reads its stored values while it
// opens. The output folder goes into the label only afterwards, so that what was restored does not
// replace it.
void TestNaming::init()
{
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsFolder_->isValid() && work_->isValid());
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("src")));
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("out")));
    openWindow();
    window().lbl_NewPath->setText(native(outputFolder()));
}

// The window goes first, while the folders it works on still exist.
void TestNaming::cleanup()
{
    window_.reset();
    work_.reset();
    settingsFolder_.reset();
}

// Tests compare the complete list of messages, so the record of dialogs is cleared once the window
// is up, and nothing from the opening counts.
void TestNaming::openWindow()
{
    window_ = makeScriptedWindow(dialogs_);
    QVERIFY(showAndRestore(*window_));
    dialogs_->clear();
}

// Closed as the user closes it, so the settings are saved, then started again on them.
void TestNaming::restart()
{
    window().close();
    window_.reset();
    openWindow();
}

// The files all hold the same picture in the same size, so a difference between outputs comes from
// their names. Call this before the folder is listed.
void TestNaming::writeSources(const QStringList& names, int width, int height)
{
    for (const QString& name : names)
        fixture::writeJpeg(QDir(sourceFolder()).filePath(name).toStdString(), fixture::quadrants(width, height));
}

// Waits for the list, which may fill after setFolder() has returned. At least one source must have
// been written, or the wait runs out.
void TestNaming::listAndSelectAll()
{
    window().dir_Source->setFolder(native(sourceFolder()));
    QTRY_VERIFY(window().simg_Jpg->count() > 0);
    window().simg_Jpg->selectAll();
}

// Into the dialog's field, as typed.
void TestNaming::typePattern(const QString& pattern)
{
    // Select all and Delete empty the field before typing. That matters for the row with an empty
    // pattern, where keyClicks() types nothing and the old text would otherwise stay.
    QTest::mouseClick(window().btn_Naming, Qt::LeftButton);
    QVERIFY(window().dlg_Naming->isVisible());
    window().edt_Name->selectAll();
    QTest::keyClick(window().edt_Name, Qt::Key_Delete);
    QTest::keyClicks(window().edt_Name, pattern);
    // Shows that the field took every character as typed, braces and slash included, so a refusal
    // later comes from the pattern and not from a dropped key.
    QCOMPARE(window().edt_Name->text(), pattern);
}

// Runs the event loop for up to 30 seconds until no batch is running. A refused start is not
// running either and returns true as well, so true does not mean that files were written; callers
// look at outputs() and messages() for that.
bool TestNaming::pressStart()
{
    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    return QTest::qWaitFor([this] { return !window().isBatchRunning(); }, 30000);
}

// Questions are recorded under another kind and are left out here.
QStringList TestNaming::messages() const
{
    QStringList texts;
    for (const ScriptedDialogs::Call& call : dialogs_->callsOf(ScriptedDialogs::Kind::Message))
        texts << call.text;
    return texts;
}

// An empty list of outputs marks a refused pattern, and patternsNameTheOutputs() picks the
// expected caption by it. A refusal concerns the whole batch: none of the three files is written,
// even when only one name is at fault.
void TestNaming::patternsNameTheOutputs_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("expected");   // the outputs, or nothing when refused
    QTest::addColumn<QString>("message");

    QTest::newRow("default") << "NEW_{name}{ext}" << 1
                             << QStringList{"NEW_bag-large.jpg", "NEW_hat.jpg", "NEW_shoe-large.jpg"} << kDone;
    // {n:3} pads the counter with zeros to three digits, so 1 becomes 001.
    QTest::newRow("counter padded") << "item_{n:3}{ext}" << 1
                                    << QStringList{"item_001.jpg", "item_002.jpg", "item_003.jpg"} << kDone;
    // Numbers follow the list, which is in name order: bag-large gets 99, hat 100, shoe-large 101.
    // The expected list is sorted as text, where "100" and "101" come before "99".
    QTest::newRow("start number") << "{n}-{name}{ext}" << 99
                                  << QStringList{"100-hat.jpg", "101-shoe-large.jpg", "99-bag-large.jpg"} << kDone;
    // 160 x 120 fitted inside 320 x 200, the first start's sizes.
    QTest::newRow("size") << "{name}_{w}x{h}{ext}" << 1
                          << QStringList{"bag-large_267x200.jpg", "hat_267x200.jpg", "shoe-large_267x200.jpg"} << kDone;
    // The message repeats the pattern and then the part that is not known, braces included.
    QTest::newRow("unknown field") << "{nam}{ext}" << 1 << QStringList{}
                                   << QStringLiteral("檔名樣式「{nam}{ext}」中的「{nam}」無法辨識");
    // The message names bag-large.jpg, the first file in the list, although shoe-large.jpg was
    // written first.
    QTest::newRow("empty") << "" << 1 << QStringList{}
                           << QStringLiteral("「bag-large.jpg」依檔名樣式「」得到的檔名是空的");
    // A slash does not make a subfolder. The pattern has no {ext}, and the name in the message has
    // no extension either: none is added by itself.
    QTest::newRow("slash") << "a/{name}" << 1 << QStringList{}
                           << QStringLiteral("「bag-large.jpg」的新檔名「a/bag-large」含有檔案系統不接受的字元");
    // The three sources have the same size, so {w} gives one name for them all. The height limits
    // the fit: 200 / 120 is 1.667, and 160 x 1.667 is 266.67, rounded to 267. The message names
    // the first two that meet.
    QTest::newRow("clash") << "{w}{ext}" << 1 << QStringList{}
                           << QStringLiteral("「bag-large.jpg」與「hat.jpg」會寫入同一個檔案「267.jpg」");
}

void TestNaming::patternsNameTheOutputs()
{
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);
    writeSources({"shoe-large.jpg", "bag-large.jpg", "hat.jpg"}, 160, 120);
    listAndSelectAll();
    typePattern(pattern);
    // Set after typePattern(), which only fills the name field; the dialog is not closed by any
    // step here before the start.
    window().sed_NameStart->setValue(start);
    QVERIFY(pressStart());
    QCOMPARE(outputs(), expected);
    // Exactly one message is expected either way, the closing one or the refusal. A refusal
    // followed by the closing message would fail here.
    QCOMPARE(messages(), QStringList{message});
    QCOMPARE(dialogs_->callsOf(ScriptedDialogs::Kind::Message).front().caption,
             expected.isEmpty() ? QStringLiteral("錯誤") : QStringLiteral("系統訊息"));
}

// The choice is the item's index in cbx_Existing: 0 replaces the old output, 1 skips the source, 2
// writes beside it under a numbered name.
void TestNaming::existingOutputs_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("oldKept");
    QTest::addColumn<QString>("message");
    QTest::newRow("replace") << 0 << QStringList{"NEW_a.jpg", "NEW_b.jpg"} << false << kDone;
    QTest::newRow("skip") << 1 << QStringList{"NEW_a.jpg", "NEW_b.jpg"} << true
                          << kDone + QStringLiteral("\n1 個檔案的新圖已存在，略過未轉");
    // The old file keeps NEW_a.jpg and the new one gets " (2)". A space sorts before a dot, so the
    // numbered name comes first.
    QTest::newRow("number") << 2 << QStringList{"NEW_a (2).jpg", "NEW_a.jpg", "NEW_b.jpg"} << true << kDone;
}

void TestNaming::existingOutputs()
{
    QFETCH(int, choice);
    QFETCH(QStringList, expected);
    QFETCH(bool, oldKept);
    QFETCH(QString, message);
    writeSources({"a.jpg", "b.jpg"}, 160, 120);
    // Three bytes that are no JPEG, so an output written over them is sure to differ.
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    fixture::writeFile(QDir(outputFolder()).filePath("NEW_a.jpg").toStdString(), old);
    listAndSelectAll();
    QTest::mouseClick(window().btn_Naming, Qt::LeftButton);
    window().cbx_Existing->setFocus();
    // One Down key for each step from the first item. This relies on a new window starting at
    // index 0, and the comparison below fails if it does not.
    for (int step = 0; step < choice; ++step)
        QTest::keyClick(window().cbx_Existing, Qt::Key_Down);
    QCOMPARE(window().cbx_Existing->currentIndex(), choice);
    QVERIFY(pressStart());
    QCOMPARE(outputs(), expected);
    // Compared in both directions: for "replace" the old bytes must be gone, for the other two
    // choices they must still be there.
    QCOMPARE(fixture::readFile(QDir(outputFolder()).filePath("NEW_a.jpg").toStdString()) == old, oldKept);
    QCOMPARE(messages(), QStringList{message});
}

// A blue picture of 400 x 200 fitted to a width of 200 becomes 200 x 100. Centred in a square of
// 200 it leaves 50 rows free above and 50 below, and the outline is looked for in the upper band.
void TestNaming::outlineSwitch()
{
    fixture::writeJpeg(QDir(sourceFolder()).filePath("wide.jpg").toStdString(), fixture::solid(400, 200, 0, 0, 255));
    listAndSelectAll();
    window().cbx_Square->setChecked(true);
    // setChecked() does not emit clicked(), so the handler of a user's click is called by hand.
    window().cbx_SquareClick(&window());
    window().cbx_Fixed->setChecked(true);
    window().sed_W->setValue(200);
    // Full quality, so that compression does not smear a thin dark line into the light band around
    // it.
    window().sed_Q->setValue(100);
    window().cbx_Center->setChecked(true);
    QVERIFY(window().cbx_Outline->isChecked());
    // The first pass uses the outline as a new window has it, switched on; the second switches it
    // off. Both write NEW_wide.jpg, and the second output takes the first one's place because
    // cbx_Existing is still at its first item, replace.
    for (const bool outline : {true, false}) {
        if (!outline) {
            QTest::mouseClick(window().btn_Naming, Qt::LeftButton);
            // Clicked near the left edge, on the box itself. The middle of a wide check box can
            // lie beyond its text, where a click does nothing.
            QTest::mouseClick(window().cbx_Outline, Qt::LeftButton, {}, QPoint(5, window().cbx_Outline->height() / 2));
            QVERIFY(!window().cbx_Outline->isChecked());
        }
        QVERIFY(pressStart());
        const fixture::Image image
            = fixture::decodeJpeg(fixture::readFile(QDir(outputFolder()).filePath("NEW_wide.jpg").toStdString()));
        QCOMPARE(image.width, 200);
        QCOMPARE(image.height, 200);
        // The band above the picture: its top row and its left column.
        for (const QPoint at : {QPoint(100, 0), QPoint(0, 20), QPoint(199, 20)})
            QCOMPARE(image.at(at.x(), at.y())[1] < 60, outline);
        // Inside the band, away from the edges, the background is light with and without the
        // outline, so the dark points above are the line and not a dark filling.
        QVERIFY(image.at(100, 20)[1] > 200);
    }
}

// Each row gives raw lines of the settings file and the four values the window must show after
// reading them. An empty entry stands for a first start and gives the defaults.
void TestNaming::newValuesComeBackAfterARestart_data()
{
    QTest::addColumn<QByteArray>("stored");        // the values' lines in the settings file
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("outline");
    const QString kDefault = QStringLiteral("NEW_{name}{ext}");
    QTest::newRow("missing") << QByteArray() << kDefault << 1 << 0 << true;
    QTest::newRow("stored") << QByteArray("\"EDT_NAME\"=\"{n:3}_{name}{ext}\"\n\"SED_NAMESTART\"=\"25\"\n"
                                          "\"CBX_EXISTING\"=\"2\"\n\"CBX_OUTLINE\"=dword:00000000\n")
                            << "{n:3}_{name}{ext}" << 25 << 2 << false;
    // Each value is wrong in its own way: an unknown field in the pattern, a start that is no
    // number, an index beyond the last item, 2, and a string where a dword belongs. Each falls
    // back to its default.
    QTest::newRow("damaged") << QByteArray("\"EDT_NAME\"=\"{what}\"\n\"SED_NAMESTART\"=\"x\"\n"
                                           "\"CBX_EXISTING\"=\"7\"\n\"CBX_OUTLINE\"=\"0\"\n")
                             << kDefault << 1 << 0 << true;
    // A number below the range is not treated like an unreadable one: the start -5 becomes 0, the
    // lowest value, and not the default 1.
    QTest::newRow("out of range") << QByteArray("\"SED_NAMESTART\"=\"-5\"\n\"CBX_EXISTING\"=\"-1\"\n")
                                  << kDefault << 0 << 0 << true;
}

void TestNaming::newValuesComeBackAfterARestart()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(int, existing);
    QFETCH(bool, outline);
    // The old window is gone before the file is written, so the next one opens on exactly these
    // lines.
    window_.reset();
    writeStoreFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n" + stored);
    openWindow();
    QCOMPARE(window().edt_Name->text(), pattern);
    QCOMPARE(window().sed_NameStart->value(), start);
    QCOMPARE(window().cbx_Existing->currentIndex(), existing);
    QCOMPARE(window().cbx_Outline->isChecked(), outline);
    // And they go out as they are and come back again.
    restart();
    QCOMPARE(window().edt_Name->text(), pattern);
    QCOMPARE(window().sed_NameStart->value(), start);
    QCOMPARE(window().cbx_Existing->currentIndex(), existing);
    QCOMPARE(window().cbx_Outline->isChecked(), outline);
}

// Saved under a name, kept over a restart, chosen from the drop-down, and read by velmora-convert.
void TestNaming::savedSetRoundTrip()
{
    window().cbx_Square->setChecked(true);
    window().cbx_SquareClick(&window());
    window().cbx_Fixed->setChecked(true);
    window().sed_W->setValue(150);
    window().applySizingMode(velmora::SizingMode::FitWidth);
    window().pal_BGcolor->setColor(QColor(0x10, 0x20, 0x30));
    window().cbx_Rotate->setCurrentIndex(4);   // "+90"
    window().sed_Q->setValue(80);
    window().sed_MaxKb->setValue(300);
    window().cbx_Outline->setChecked(false);
    window().cbx_Existing->setCurrentIndex(2);
    window().edt_Name->setText(QStringLiteral("{name}_蝦皮{ext}"));
    window().sed_NameStart->setValue(5);
    // Taken before anything is saved, as the measure for the end of the test, where the set
    // applied after the restart must serialise to the same text.
    const velmora::OptionSet saved = window().currentOptionSet(QStringLiteral("蝦皮 1000"));

    QTest::mouseClick(window().btn_Naming, Qt::LeftButton);
    // Queued before the click, because the question for a name is answered while the click is
    // being handled. The blanks around the name must be gone in the list, as the comparison below
    // shows.
    dialogs_->textAnswers.enqueue(QStringLiteral("  蝦皮 1000 "));
    QTest::mouseClick(window().btn_PresetSave, Qt::LeftButton);
    QCOMPARE(window().cbx_Preset->count(), 1);
    QCOMPARE(window().cbx_Preset->currentText(), QStringLiteral("蝦皮 1000"));
    QVERIFY(window().btn_PresetDelete->isEnabled());

    // Other options now; the set keeps what it was saved with.
    window().cbx_Square->setChecked(false);
    window().cbx_SquareClick(&window());
    window().cbx_Ratio->setChecked(true);
    window().cbx_RatioClick(&window());
    window().sed_Q->setValue(60);
    window().edt_Name->setText(QStringLiteral("NEW_{name}{ext}"));
    window().cbx_Outline->setChecked(true);
    // Another folder now, so that the output folder found after choosing the set can only have
    // come from the set.
    window().lbl_NewPath->setText(QStringLiteral("elsewhere"));
    restart();
    QCOMPARE(window().cbx_Preset->count(), 1);
    // The restart brings back the options last in use, 60, and not the set's 80: a saved set is
    // not applied by itself.
    QCOMPARE(window().sed_Q->value(), 60);
    // Read from the file itself, since other programs read it too. It fixes the order of the
    // leading fields and the number 2 for fitting to the width.
    QVERIFY(storeFileContents().contains("\"PRESET_1\"=\"SET=蝦皮 1000;SIZING_MODE=2;SED_W=150;"));

    QTest::mouseClick(window().btn_Naming, Qt::LeftButton);
    window().cbx_Preset->setFocus();
    // No set is chosen after a start, so one Down key goes from index -1 to 0 and applies the set
    // as a user's choice does.
    QTest::keyClick(window().cbx_Preset, Qt::Key_Down);
    QCOMPARE(window().cbx_Preset->currentIndex(), 0);
    QVERIFY(window().cbx_Square->isChecked());
    QVERIFY(window().cbx_Fixed->isChecked());
    QVERIFY(window().cbx_OrgW->isChecked());
    // Fitting to the width takes no height, so that field is disabled.
    QVERIFY(!window().sed_H->isEnabled());
    QVERIFY(window().pal_BGcolor->isVisible());
    QCOMPARE(window().sed_W->value(), 150);
    QCOMPARE(window().cbx_Rotate->currentText(), QStringLiteral("+90"));
    QCOMPARE(window().sed_Q->value(), 80);
    QCOMPARE(window().sed_MaxKb->value(), 300);
    QVERIFY(!window().cbx_Outline->isChecked());
    QCOMPARE(window().cbx_Existing->currentIndex(), 2);
    QCOMPARE(window().edt_Name->text(), QStringLiteral("{name}_蝦皮{ext}"));
    QCOMPARE(window().sed_NameStart->value(), 5);
    QCOMPARE(window().lbl_NewPath->text(), native(outputFolder()));
    QCOMPARE(window().pal_BGcolor->color(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(velmora::serialiseOptionSet(window().currentOptionSet(QStringLiteral("蝦皮 1000"))),
             velmora::serialiseOptionSet(saved));

#ifdef VELMORA_CONVERT
    // velmora-convert reads the same file: the set's options, name and folder, the output
    // byte for byte the window's.
    writeSources({"photo.jpg"}, 300, 200);
    ::setenv("XDG_CONFIG_HOME", settingsFolder_->path().toUtf8().constData(), 1);
    // XDG_CONFIG_HOME points at this test's settings only for the run of the tool and is unset
    // right after it.
    const fixture::ProcessResult run = fixture::runProcess(
        VELMORA_CONVERT, {"--preset", "蝦皮 1000", QDir(sourceFolder()).filePath("photo.jpg").toStdString()});
    ::unsetenv("XDG_CONFIG_HOME");
    QCOMPARE(run.status, 0);
    QCOMPARE(outputs(), QStringList{QStringLiteral("photo_蝦皮.jpg")});
    const std::vector<std::uint8_t> fromTheTool
        = fixture::readFile(QDir(outputFolder()).filePath(QStringLiteral("photo_蝦皮.jpg")).toStdString());
    // The set numbers outputs that are already there. Were the tool's file left in place, the
    // window would write a numbered name beside it and the list below would not match.
    QVERIFY(QFile::remove(QDir(outputFolder()).filePath(QStringLiteral("photo_蝦皮.jpg"))));
    listAndSelectAll();
    QVERIFY(pressStart());
    QCOMPARE(outputs(), QStringList{QStringLiteral("photo_蝦皮.jpg")});
    QVERIFY(fixture::readFile(QDir(outputFolder()).filePath(QStringLiteral("photo_蝦皮.jpg")).toStdString())
            == fromTheTool);
#endif
}

// Sets 1 and 5 are readable, 2 has a quality out of range, 3 has no fields, and 4 does not exist.
// Neither a damaged entry nor a gap in the numbers may end the reading, so two sets are listed.
void TestNaming::damagedSetIsSkippedAlone()
{
    window_.reset();
    writeStoreFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Zelq\\Quenrik]\n"
                   "\"PRESET_1\"=\"SET=good one;SED_Q=77\"\n"
                   "\"PRESET_2\"=\"SET=bad;SED_Q=7000\"\n"
                   "\"PRESET_3\"=\"no fields at all\"\n"
                   "\"PRESET_5\"=\"SET=after a gap;CBX_OUTLINE=0\"\n");
    openWindow();
    QCOMPARE(window().cbx_Preset->count(), 2);
    QCOMPARE(window().cbx_Preset->itemText(0), QStringLiteral("good one"));
    QCOMPARE(window().cbx_Preset->itemText(1), QStringLiteral("after a gap"));
    QCOMPARE(window().cbx_Preset->currentIndex(), -1);
    QVERIFY(!window().btn_PresetDelete->isEnabled());
    // Saved again at closing as the list holds them, numbered afresh, the damaged ones after
    // them as they were, for a hand to mend.
    restart();
    const QByteArray text = storeFileContents();
    QVERIFY(text.contains("\"PRESET_1\"=\"SET=good one;"));
    QVERIFY(text.contains("\"PRESET_2\"=\"SET=after a gap;"));
    QVERIFY(text.contains("\"PRESET_3\"=\"SET=bad;SED_Q=7000\"\n"));
    QVERIFY(text.contains("\"PRESET_4\"=\"no fields at all\"\n"));
    // Two good sets take the numbers 1 and 2 and two damaged ones 3 and 4, so the old fifth entry
    // must not be left over.
    QVERIFY(!text.contains("PRESET_5"));
    QCOMPARE(window().cbx_Preset->count(), 2);
}

void TestNaming::deletingASet()
{
    // The save handler is called directly, without opening the dialog, and takes one queued name
    // per call.
    for (const QString& name : {QStringLiteral("露天"), QStringLiteral("蝦皮")}) {
        dialogs_->textAnswers.enqueue(name);
        window().btn_PresetSaveClick(&window());
    }
    QCOMPARE(window().cbx_Preset->count(), 2);
    // Saving under a name already there asks first; No keeps the set as it was.
    window().sed_Q->setValue(55);
    dialogs_->textAnswers.enqueue(QStringLiteral("露天"));
    dialogs_->questionAnswers.enqueue(false);
    window().btn_PresetSaveClick(&window());
    // Still 90, the quality in use when the set was first saved, although the field now says 55.
    QCOMPARE(window().optionSets().front().options.quality, 90);
    dialogs_->textAnswers.enqueue(QStringLiteral("露天"));
    dialogs_->questionAnswers.enqueue(true);
    window().btn_PresetSaveClick(&window());
    QCOMPARE(window().optionSets().front().options.quality, 55);
    // Saving over a set replaces it in its place: the count stays 2, and it is still the first.
    QCOMPARE(window().cbx_Preset->count(), 2);
    // A blank name is refused.
    dialogs_->textAnswers.enqueue(QStringLiteral("   "));
    window().btn_PresetSaveClick(&window());
    QCOMPARE(messages().last(), QStringLiteral("請輸入設定組名稱"));

    QTest::mouseClick(window().btn_Naming, Qt::LeftButton);
    window().cbx_Preset->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), the signal of a user's choice, so it is emitted
    // by hand.
    emit window().cbx_Preset->activated(0);
    dialogs_->questionAnswers.enqueue(true);
    QTest::mouseClick(window().btn_PresetDelete, Qt::LeftButton);
    QCOMPARE(dialogs_->callsOf(ScriptedDialogs::Kind::Question).last().text, QStringLiteral("是否刪除設定組「露天」?"));
    QCOMPARE(window().cbx_Preset->count(), 1);
    QCOMPARE(window().cbx_Preset->itemText(0), QStringLiteral("蝦皮"));
    // Deleting leaves no set chosen, so there is nothing for the button to delete until another is
    // picked.
    QVERIFY(!window().btn_PresetDelete->isEnabled());
    restart();
    QCOMPARE(window().cbx_Preset->count(), 1);
    // The remaining set was the second and is saved as the first; its old number must be gone from
    // the file.
    QVERIFY(!storeFileContents().contains("PRESET_2"));
}

void TestNaming::drops_data()
{
    QTest::addColumn<QString>("what");   // folder, files, output
    QTest::newRow("a folder opens it") << "folder";
    QTest::newRow("files open their folder with them selected") << "files";
    QTest::newRow("a folder on the output folder label sets it") << "output";
}

void TestNaming::drops()
{
    QFETCH(QString, what);
    writeSources({"a.jpg", "b.jpg", "c.jpg"}, 64, 48);
    // Not a JPEG: the list must still count three, and no row may convert it.
    fixture::writeFile(QDir(sourceFolder()).filePath("logo.bmp").toStdString(), {'B', 'M'});
    // Starts in the parent folder, so that opening src by a drop is a visible change, and leaving
    // the source folder alone can be seen as well.
    window().dir_Source->setFolder(native(work_->path()));
    QMimeData data;
    QList<QUrl> urls;
    // Dropped with c.jpg before a.jpg, while the list is in name order. Both end up selected, and
    // the current entry is c.jpg at index 2.
    if (what == "files")
        urls = {QUrl::fromLocalFile(QDir(sourceFolder()).filePath("c.jpg")),
                QUrl::fromLocalFile(QDir(sourceFolder()).filePath("a.jpg"))};
    else
        urls = {QUrl::fromLocalFile(what == "output" ? outputFolder() + "/../src" : sourceFolder())};
    data.setUrls(urls);
    // The events go to the window, so their position tells it what was dropped on: a point inside
    // the output folder label, or one elsewhere in the window.
    const QPoint at = what == "output" ? window().lbl_NewPath->mapTo(&window(), QPoint(5, 5)) : QPoint(400, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event comes before the drop, as in a real drag, where an enter that is not
    // accepted leads to no drop.
    QApplication::sendEvent(&window(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window(), &drop);
    QVERIFY(drop.isAccepted());

    ThumbnailList& list = *window().simg_Jpg;
    if (what == "output") {
        QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(window().lbl_NewPath->text())), QDir::cleanPath(sourceFolder()));
        QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(window().dir_Source->folder())), QDir::cleanPath(work_->path()));
        // The drop on the label changes the output folder only, so there is no new list to wait
        // for.
        return;
    }
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(window().dir_Source->folder())), QDir::cleanPath(sourceFolder()));
    QTRY_COMPARE(list.count(), 3);
    // Opening a folder by a drop leaves the output folder as it was.
    QCOMPARE(window().lbl_NewPath->text(), native(outputFolder()));
    if (what == "folder") {
        QCOMPARE(list.selectedCount(), 0);
        return;
    }
    QCOMPARE(list.selectedCount(), 2);
    QVERIFY(list.isSelected(0));
    QVERIFY(!list.isSelected(1));
    QVERIFY(list.isSelected(2));
    QCOMPARE(list.currentIndex(), 2);
    QCOMPARE(window().idx, 2);
    // The batch converts exactly the dropped files.
    QVERIFY(pressStart());
    // The extra parentheses are needed: braces do not keep the comma inside the list from
    // splitting the macro's arguments.
    QCOMPARE(outputs(), (QStringList{"NEW_a.jpg", "NEW_c.jpg"}));
}

// Written out instead of using QTEST_MAIN, which would create a plain QApplication; the window is
// tested under the program's own application class.
int main(int argc, char** argv)
{
    VelmoraApplication application(argc, argv);
    TestNaming test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_naming.moc"
