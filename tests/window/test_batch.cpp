/*
 * Drives a batch JPEG converter's main window through whole runs and judges them by what reaches
 * the disk and the dialogs. A test writes pictures into a temporary source folder, lists and flags
 * them, sets the option controls, starts the batch and then compares the output folder and the
 * recorded dialog calls with what it expects. The batch works in the background and reports
 * through the event loop, so a test can inspect or change the window between the start and the
 * wait. Window, settings store and folders are made anew for each test and each data row, so no
 * state carries over.
 */
#include "app/main_window.h"

#include "convert/core/conversion.h"
#include "convert/core/output_path.h"
#include "grainy_image.h"
#include "jpeg_fixture.h"
#include "system/application.h"
#include "widgets/busy_indicator.h"
#include "widgets/directory_tree.h"
#include "system/native_path.h"
#include "widgets/panel.h"
#include "system/settings_store.h"
#include "widgets/spin_edit.h"
#include "thumbnails/thumbnail_list.h"
#include "picture/picture_decoder.h"
#include "picture_fixture.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// The order is used twice: startChecks_data() refers to these by index, and it is also the order
// of precedence when several checks fail at once.
const QString kStartMessages[] = {
    QStringLiteral("請選擇一種縮圖方式"),
    QStringLiteral("沒有任何圖檔被選擇"),
    QStringLiteral("請選擇存圖路徑"),
};
// Longer closing messages begin with this text and add lines to it, so comparing for equality with
// kDone also shows that nothing was appended.
const QString kDone = QStringLiteral("轉換結束");

// Labels, dialogs and messages hold paths with the platform's separators while QDir yields forward
// slashes, so both sides of a comparison go through this.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each of them and
// around each row supplied by a slot of the same name ending in _data. The helpers below are not
// slots, so they are not taken for tests.
class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startChecks_data();
    void startChecks();
    void convertsTheFilesToActOn();
    void nameThatIsNotUtf8KeepsItsBytes();
    void destinationJoin_data();
    void destinationJoin();
    void sourceNamedWithThePrefixGetsItTwice();
    void optionsReachTheConversion_data();
    void optionsReachTheConversion();
    void backgroundColourFillsTheSquare();
    void transparentPngLandsOnTheSquaresColour();
    void twoFilesWritingOneOutputAreRefusedBeforeAnything();
    void outputsOverTheLimitAreCountedUnderTheEndMessage_data();
    void outputsOverTheLimitAreCountedUnderTheEndMessage();
    void outputsALowerQualityFitsAreNotCounted();

    void undecodableThirdOfFiveEndsTheBatch();
    void failureMessageNamesTheFile();
    void failureMessageSaysWhyInWords_data();
    void failureMessageSaysWhyInWords();
    void skippingErrorsConvertsEveryOtherFile_data();
    void skippingErrorsConvertsEveryOtherFile();
    void longListOfSkippedFilesIsOneMessage();
    void batchIntoTheShownFolderRefillsTheList();
    void windowIsLockedAndShowsProgressWhileTheBatchRuns();
    void indicatorStopsBeforeTheMessage();
    void windowAnswersDuringTheBatch();
    void optionsChangedDuringTheBatchDoNotReachIt();
    void secondPressDuringABatchStartsNothing();
    void listChangedDuringTheBatch_data();
    void listChangedDuringTheBatch();
    void escapeCancelsTheBatch();
    void escapeStopsTheConversionInFlight();
    void closingTheWindowCancelsTheBatchAndSavesTheSettings();

    void folderPickerStartsAtTheWorkingDirectory();
    void folderPickerRemembersTheLastFolder_data();
    void folderPickerRemembersTheLastFolder();
    void folderPickerFallsBackWhenItsFolderIsGone();
    void cancelledFolderPickChangesNothing();

private:
    TForm_DoreRod& window() { return *window_; }
    QString sourceFolder() const { return work_->filePath(QStringLiteral("src")); }
    QString outputFolder() const { return work_->filePath(QStringLiteral("out")); }

    void writeSources(const QStringList& names, int width = 40, int height = 30);
    void fillList(const QString& folder);
    // Twelve photographs large enough that a batch of them outlasts several turns of the event
    // loop, listed and all selected; returns their names in list order.
    QStringList selectLongBatch();
    void flag(const QList<int>& flagged, int current);
    QStringList outputs(const QString& folder) const;
    // Presses Start from code and waits until the batch it started, if any, is over.
    [[nodiscard]] bool runBatch();
    // Returns false after a timeout instead of failing by itself: a QVERIFY in a helper would
    // return from the helper alone and let the test carry on, so callers must wrap the result in
    // their own QVERIFY.
    [[nodiscard]] bool waitForTheBatch();
    qsizetype messagesWith(const QString& text) const;

    // Declared in the order of creation, so that even implicit destruction takes the window down
    // before the folders it reads and writes.
    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TForm_DoreRod> window_;
    // Set by makeScriptedWindow() and never deleted here. It records the dialog calls and supplies
    // the scripted answers.
    ScriptedDialogs* dialogs_ = nullptr;
};

// A QVERIFY that fails here makes Qt Test skip the test itself. The settings folder comes first so
// that the window made further down finds an empty store.
void TestBatch::init()
{
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsFolder_->isValid() && work_->isValid());
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("src")));
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("out")));

    window_ = makeScriptedWindow(dialogs_);
    // Let the settings be restored (from an empty store) before a test sets its own state.
    QVERIFY(showAndRestore(*window_));
    // Forgets whatever was recorded while the window came up, so that tests can count calls from
    // zero.
    dialogs_->clear();
    // Gives each test a valid destination and an unturned picture to start from. Tests about those
    // settings overwrite them.
    window_->lbl_NewPath->setText(native(outputFolder()));
    window_->cbx_Rotate->setCurrentIndex(0);
}

void TestBatch::cleanup()
{
    // The cast relies on main() having created a VelmoraApplication. That object outlives each
    // test's window, so a reporter left in it would carry over into the next test.
    static_cast<VelmoraApplication*>(qApp)->setErrorReporter({});
    // The window goes first, while the folders it works with still exist.
    window_.reset();
    work_.reset();
    settingsFolder_.reset();
}

QStringList TestBatch::selectLongBatch()
{
    QStringList names;
    // Two digits with a leading zero, p00.jpg to p11.jpg, keep name order equal to number order.
    // The cancel tests compare the outputs with the beginning of this list.
    for (int index = 0; index < 12; ++index)
        names << QStringLiteral("p%1.jpg").arg(index, 2, 10, QLatin1Char('0'));
    writeSources(names, 1600, 1200);
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    return names;
}

// Writes JPEG data whatever extension the name has, and replaces a file of the same name. Tests
// use the second point to repair a damaged source between two batches.
void TestBatch::writeSources(const QStringList& names, int width, int height)
{
    for (const QString& name : names)
        fixture::writeJpeg(QDir(sourceFolder()).filePath(name).toStdString(), fixture::quadrants(width, height));
}

// Replaces the list's contents with the folder's *.jpg files. Sources with another extension need
// a pattern of their own, as the PNG tests have.
void TestBatch::fillList(const QString& folder)
{
    ThumbnailList& list = *window().simg_Jpg;
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(native(folder) + QDir::separator() + QStringLiteral("*.jpg"));
    list.endUpdate();
}

// The current index first: making an entry current flags it, as a click does.
void TestBatch::flag(const QList<int>& flagged, int current)
{
    ThumbnailList& list = *window().simg_Jpg;
    list.setCurrentIndex(current);
    // Sets each entry both ways, so the flag that setCurrentIndex() just gave is undone where it
    // is not wanted. With flag({0, 2, 3}, 1), entry 1 is flagged for a moment, then cleared, and
    // stays current without being selected.
    for (int index = 0; index < list.count(); ++index)
        list.setSelected(index, flagged.contains(index));
}

// QDir::Files leaves hidden files out. Tests that look for leftovers of a cancelled conversion
// list the folder again with QDir::Hidden.
QStringList TestBatch::outputs(const QString& folder) const
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

bool TestBatch::runBatch()
{
    // Calls the handler directly, which works whether or not the button is enabled. Tests where
    // the button's own state matters send a mouse click instead.
    window().btn_StartClick(&window());
    return waitForTheBatch();
}

bool TestBatch::waitForTheBatch()
{
    // qWaitFor() processes events while it polls, and that is what lets the background batch
    // report its end. When Start was refused no batch is running and it returns true at once. The
    // limit is 30 seconds.
    return QTest::qWaitFor([this] { return !window().isBatchRunning(); }, 30000);
}

qsizetype TestBatch::messagesWith(const QString& text) const
{
    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    // Compares the whole text, so a closing message with extra lines is not counted as kDone.
    return std::count_if(messages.cbegin(), messages.cend(),
                         [&text](const ScriptedDialogs::Call& call) { return call.text == text; });
}

void TestBatch::startChecks_data()
{
    QTest::addColumn<bool>("square");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("ratio");
    QTest::addColumn<int>("flagged");
    QTest::addColumn<QString>("folderText");   // "OUT" stands for the output folder
    QTest::addColumn<int>("refusal");          // index into kStartMessages, -1 when the batch runs

    // The missing mode is checked before the flags and the folder: the next row breaks all three
    // rules and still expects index 0. The row after it breaks the last two and expects index 1.
    QTest::newRow("square without a mode") << true << false << false << 1 << "OUT" << 0;
    QTest::newRow("all three checks fail") << true << false << false << 0 << "" << 0;
    QTest::newRow("nothing flagged, blank folder") << false << false << false << 0 << "" << 1;
    QTest::newRow("nothing flagged") << false << true << false << 0 << "OUT" << 1;
    QTest::newRow("empty folder") << false << true << false << 2 << "" << 2;
    QTest::newRow("folder of blanks") << false << true << false << 2 << "  \t  " << 2;
    // Control characters count as blank just as spaces do, so this text is no folder.
    QTest::newRow("folder of control characters") << true << false << true << 1 << "\x01 \x1f\n" << 2;
    // Lacking a mode is refused only together with the square box. Without that box the batch
    // runs, by percentage as optionsReachTheConversion_data() shows.
    QTest::newRow("no mode box at all") << false << false << false << 1 << "OUT" << -1;
    QTest::newRow("square with percentage") << true << false << true << 2 << "OUT" << -1;
    QTest::newRow("square with fixed size") << true << true << false << 1 << "OUT" << -1;
}

void TestBatch::startChecks()
{
    QFETCH(bool, square);
    QFETCH(bool, fixed);
    QFETCH(bool, ratio);
    QFETCH(int, flagged);
    QFETCH(QString, folderText);
    QFETCH(int, refusal);
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    fillList(sourceFolder());
    // Entry 0 is current in each case, even with nothing flagged, so the rows with 0 also show
    // that a current entry alone is not enough to start a batch.
    flag(flagged == 0 ? QList<int>{} : flagged == 1 ? QList<int>{0} : QList<int>{0, 1}, 0);
    window().cbx_Square->setChecked(square);
    window().cbx_Fixed->setChecked(fixed);
    window().cbx_Ratio->setChecked(ratio);
    window().lbl_NewPath->setText(folderText == QLatin1String("OUT") ? native(outputFolder()) : folderText);

    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    QVERIFY(waitForTheBatch());

    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    // One message in both outcomes: a refusal reports the first failed check and no further ones,
    // and a finished batch reports its end once.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).owner, &window());
    if (refusal >= 0) {
        QCOMPARE(messages.at(0).text, kStartMessages[refusal]);
        QCOMPARE(messages.at(0).caption, QStringLiteral("錯誤"));
        QCOMPARE(messages.at(0).icon, Dialogs::Icon::Error);
        QCOMPARE(outputs(outputFolder()), QStringList());
    } else {
        QCOMPARE(messages.at(0).text, kDone);
        QCOMPARE(messages.at(0).caption, QStringLiteral("系統訊息"));
        QCOMPARE(messages.at(0).icon, Dialogs::Icon::Information);
        // One output for each flagged file: 1 flagged gives 1, 2 flagged give 2.
        QCOMPARE(outputs(outputFolder()).size(), flagged == 1 ? 1 : 2);
    }
    // Holds after a refusal as well as after a finished batch, so a refused start must not leave
    // the indicator showing.
    QVERIFY(window().pBar_Tran->isHidden());
    QVERIFY(!window().pBar_Tran->isEnabled());
}

// The rule itself is tested with the selection model; here the batch follows it: three flagged
// entries in list order, the current entry not among them left alone.
void TestBatch::convertsTheFilesToActOn()
{
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"), QStringLiteral("d.jpg")});
    fillList(sourceFolder());
    flag({0, 2, 3}, 1);

    QVERIFY(runBatch());

    // Entries 0, 2 and 3 are a, c and d. b.jpg is current but not flagged, and has no output.
    QCOMPARE(outputs(outputFolder()), (QStringList{"NEW_a.jpg", "NEW_c.jpg", "NEW_d.jpg"}));
    QCOMPARE(messagesWith(kDone), 1);
    QVERIFY(window().pBar_Tran->isHidden());
}

// A Latin-1 name from an unzipped archive: read and written under its own bytes.
void TestBatch::nameThatIsNotUtf8KeepsItsBytes()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text");
#else
    // The paths are built as bytes because 0xE9 followed by a dot is not valid UTF-8. Passing the
    // name through a QString could change it before the file is even created.
    const std::string source = QFile::encodeName(sourceFolder()).toStdString() + "/caf\xE9.jpg";
    const std::string output = QFile::encodeName(outputFolder()).toStdString() + "/NEW_caf\xE9.jpg";
    // QTemporaryDir removes files through their names as text, which cannot name these.
    const auto removeOddNames = qScopeGuard([&] {
        // The guard is set up before the files exist, so it also runs when a QVERIFY below returns
        // early. std::filesystem::remove() returns false for a missing file, so an output that was
        // never written does no harm.
        std::filesystem::remove(source);
        std::filesystem::remove(output);
    });
    fixture::writeJpeg(source, fixture::quadrants(40, 30));
    fillList(sourceFolder());
    // The list has to find the file before its conversion can be tested, so a failure here points
    // at the listing and not at the batch.
    QCOMPARE(window().simg_Jpg->count(), 1);
    flag({0}, 0);

    QVERIFY(runBatch());

    QCOMPARE(messagesWith(kDone), 1);
    QVERIFY(fixture::decodeJpeg(fixture::readFile(output)).width > 0);
    // Counts entries without decoding their names. Exactly one means that no second file was
    // written under a converted spelling of the name.
    const auto written = std::filesystem::directory_iterator(QFile::encodeName(outputFolder()).toStdString());
    QCOMPARE(std::distance(begin(written), end(written)), 1);
#endif
}

void TestBatch::destinationJoin_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");

    // A folder that already ends in a separator gets no second one. For a root this matters most,
    // since its separator is the whole path.
    QTest::newRow("root folder") << "/" << "/photos/a.jpg" << "/NEW_a.jpg";
    QTest::newRow("folder with a trailing separator") << "/out/" << "/photos/a.jpg" << "/out/NEW_a.jpg";
#ifdef Q_OS_WIN
    QTest::newRow("plain folder") << "C:\\shop\\out" << "D:\\photos\\a.jpg" << "C:\\shop\\out\\NEW_a.jpg";
    QTest::newRow("name already prefixed") << "C:\\out" << "D:\\photos\\NEW_a.jpg" << "C:\\out\\NEW_NEW_a.jpg";
    // Blanks around the folder text belong to the path and are kept, although a text made of
    // blanks alone is refused at Start.
    QTest::newRow("folder text used unchanged") << " C:\\out " << "D:\\p\\x y.JPG" << " C:\\out \\NEW_x y.JPG";
    QTest::newRow("drive root") << "C:\\" << "D:\\photos\\a.jpg" << "C:\\NEW_a.jpg";
    // There is no separator in this source: the file name begins after the drive's colon.
    QTest::newRow("drive-relative source") << "C:\\out" << "D:a.jpg" << "C:\\out\\NEW_a.jpg";
    // The folder keeps its forward slashes and the joint is a backslash, so the result mixes both.
    QTest::newRow("forward slashes") << "C:/out" << "D:/photos/a.jpg" << "C:/out\\NEW_a.jpg";
#else
    QTest::newRow("plain folder") << "/home/shop/out" << "/photos/a.jpg" << "/home/shop/out/NEW_a.jpg";
    QTest::newRow("name already prefixed") << "/out" << "/photos/NEW_a.jpg" << "/out/NEW_NEW_a.jpg";
    QTest::newRow("folder text used unchanged") << " /out " << "/p/x y.JPG" << " /out /NEW_x y.JPG";
    // Outside Windows a backslash is an ordinary character, so the name is not cut there and the
    // prefix goes before "a".
    QTest::newRow("backslash is part of a name") << "/out" << "/p/a\\b.jpg" << "/out/NEW_a\\b.jpg";
#endif
}

void TestBatch::destinationJoin()
{
    QFETCH(QString, folder);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    // Calls the join directly, without a batch. None of the source files named in the rows is
    // created.
    QCOMPARE(toDisplayPath(velmora::outputPathFor(toNativePath(folder), toNativePath(source))), destination);
}

void TestBatch::sourceNamedWithThePrefixGetsItTwice()
{
    writeSources({QStringLiteral("NEW_a.jpg")});
    fillList(sourceFolder());
    flag({0}, 0);
    // The trailing separator repeats a case of destinationJoin_data() through the window: the
    // output must still land directly in the folder.
    window().lbl_NewPath->setText(native(outputFolder()) + QDir::separator());

    QVERIFY(runBatch());

    QCOMPARE(outputs(outputFolder()), QStringList{"NEW_NEW_a.jpg"});
}

void TestBatch::optionsReachTheConversion_data()
{
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("rotation");   // index into cbx_Rotate, -1 for no choice
    QTest::addColumn<QSize>("expected");

    // The source is 40 x 30.
    QTest::newRow("no mode box: percentage") << "" << 100 << 50 << 50 << 0 << QSize(20, 15);
    // 150 percent of 40 x 30 is 60 x 45. The width and height fields hold values in this row too
    // and must be ignored.
    QTest::newRow("percentage") << "ratio" << 100 << 50 << 150 << 0 << QSize(60, 45);
    // The picture is fitted into 100 x 50 with its proportions kept: the factor is the smaller of
    // 100/40 = 2.5 and 50/30 = 1.67, which gives 66.7 x 50, rounded to 67 x 50.
    QTest::newRow("fixed size") << "fixed" << 100 << 50 << 50 << 0 << QSize(67, 50);
    // The width alone counts: 30 * 100 / 40 = 75, although the height field says 50.
    QTest::newRow("fit to width") << "fixed orgw" << 100 << 50 << 50 << 0 << QSize(100, 75);
    QTest::newRow("fit to height") << "fixed orgh" << 100 << 60 << 50 << 0 << QSize(80, 60);
    QTest::newRow("fit to width wins") << "fixed orgw orgh" << 100 << 60 << 50 << 0 << QSize(100, 75);
    // The picture is 100 x 75 and the square takes the longer side, 100.
    QTest::newRow("fit to width, square") << "fixed orgw square" << 100 << 60 << 50 << 0 << QSize(100, 100);
    // The side is 60, the smaller of the two fields, and not 80, the width the picture would have
    // when fitted into 100 x 60 without the square.
    QTest::newRow("fixed size, square") << "fixed square" << 100 << 60 << 50 << 0 << QSize(60, 60);
    // 50 percent gives 20 x 15, squared on its longer side to 20 x 20.
    QTest::newRow("percentage, square") << "ratio square" << 100 << 60 << 50 << 0 << QSize(20, 20);
    // Fitting comes before turning: 100 x 75 is worked out first and the quarter turn swaps it to
    // 75 x 100. Fitting after the turn would have given a width of 100.
    QTest::newRow("fit to width, -90") << "fixed orgw" << 100 << 50 << 50 << 1 << QSize(75, 100);
    QTest::newRow("fit to width, +270") << "fixed orgw" << 100 << 50 << 50 << 6 << QSize(75, 100);
    QTest::newRow("fit to width, +180") << "fixed orgw" << 100 << 50 << 50 << 5 << QSize(100, 75);
    // An empty choice acts like index 0, no turn, and does not stop the batch.
    QTest::newRow("no rotation chosen") << "fixed orgw" << 100 << 50 << 50 << -1 << QSize(100, 75);
}

void TestBatch::optionsReachTheConversion()
{
    QFETCH(QString, boxes);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, percent);
    QFETCH(int, rotation);
    QFETCH(QSize, expected);
    writeSources({QStringLiteral("a.jpg")});
    fillList(sourceFolder());
    flag({0}, 0);
    // Values first: setting a field from code runs its change handler, which ticks a mode box.
    window().sed_W->setValue(width);
    window().sed_H->setValue(height);
    window().sed_Ratio->setValue(percent);
    // Each box is set both ways, so ticks made by the change handlers above are cleared when the
    // row does not name them. Searching for substrings works because none of the words is
    // contained in another.
    window().cbx_Fixed->setChecked(boxes.contains(QLatin1String("fixed")));
    window().cbx_Ratio->setChecked(boxes.contains(QLatin1String("ratio")));
    window().cbx_OrgW->setChecked(boxes.contains(QLatin1String("orgw")));
    window().cbx_OrgH->setChecked(boxes.contains(QLatin1String("orgh")));
    window().cbx_Square->setChecked(boxes.contains(QLatin1String("square")));
    window().cbx_Rotate->setCurrentIndex(rotation);

    QVERIFY(runBatch());

    // The size is read from the written file, so the row is checked through the whole path from
    // the controls to the encoder.
    const fixture::Image output =
        fixture::decodeJpeg(fixture::readFile(QDir(outputFolder()).filePath("NEW_a.jpg").toStdString()));
    QCOMPARE(QSize(output.width, output.height), expected);
}

void TestBatch::backgroundColourFillsTheSquare()
{
    writeSources({QStringLiteral("a.jpg")}, 40, 20);
    fillList(sourceFolder());
    flag({0}, 0);
    // No mode box is ticked by hand here. The square without a mode would be refused, so the test
    // relies on the change handlers to tick one.
    window().sed_W->setValue(100);
    window().cbx_OrgW->setChecked(true);
    window().cbx_Square->setChecked(true);
    window().cbx_Center->setChecked(true);
    window().pal_BGcolor->setColor(QColor(0, 160, 255));

    QVERIFY(runBatch());

    // 100 x 50 centred in 100 x 100: bands of 25 rows above and below.
    const fixture::Image output =
        fixture::decodeJpeg(fixture::readFile(QDir(outputFolder()).filePath("NEW_a.jpg").toStdString()));
    QCOMPARE(output.width, 100);
    // Row 10 lies in the upper band, rows 0 to 24, so the pixel is background and not picture.
    const std::uint8_t* band = output.at(50, 10);
    // JPEG is lossy, so each channel may differ by up to 11 from the chosen colour.
    QVERIFY2(std::abs(band[0] - 0) < 12 && std::abs(band[1] - 160) < 12 && std::abs(band[2] - 255) < 12,
             qPrintable(QStringLiteral("%1 %2 %3").arg(band[0]).arg(band[1]).arg(band[2])));
}

// A logo on a transparent PNG comes out on the colour the seller chose, in a file named .jpg.
void TestBatch::transparentPngLandsOnTheSquaresColour()
{
    if (!velmora::pictureFormatReadable(velmora::PictureFormat::Png))
        QSKIP("this build reads no PNG");
    fixture::writeFile(QDir(sourceFolder()).filePath("logo.png").toStdString(),
                       fixture::pngFile(fixture::rgbaQuadrants(40, 20, true), fixture::PngKind::Rgba8));
    // fillList() looks for *.jpg alone, so the PNG is listed here with its own pattern.
    ThumbnailList& list = *window().simg_Jpg;
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(native(sourceFolder()) + QDir::separator() + QStringLiteral("*.png"));
    list.endUpdate();
    flag({0}, 0);
    window().sed_W->setValue(100);
    window().cbx_OrgW->setChecked(true);
    window().cbx_Square->setChecked(true);
    window().cbx_Center->setChecked(true);
    window().pal_BGcolor->setColor(QColor(0, 160, 255));

    QVERIFY(runBatch());

    QCOMPARE(outputs(outputFolder()), QStringList{"NEW_logo.jpg"});
    const fixture::Image output =
        fixture::decodeJpeg(fixture::readFile(QDir(outputFolder()).filePath("NEW_logo.jpg").toStdString()));
    QCOMPARE(output.width, 100);
    // The band above the picture and its transparent bottom-right quadrant both show the colour.
    for (const QPoint at : {QPoint(50, 10), QPoint(85, 65)}) {
        // The picture covers rows 25 to 74. (50, 10) is in the band above it, and (85, 65) is in
        // its bottom-right quadrant, columns 50 to 99 and rows 50 to 74.
        const std::uint8_t* pixel = output.at(at.x(), at.y());
        QVERIFY2(std::abs(pixel[0] - 0) < 12 && std::abs(pixel[1] - 160) < 12 && std::abs(pixel[2] - 255) < 12,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(pixel[0]).arg(pixel[1]).arg(pixel[2])));
    }
    // (20, 35) lies in the top-left quadrant, which is opaque: the background must not have
    // replaced the picture itself. The loose limits allow for JPEG losses.
    const std::uint8_t* red = output.at(20, 35);
    QVERIFY(red[0] > 200 && red[1] < 60);
}

// "a.jpg" and "a.png" would both become "NEW_a.jpg": refused with both names, nothing written.
void TestBatch::twoFilesWritingOneOutputAreRefusedBeforeAnything()
{
    // writeSources() puts JPEG data into a.png as well. The clash is about names alone, so the
    // contents play no part.
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("a.png"), QStringLiteral("b.jpg")});
    ThumbnailList& list = *window().simg_Jpg;
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(native(sourceFolder()) + QDir::separator() + QStringLiteral("*.*"));
    list.endUpdate();
    QCOMPARE(list.count(), 3);
    window().simg_Jpg->selectAll();

    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    QVERIFY(waitForTheBatch());

    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).text, QStringLiteral("「a.jpg」與「a.png」會寫入同一個檔案「NEW_a.jpg」"));
    QCOMPARE(messages.at(0).caption, QStringLiteral("錯誤"));
    // Not even b.jpg, whose output name is unique, is converted: the names are compared before the
    // first file is written.
    QCOMPARE(outputs(outputFolder()), QStringList());
}

void TestBatch::outputsOverTheLimitAreCountedUnderTheEndMessage_data()
{
    QTest::addColumn<int>("maxKb");
    QTest::addColumn<QString>("message");
    // Zero switches the limit off.
    QTest::newRow("no limit") << 0 << kDone;
    QTest::newRow("a limit every output meets") << 5000 << kDone;
    // The tiny picture fits in one KB, the two photographs do not at any quality.
    QTest::newRow("a limit two outputs pass") << 1 << kDone + QStringLiteral("\n2 個檔案超過上限 1 KB\na.jpg\nc.jpg");
}

void TestBatch::outputsOverTheLimitAreCountedUnderTheEndMessage()
{
    QFETCH(int, maxKb);
    QFETCH(QString, message);
    const QDir sources(sourceFolder());
    // Grain compresses badly, which keeps the two large pictures far above 1 KB, while the plain 8
    // x 8 one between them stays below it.
    fixture::writeJpeg(sources.filePath("a.jpg").toStdString(), grainyImage(900, 600, 1), 92);
    fixture::writeJpeg(sources.filePath("b.jpg").toStdString(), fixture::solid(8, 8, 10, 20, 30), 92);
    fixture::writeJpeg(sources.filePath("c.jpg").toStdString(), grainyImage(900, 600, 2), 92);
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    window().cbx_Ratio->click();
    // At 100 percent the pictures keep their 900 x 600, so scaling cannot bring them under the
    // limit.
    window().sed_Ratio->setValue(100);
    window().sed_MaxKb->setValue(maxKb);

    QVERIFY(runBatch());
    // Passing the limit is not a failure: the file is still written, and the closing message
    // merely mentions it.
    QCOMPARE(outputs(outputFolder()), QStringList({"NEW_a.jpg", "NEW_b.jpg", "NEW_c.jpg"}));
    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, message);
    QCOMPARE(messages[0].caption, QStringLiteral("系統訊息"));
}

// Under a limit that the chosen quality passes and a lower one meets, every output fits: the
// message is the plain one, and each file is within the limit.
void TestBatch::outputsALowerQualityFitsAreNotCounted()
{
    const QString source = QDir(sourceFolder()).filePath("a.jpg");
    fixture::writeJpeg(source.toStdString(), grainyImage(900, 600, 3), 92);
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    window().cbx_Ratio->click();
    window().sed_Ratio->setValue(100);
    // Encodes with the window's own options before a limit is entered, to learn how large the file
    // is at the chosen quality.
    const velmora::EncodedJpeg unlimited = velmora::encodeConversion(source.toStdString(), window().conversionOptions());
    // Half of that size in whole KB, so the chosen quality is sure to exceed it. With 300000
    // bytes, for example, 292 whole KB give a limit of 146 KB, or 149504 bytes.
    const int maxKb = int(unlimited.size / 1024 / 2);
    window().sed_MaxKb->setValue(maxKb);

    QVERIFY(runBatch());
    QCOMPARE(dialogs_->callsOf(ScriptedDialogs::Kind::Message).size(), 1);
    QCOMPARE(dialogs_->calls[0].text, kDone);
    const QFileInfo output(QDir(outputFolder()).filePath("NEW_a.jpg"));
    // A KB is 1024 bytes here, as in the derivation above. The size check that follows keeps an
    // empty file from passing as one that fits.
    QVERIFY(output.size() <= qint64(maxKb) * 1024);
    QVERIFY(output.size() > 0);
}

void TestBatch::undecodableThirdOfFiveEndsTheBatch()
{
    // c.jpg is left out here and written below with text in place of a picture. In the list it
    // becomes the third of five.
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("d.jpg"), QStringLiteral("e.jpg")});
    fixture::writeFile(QDir(sourceFolder()).filePath("c.jpg").toStdString(), {'n', 'o', 't', ' ', 'J', 'P', 'G'});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();

    QVERIFY(runBatch());

    // The files before the bad one keep their outputs. d.jpg and e.jpg come after it and are never
    // reached.
    QCOMPARE(outputs(outputFolder()), (QStringList{"NEW_a.jpg", "NEW_b.jpg"}));
    QCOMPARE(dialogs_->count(ScriptedDialogs::Kind::Message), 1);
    QCOMPARE(messagesWith(kDone), 0);
    QVERIFY(window().pBar_Tran->isHidden());
    QVERIFY(!window().pBar_Tran->isEnabled());

    // The failed batch is over: the next press runs a whole new one.
    writeSources({QStringLiteral("c.jpg")});
    QVERIFY(runBatch());
    // The selection survived the failure, so the second batch takes all five. It writes NEW_a.jpg
    // and NEW_b.jpg again: existing outputs are replaced and do not stop a batch.
    QCOMPARE(outputs(outputFolder()).size(), 5);
    QCOMPARE(messagesWith(kDone), 1);
}

void TestBatch::failureMessageNamesTheFile()
{
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("c.jpg")});
    fixture::writeFile(QDir(sourceFolder()).filePath("b.jpg").toStdString(), {'B', 'M'});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();

    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    QVERIFY(waitForTheBatch());

    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    // Three lines: the conversion's own text, the short name with the reason in words, and the
    // full path, which tells files of the same name apart.
    QCOMPARE(messages.at(0).text, QStringLiteral("JPEG error #53\n無法轉換 b.jpg：不是 JPEG 圖檔（可能是其他格式或改過副檔名）\n")
                                      + native(QDir(sourceFolder()).filePath("b.jpg")));
    QCOMPARE(messages.at(0).caption, QStringLiteral("錯誤"));
    QCOMPARE(messages.at(0).icon, Dialogs::Icon::Error);
    QCOMPARE(messages.at(0).owner, &window());
    // A file that fails is reported through an ordinary message with an error icon. It does not
    // arrive as an error that escaped a handler.
    QCOMPARE(dialogs_->count(ScriptedDialogs::Kind::Error), 0);
    QCOMPARE(outputs(outputFolder()), QStringList{"NEW_a.jpg"});
    QVERIFY(window().pBar_Tran->isHidden());
}

// A few files a seller meets, each with the conversion's text first and the reason in words.
void TestBatch::failureMessageSaysWhyInWords_data()
{
    QTest::addColumn<QByteArray>("bytes");            // the file's contents; "JPEG:n" is a JPEG cut after n bytes
    QTest::addColumn<QString>("firstLine");            // how the conversion's text starts
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty, fixed size") << QByteArray() << "Floating point division by zero" << "檔案是空的（0 位元組）";
    QTest::newRow("a PNG named .jpg") << QByteArray("\x89PNG\r\n\x1a\n", 8) << "JPEG error #53"
                                      << "不是 JPEG 圖檔（可能是其他格式或改過副檔名）";
    // The expected first line ends after the number sign because it is only compared as a
    // beginning, so the row does not depend on which error number the decoder gives.
    QTest::newRow("cut off in its header") << QByteArray("JPEG:30") << "JPEG error #" << "檔案已損壞或不完整";
}

void TestBatch::failureMessageSaysWhyInWords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstLine);
    QFETCH(QString, reason);
    const QString path = QDir(sourceFolder()).filePath("bad.jpg");
    // A marker row is turned into real data: for "JPEG:30" the text after the fifth character is
    // 30, and an encoded picture is cut to its first 30 bytes.
    if (bytes.startsWith("JPEG:")) {
        std::vector<std::uint8_t> jpeg = fixture::encodeJpeg(fixture::quadrants(64, 48), 90);
        jpeg.resize(bytes.mid(5).toUInt());
        fixture::writeFile(path.toStdString(), jpeg);
    } else {
        fixture::writeFile(path.toStdString(), std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()));
    }
    fillList(sourceFolder());
    window().simg_Jpg->setCurrentIndex(0);
    window().simg_Jpg->setSelected(0, true);

    QVERIFY(runBatch());
    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages[0].text.split('\n');
    // Checked before the lines are indexed. It also shows that neither the conversion's text nor
    // the reason contains a line break of its own.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith(firstLine), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("無法轉換 bad.jpg：") + reason);
    QCOMPARE(lines[2], native(path));
    QCOMPARE(messages[0].caption, QStringLiteral("錯誤"));
}

void TestBatch::skippingErrorsConvertsEveryOtherFile_data()
{
    QTest::addColumn<bool>("skip");
    QTest::newRow("box off: stops at the first") << false;
    QTest::newRow("box on: goes on") << true;
}

// A folder with a damaged file and an empty one among good photographs, all selected.
void TestBatch::skippingErrorsConvertsEveryOtherFile()
{
    // b.jpg is cut to 30 bytes and c.jpg is empty, so two different failures follow each other
    // with good files on both sides.
    QFETCH(bool, skip);
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("d.jpg"), QStringLiteral("e.jpg")});
    std::vector<std::uint8_t> damaged = fixture::encodeJpeg(fixture::quadrants(64, 48), 90);
    damaged.resize(30);
    fixture::writeFile(QDir(sourceFolder()).filePath("b.jpg").toStdString(), damaged);
    fixture::writeFile(QDir(sourceFolder()).filePath("c.jpg").toStdString(), {});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    if (skip)
        window().cbx_SkipErrors->click();

    QVERIFY(runBatch());
    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    if (!skip) {
        // Without the box the batch ends at b.jpg, the second file, so a.jpg is the only output.
        QCOMPARE(outputs(outputFolder()), QStringList{"NEW_a.jpg"});
        QVERIFY(messages[0].text.startsWith(QStringLiteral("JPEG error #")));
        QCOMPARE(messages[0].caption, QStringLiteral("錯誤"));
        return;
    }
    QCOMPARE(outputs(outputFolder()), (QStringList{"NEW_a.jpg", "NEW_d.jpg", "NEW_e.jpg"}));
    // The end message comes first, then the count and one line for each skipped file in list
    // order. The path and the conversion's own text, which a stopped batch shows, are left out
    // here.
    QCOMPARE(messages[0].text, kDone + QStringLiteral("\n2 個檔案無法轉換：\nb.jpg：檔案已損壞或不完整\n"
                                                      "c.jpg：檔案是空的（0 位元組）"));
    QCOMPARE(messages[0].caption, QStringLiteral("系統訊息"));
    // Skipped files change the icon from information to warning, while the caption stays that of a
    // normal end.
    QCOMPARE(messages[0].icon, Dialogs::Icon::Warning);
    // Each written output is what converting that file alone gives, byte for byte.
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("d.jpg"), QStringLiteral("e.jpg")}) {
        // Converts the file again on its own with the same options, to show that a failure in
        // between leaves no trace in the pictures after it.
        const velmora::EncodedJpeg alone = velmora::encodeConversion(
            QDir(sourceFolder()).filePath(name).toStdString(), window().conversionOptions());
        const std::vector<std::uint8_t> written = fixture::readFile(QDir(outputFolder()).filePath("NEW_" + name).toStdString());
        // With both ends given, std::equal() also returns false when the lengths differ, so a
        // truncated output cannot pass.
        QVERIFY(std::equal(written.cbegin(), written.cend(), alone.bytes.get(), alone.bytes.get() + alone.size));
    }
}

// Many files that cannot be converted still make one closing message, every one of them named.
void TestBatch::longListOfSkippedFilesIsOneMessage()
{
    writeSources({QStringLiteral("good.jpg")});
    // x00.jpg to x39.jpg sort after good.jpg, and x39.jpg is therefore the last name in the
    // message.
    for (int index = 0; index < 40; ++index)
        fixture::writeFile(QDir(sourceFolder()).filePath(QStringLiteral("x%1.jpg").arg(index, 2, 10, QLatin1Char('0'))).toStdString(),
                           {'B', 'M'});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    window().cbx_SkipErrors->setChecked(true);

    QVERIFY(runBatch());
    QCOMPARE(outputs(outputFolder()), QStringList{"NEW_good.jpg"});
    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages[0].text.split('\n');
    // One line for the end message, one for the heading and 40 for the files make 42, so the last
    // index is 41.
    QCOMPARE(lines.size(), 42);
    QCOMPARE(lines[1], QStringLiteral("40 個檔案無法轉換："));
    QCOMPARE(lines[41], QStringLiteral("x39.jpg：不是 JPEG 圖檔（可能是其他格式或改過副檔名）"));
}

// Outputs written into the folder on show appear in the list; the current entry stays current.
void TestBatch::batchIntoTheShownFolderRefillsTheList()
{
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    // Selecting the folder in the tree fills the list, as the count below shows. It also makes
    // this the folder on show, which fillList() would not do.
    window().dir_Source->setFolder(native(sourceFolder()));
    QCOMPARE(window().simg_Jpg->count(), 3);
    // The trailing separator is deliberate: the output folder must be recognised as the one on
    // show although the two texts differ.
    window().lbl_NewPath->setText(native(sourceFolder()) + QDir::separator());
    window().simg_Jpg->setCurrentIndex(1);
    window().simg_Jpg->selectAll();

    QVERIFY(runBatch());
    QStringList captions;
    for (int index = 0; index < window().simg_Jpg->count(); ++index)
        captions << window().simg_Jpg->caption(index);
    // The new entries stand after the three sources, so b.jpg keeps index 1. The label is compared
    // too, because index and displayed name could disagree after a refill.
    QCOMPARE(captions, (QStringList{"a.jpg", "b.jpg", "c.jpg", "NEW_a.jpg", "NEW_b.jpg", "NEW_c.jpg"}));
    QCOMPARE(window().simg_Jpg->currentIndex(), 1);
    QCOMPARE(window().lbl_Filename->text(), QStringLiteral("b.jpg"));
    QCOMPARE(messagesWith(kDone), 1);

    // Another output folder: the list stays as it is.
    window().lbl_NewPath->setText(native(outputFolder()));
    window().simg_Jpg->selectAll();
    // Six entries by now, three sources and three outputs, and each of them is selected for the
    // second batch.
    const int before = window().simg_Jpg->count();
    QVERIFY(runBatch());
    QCOMPARE(window().simg_Jpg->count(), before);
    QCOMPARE(window().simg_Jpg->selectedCount(), before);
}

void TestBatch::windowIsLockedAndShowsProgressWhileTheBatchRuns()
{
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();

    // Returns while the batch is still running. There must be no wait before the checks below, or
    // a small batch could be over by then.
    window().btn_StartClick(&window());

    // The batch runs in the background: until the event loop runs again nothing of it has come back.
    QVERIFY(window().isBatchRunning());
    QVERIFY(window().pBar_Tran->isVisible() && window().pBar_Tran->isRunning());
    QVERIFY(window().lbl_Progress->isVisible());
    QCOMPARE(window().lbl_Progress->text(), QStringLiteral("0 / 3"));
    // Legible: in the window's font, in a band of its own below the indicator's animation.
    const QLabel& progress = *window().lbl_Progress;
    // contentsRect() is in the label's own coordinates. Moving it by pos() brings it into those of
    // the parent, where the indicator's geometry() is given, so the two can be compared.
    const QRect textBand = progress.contentsRect().translated(progress.pos());
    QVERIFY(!textBand.intersects(window().pBar_Tran->geometry()));
    QCOMPARE(progress.font(), window().font());
    // The tallest of the characters the counter uses must fit the band, or the text would be cut
    // off.
    QVERIFY(progress.fontMetrics().tightBoundingRect(QStringLiteral("0123456789 / ")).height() <= textBand.height());
    for (QWidget* control : std::initializer_list<QWidget*>{window().simg_Jpg, window().btn_Start, window().sed_W,
                                                             window().cbx_Fixed, window().cbx_Rotate, window().sed_Q})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));

    QVERIFY(waitForTheBatch());
    // The text stays readable after the label is hidden, so the final count can still be checked.
    QCOMPARE(window().lbl_Progress->text(), QStringLiteral("3 / 3"));
    QVERIFY(window().lbl_Progress->isHidden());
    QVERIFY(window().simg_Jpg->isEnabled() && window().btn_Start->isEnabled() && window().sed_W->isEnabled());
}

void TestBatch::indicatorStopsBeforeTheMessage()
{
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    bool stoppedAtMessage = false;
    // Runs at the moment a dialog is called, which captures the state of the window behind the
    // message. It refers to a local variable, so no dialog may be called once this function has
    // returned.
    dialogs_->onCall = [&](const ScriptedDialogs::Call&) {
        stoppedAtMessage = window().pBar_Tran->isHidden() && !window().pBar_Tran->isEnabled()
                           && window().lbl_Progress->isHidden() && window().btn_Start->isEnabled();
    };

    QVERIFY(runBatch());

    // The flag starts as false, so this fails as well when no message came at all.
    QVERIFY(stoppedAtMessage);
    QVERIFY(!window().pBar_Tran->isRunning());
}

void TestBatch::windowAnswersDuringTheBatch()
{
    // Large enough that the conversions outlast several turns of the event loop (of 10 ms at least).
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"), QStringLiteral("d.jpg")},
                 4000, 3000);
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    int ticksWhileRunning = 0;
    QTimer ticker;
    // A timer with interval 0 fires whenever the event loop has nothing else to do, so it ticks as
    // often as the window is free to respond.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] { ticksWhileRunning += window().isBatchRunning() ? 1 : 0; });
    ticker.start();

    QVERIFY(runBatch());
    ticker.stop();

    // If the conversions ran in the window's own thread, the loop could not turn between them and
    // the ticks would stay below two.
    QVERIFY2(ticksWhileRunning >= 2, qPrintable(QString::number(ticksWhileRunning)));
    QCOMPARE(outputs(outputFolder()).size(), 4);
}

void TestBatch::optionsChangedDuringTheBatchDoNotReachIt()
{
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    window().sed_W->setValue(100);
    window().cbx_Fixed->setChecked(true);
    window().cbx_OrgW->setChecked(true);
    window().cbx_Rotate->setCurrentIndex(4);
    const QString laterFolder = work_->filePath(QStringLiteral("later"));
    QVERIFY(QDir().mkpath(laterFolder));

    // The options and the destination must be taken during this call. The changes below come
    // before the event loop runs again, so options read later would show in the outputs.
    window().btn_StartClick(&window());
    window().sed_W->setValue(60);
    window().cbx_Rotate->setCurrentIndex(0);
    window().lbl_NewPath->setText(native(laterFolder));
    QVERIFY(waitForTheBatch());

    for (const char* name : {"NEW_a.jpg", "NEW_b.jpg"}) {
        const fixture::Image output =
            fixture::decodeJpeg(fixture::readFile(QDir(outputFolder()).filePath(name).toStdString()));
        // Width 100 gives 100 x 75, and the quarter turn makes it 75 x 100. With the later values
        // it would be 60 x 45 and not turned.
        QCOMPARE(QSize(output.width, output.height), QSize(75, 100));
    }
    QCOMPARE(outputs(laterFolder), QStringList());
}

void TestBatch::secondPressDuringABatchStartsNothing()
{
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();

    // The first click starts the batch and disables the button, so the second one is ignored by
    // Qt. The direct call after them gets past the button and has to be refused by the handler
    // itself.
    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    window().btn_StartClick(&window());
    QVERIFY(waitForTheBatch());

    QCOMPARE(outputs(outputFolder()).size(), 3);
    QCOMPARE(dialogs_->callsOf(ScriptedDialogs::Kind::Message).size(), 1);
    QCOMPARE(messagesWith(kDone), 1);
    QVERIFY(window().pBar_Tran->isHidden());

    // Over, the button works again.
    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    QVERIFY(waitForTheBatch());
    // The recorded calls are not cleared in between, so the count covers both batches.
    QCOMPARE(messagesWith(kDone), 2);
}

void TestBatch::listChangedDuringTheBatch_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("list emptied") << "clear";
    QTest::newRow("refilled shorter, second flagged") << "refill";
    QTest::newRow("later entries unflagged") << "unflag";
}

// The work list was taken when Start was pressed; what happens to the list afterwards does not change it.
void TestBatch::listChangedDuringTheBatch()
{
    QFETCH(QString, change);
    writeSources({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"), QStringLiteral("d.jpg")});
    const QString otherFolder = work_->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(otherFolder));
    // Names that do not occur in the source folder, so an output made from the refilled list would
    // show up at once.
    for (const char* name : {"x.jpg", "y.jpg"})
        fixture::writeJpeg(QDir(otherFolder).filePath(name).toStdString(), fixture::quadrants(20, 10));
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();

    window().btn_StartClick(&window());
    ThumbnailList& list = *window().simg_Jpg;
    if (change == QLatin1String("clear")) {
        list.beginUpdate();
        list.clear();
        list.endUpdate();
    } else if (change == QLatin1String("refill")) {
        fillList(otherFolder);
        // y.jpg is flagged while the batch runs. Neither it nor x.jpg may be converted.
        list.setSelected(1, true);
    } else {
        // Starts at 1, so a.jpg stays flagged. A batch that asked the list again for each file
        // would stop after it.
        for (int index = 1; index < list.count(); ++index)
            list.setSelected(index, false);
    }
    QVERIFY(waitForTheBatch());

    // The same four outputs for each row, whatever was done to the list.
    QCOMPARE(outputs(outputFolder()), (QStringList{"NEW_a.jpg", "NEW_b.jpg", "NEW_c.jpg", "NEW_d.jpg"}));
    QCOMPARE(messagesWith(kDone), 1);
}

void TestBatch::escapeCancelsTheBatch()
{
    const QStringList names = selectLongBatch();
    // Key presses go to the focus widget, and there is one only while the window is active.
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));

    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    // The focus is looked up after the click, because Start disables controls and may move it. The
    // window itself receives the key when no widget has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(), Qt::Key_Escape);
    QVERIFY(waitForTheBatch());

    // What was written is the start of the list, as many files as the message says, and nothing else.
    const QStringList written = outputs(outputFolder());
    // Strictly fewer than twelve: the cancel must take effect before the list is finished.
    // selectLongBatch() makes the pictures large for this reason.
    QVERIFY(written.size() < names.size());
    for (qsizetype index = 0; index < written.size(); ++index)
        QCOMPARE(written.at(index), QStringLiteral("NEW_") + names.at(index));
    // Listing hidden files too would reveal a partly written file that the plain listing leaves
    // out.
    QCOMPARE(QDir(outputFolder()).entryList(QDir::Files | QDir::Hidden).size(), written.size());
    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    // The number in the message must match the files on disk: with three outputs written, the
    // second line ends in "3 / 12".
    QCOMPARE(messages.at(0).text, QStringLiteral("轉換已取消\n已完成 %1 / 12").arg(written.size()));
    QCOMPARE(messages.at(0).caption, QStringLiteral("系統訊息"));
    QCOMPARE(messages.at(0).icon, Dialogs::Icon::Information);
    QVERIFY(window().pBar_Tran->isHidden() && !window().pBar_Tran->isRunning());

    // Esc outside a batch starts and stops nothing.
    QTest::keyClick(&window(), Qt::Key_Escape);
    // Still the one message of the cancelled batch.
    QCOMPARE(dialogs_->callsOf(ScriptedDialogs::Kind::Message).size(), 1);
}

// A single large picture: Esc does not wait for its conversion, which leaves nothing behind.
void TestBatch::escapeStopsTheConversionInFlight()
{
    // One large progressive picture takes long to convert, so the cancel has to interrupt the work
    // itself: there is no gap between two files to stop in.
    fixture::writeFile(QDir(sourceFolder()).filePath(QStringLiteral("large.jpg")).toStdString(),
                       fixture::encodeJpeg(fixture::gradient(4500, 4500), 90, fixture::ScanLayout::Progressive));
    fillList(sourceFolder());
    window().simg_Jpg->selectAll();
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));

    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    // Lets the event loop run for a moment so that the conversion is under way when the key
    // arrives.
    QTest::qWait(50);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(), Qt::Key_Escape);
    QVERIFY(waitForTheBatch());

    QCOMPARE(QDir(outputFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QList<ScriptedDialogs::Call> messages = dialogs_->callsOf(ScriptedDialogs::Kind::Message);
    QCOMPARE(messages.size(), 1);
    // The interrupted file does not count as done, so the message says 0 of 1.
    QCOMPARE(messages.at(0).text, QStringLiteral("轉換已取消\n已完成 0 / 1"));
    QCOMPARE(messages.at(0).caption, QStringLiteral("系統訊息"));
}

void TestBatch::closingTheWindowCancelsTheBatchAndSavesTheSettings()
{
    const QStringList names = selectLongBatch();
    window().sed_Q->setValue(77);

    QTest::mouseClick(window().btn_Start, Qt::LeftButton);
    QVERIFY(window().close());

    // Checked without waiting: close() itself must see the batch to its end, since the window may
    // be destroyed right afterwards.
    QVERIFY(!window().isBatchRunning());
    QVERIFY(!window().myReg);
    const QStringList written = outputs(outputFolder());
    QVERIFY(written.size() < names.size());
    QCOMPARE(QDir(outputFolder()).entryList(QDir::Files | QDir::Hidden).size(), written.size());
    for (qsizetype index = 0; index < written.size(); ++index)
        QCOMPARE(written.at(index), QStringLiteral("NEW_") + names.at(index));
    // Nothing more comes of the batch: no message now, none later.
    QTest::qWait(100);
    // A cancel by Esc shows a message. Closing the window must not, neither at once nor during the
    // 100 ms in which late events are processed.
    QCOMPARE(dialogs_->count(ScriptedDialogs::Kind::Message), 0);
    SettingsStore store;
    QVERIFY(store.openKey(QString::fromLatin1(kProgramSettingsKey), false));
    // Read through a separate store object, so the value has really been saved and is not just
    // remembered by the window.
    QCOMPARE(store.readString(QStringLiteral("SED_Q")), QStringLiteral("77"));
}

void TestBatch::folderPickerStartsAtTheWorkingDirectory()
{
    // A folder restored into the label does not change where the picker opens.
    window().lbl_NewPath->setText(native(outputFolder()));
    // An empty answer stands for a cancelled dialog. The test needs just the call that was
    // recorded, with the folder the picker was opened at.
    dialogs_->folderPicks.enqueue(std::nullopt);

    QTest::mouseClick(window().btn_NewPath, Qt::LeftButton);

    const QList<ScriptedDialogs::Call> picks = dialogs_->callsOf(ScriptedDialogs::Kind::PickFolder);
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks.at(0).owner, &window());
    QCOMPARE(picks.at(0).caption, QStringLiteral("請選擇轉圖存入的路徑"));
    QCOMPARE(picks.at(0).initialFolder, native(QDir::currentPath()));
}

void TestBatch::folderPickerRemembersTheLastFolder_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain folder") << "WORK/out" << "WORK/out";
    QTest::newRow("trailing separator dropped") << "WORK/out/" << "WORK/out";
    // For a root the separator is the whole path, so dropping it would leave no folder at all.
    QTest::newRow("root keeps its separator") << QDir::rootPath() << QDir::rootPath();
}

void TestBatch::folderPickerRemembersTheLastFolder()
{
    QFETCH(QString, picked);
    QFETCH(QString, label);
    // The temporary folder's path is not known when the rows are built, so WORK marks its place
    // and is replaced here.
    picked.replace(QLatin1String("WORK"), work_->path());
    label = native(label.replace(QLatin1String("WORK"), work_->path()));
    // Two answers for two presses: the first picks the folder, and the second cancels and serves
    // to show where the picker opens next.
    dialogs_->folderPicks.enqueue(native(picked));
    dialogs_->folderPicks.enqueue(std::nullopt);

    window().btn_NewPathClick(&window());
    window().btn_NewPathClick(&window());

    QCOMPARE(window().lbl_NewPath->text(), label);
    const QList<ScriptedDialogs::Call> picks = dialogs_->callsOf(ScriptedDialogs::Kind::PickFolder);
    QCOMPARE(picks.size(), 2);
    QCOMPARE(picks.at(1).initialFolder, label);
}

void TestBatch::folderPickerFallsBackWhenItsFolderIsGone()
{
    const QString gone = work_->filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    dialogs_->folderPicks.enqueue(native(gone));
    window().btn_NewPathClick(&window());
    // The folder vanishes after the picker has remembered it, so the next opening needs another
    // place to start.
    QVERIFY(QDir(gone).removeRecursively());
    // The working directory of the moment the picker opens, not of the program's start.
    const QString startDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(outputFolder()));

    window().btn_NewPathClick(&window());
    // The working directory belongs to the whole process. It is put back before the comparisons,
    // which may return early, and before cleanup() removes the folder it points to.
    QVERIFY(QDir::setCurrent(startDirectory));

    const QList<ScriptedDialogs::Call> picks = dialogs_->callsOf(ScriptedDialogs::Kind::PickFolder);
    QCOMPARE(picks.size(), 2);
    // Compared in canonical form because the current directory can be reported with symbolic links
    // resolved, while the temporary path may contain one.
    QCOMPARE(picks.at(1).initialFolder, native(QDir(outputFolder()).canonicalPath()));
    // The fallback affects where the picker opens. The label keeps the vanished folder until
    // another one is chosen.
    QCOMPARE(window().lbl_NewPath->text(), native(gone));
}

void TestBatch::cancelledFolderPickChangesNothing()
{
    dialogs_->folderPicks.enqueue(native(outputFolder()));
    window().btn_NewPathClick(&window());
    // Differs from the folder just picked and has blanks at both ends, so a label that was
    // rewritten or trimmed would be noticed.
    window().lbl_NewPath->setText(QStringLiteral("  kept as typed "));

    dialogs_->folderPicks.enqueue(std::nullopt);
    window().btn_NewPathClick(&window());
    window().btn_NewPathClick(&window());

    QCOMPARE(window().lbl_NewPath->text(), QStringLiteral("  kept as typed "));
    // The picker's remembered folder is separate from the label: neither the typed text nor a
    // cancel changes it.
    QCOMPARE(window().FolderDialog1.folder, native(outputFolder()));
}

// The application object of the program, so that an error escaping a handler is handled as in use.
int main(int argc, char** argv)
{
    // Must exist before any widget is made. cleanup() casts qApp to this type, so a plain
    // QApplication would not do.
    VelmoraApplication application(argc, argv);
    TestBatch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_batch.moc"
