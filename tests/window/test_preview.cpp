/*
 * Checks the figures that the main window shows for an output before it is converted, and the
 * ConversionPreview behind them, against real conversions of small test files. The window tests
 * enter a folder, set options through the controls with apply() and wait until shownPreview()
 * holds a value; a change of options empties it at once, and that is what makes the wait
 * meaningful. One test then runs the batch and compares the written file with the figures. The
 * last two tests drive a ConversionPreview of their own and count its ready() signals.
 */
#include "app/main_window.h"

#include "grainy_image.h"
#include "jpeg_fixture.h"
#include "system/application.h"
#include "widgets/directory_tree.h"
#include "widgets/panel.h"
#include "widgets/spin_edit.h"
#include "thumbnails/thumbnail_list.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace {

// Options as the user sets them, each through its control.
struct OptionSet {
    enum class Mode { Fixed, FitWidth, FitHeight, Percentage };
    // The data rows fill these fields by position, so their order here must not change without
    // changing the rows.
    Mode mode = Mode::Fixed;
    int width = 320;
    int height = 240;
    // Used in percentage mode only, where width and height are ignored in turn.
    int percent = 50;
    bool square = false;
    int rotation = 0;       // item of cbx_Rotate
    int quality = 90;
    bool smooth = false;
    // In KB of 1024 bytes; 0 means no limit.
    int maxKb = 0;
};

} // namespace

// OptionSet needs this to be a column of test data, ConversionPreviewResult to be read back from a
// recorded signal. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(OptionSet)
Q_DECLARE_METATYPE(ConversionPreviewResult)

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void figuresAreWhatTheBatchWrites_data();
    void figuresAreWhatTheBatchWrites();
    void followsEveryOptionChange();
    void onlyTheLastOfQuickChangesCounts();
    void smoothAndLimitChangeTheFigures();
    void backToWhatIsShownConvertsNothing();
    void anotherImageClearsTheFiguresAtOnce();
    void optionsSetOutsideTheBandsAskAgain_data();
    void optionsSetOutsideTheBandsAskAgain();
    void failedConversionShowsANoteAndNoDialog();
    void staleRequestsNeverReport();
    void outputTooLargeForJpegIsRefused();

private:
    TForm_DoreRod& window() { return *window_; }
    QString sourceFolder() const { return work_->filePath(QStringLiteral("src")); }
    QString outputFolder() const { return work_->filePath(QStringLiteral("out")); }
    void enterSources();
    void apply(const OptionSet& options);
    [[nodiscard]] bool waitForThePreview();

    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TForm_DoreRod> window_;
    ScriptedDialogs* dialogs_ = nullptr;
};

// Two sources of different proportions, 1200 x 900 and 640 x 400, so the height of a preview tells
// which image it belongs to. They are written before the window opens, and a.jpg sorts first, so
// it is the one shown on entering the folder.
void TestPreview::init()
{
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsFolder_->isValid() && work_->isValid());
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("src")));
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("out")));
    fixture::writeJpeg(QDir(sourceFolder()).filePath("a.jpg").toStdString(), grainyImage(1200, 900, 1), 92);
    fixture::writeJpeg(QDir(sourceFolder()).filePath("b.jpg").toStdString(), fixture::quadrants(640, 400), 92);

    window_ = makeScriptedWindow(dialogs_);
    QVERIFY(showAndRestore(*window_));
    dialogs_->clear();
    window_->lbl_NewPath->setText(QDir::toNativeSeparators(outputFolder()));
}

// The window goes before the folders, as it may still be converting a file in them.
void TestPreview::cleanup()
{
    window_.reset();
    work_.reset();
    settingsFolder_.reset();
}

// Entering the folder shows its first image in the details panel.
void TestPreview::enterSources()
{
    window().dir_Source->setFolder(QDir::toNativeSeparators(sourceFolder()));
    QCOMPARE(window().lbl_Filename->text(), QStringLiteral("a.jpg"));
}

// Uses click() for the boxes, since setChecked() would not emit clicked() and the window's
// handlers for it would not run.
void TestPreview::apply(const OptionSet& options)
{
    TForm_DoreRod& w = window();
    switch (options.mode) {
    case OptionSet::Mode::Percentage:
        w.cbx_Ratio->click();
        w.sed_Ratio->setValue(options.percent);
        break;
    case OptionSet::Mode::Fixed:
        if (!w.cbx_Fixed->isChecked())
            w.cbx_Fixed->click();
        break;
    case OptionSet::Mode::FitWidth:
        w.cbx_OrgW->click();
        break;
    case OptionSet::Mode::FitHeight:
        w.cbx_OrgH->click();
        break;
    }
    // The mode is chosen first, then both sizes are set even when it uses only one; setValue()
    // works on a disabled field too.
    if (options.mode != OptionSet::Mode::Percentage) {
        w.sed_W->setValue(options.width);
        w.sed_H->setValue(options.height);
    }
    // A click flips the box, so it is made only when the state differs from the one wanted.
    if (options.square != w.cbx_Square->isChecked())
        w.cbx_Square->click();
    w.cbx_Rotate->setCurrentIndex(options.rotation);
    w.sed_Q->setValue(options.quality);
    if (options.smooth != w.cbx_Smooth->isChecked())
        w.cbx_Smooth->click();
    w.sed_MaxKb->setValue(options.maxKb);
}

// Returns at once if figures are already showing, so it waits for new ones only after a change
// that withdrew the old. A failed conversion counts as a value too; callers who need a picture
// check converted.
bool TestPreview::waitForThePreview()
{
    return QTest::qWaitFor([this] { return window().shownPreview().has_value(); }, 20000);
}

// Rows cover each sizing mode, turning, the square, the smooth mode and the limit in its three
// outcomes: one met without effect, one that may cost quality, and 1 KB, which a picture of 1200 x
// 900 cannot meet.
void TestPreview::figuresAreWhatTheBatchWrites_data()
{
    using Mode = OptionSet::Mode;
    QTest::addColumn<OptionSet>("options");
    QTest::newRow("fixed size") << OptionSet{};
    QTest::newRow("fit to width, square, turned")
        << OptionSet{Mode::FitWidth, 500, 240, 50, true, 1, 90, false, 0};
    QTest::newRow("fit to height") << OptionSet{Mode::FitHeight, 320, 300, 50, false, 0, 75, false, 0};
    QTest::newRow("percentage") << OptionSet{Mode::Percentage, 320, 240, 35, false, 5, 90, false, 0};
    QTest::newRow("smooth, fit to width") << OptionSet{Mode::FitWidth, 800, 240, 50, false, 0, 90, true, 0};
    QTest::newRow("smooth, square") << OptionSet{Mode::FitWidth, 400, 240, 50, true, 0, 90, true, 0};
    QTest::newRow("smooth, enlarged") << OptionSet{Mode::Percentage, 320, 240, 150, false, 0, 90, true, 0};
    QTest::newRow("limit that fits") << OptionSet{Mode::FitWidth, 600, 240, 50, false, 0, 90, false, 5000};
    QTest::newRow("limit below the chosen quality's size")
        << OptionSet{Mode::FitWidth, 800, 240, 50, false, 0, 90, false, 90};
    QTest::newRow("limit nothing reaches") << OptionSet{Mode::Percentage, 320, 240, 100, false, 0, 90, true, 1};
}

// The preview's pixel size and byte count are those of the file the batch then writes.
void TestPreview::figuresAreWhatTheBatchWrites()
{
    QFETCH(OptionSet, options);
    enterSources();
    apply(options);
    QVERIFY(waitForThePreview());
    // Copied, because the batch refills the list and the window then sets its preview anew.
    const ConversionPreviewResult preview = *window().shownPreview();
    QVERIFY(preview.converted);

    window().simg_Jpg->setCurrentIndex(0);
    window().simg_Jpg->setSelected(0, true);
    window().btn_StartClick(window().btn_Start);
    QVERIFY(QTest::qWaitFor([this] { return !window().isBatchRunning(); }, 30000));
    const QString output = QDir(outputFolder()).filePath(QStringLiteral("NEW_a.jpg"));
    QCOMPARE(QFileInfo(output).size(), qint64(preview.bytes));
    const fixture::Image written = fixture::decodeJpeg(fixture::readFile(output.toStdString()));
    QCOMPARE(QSize(written.width, written.height), QSize(preview.width, preview.height));
    // The limit counts as kept when the size equals it: 90 KB is 92160 bytes, and only more than
    // that is over.
    QCOMPARE(preview.overLimit, options.maxKb > 0 && preview.bytes > std::uint64_t(options.maxKb) * 1024);
    // The limit may lower the quality but must not raise it above the chosen one.
    QCOMPARE(preview.quality <= options.quality, true);

    // The panel says it in two lines: the size in pixels, then in KB, and what the limit did.
    const QStringList lines = window().lbl_Preview->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("→ %1 x %2").arg(preview.width).arg(preview.height));
    // KB are rounded up to the next tenth, so a file is not shown smaller than it is: 1025 bytes
    // give 10.01 tenths, rounded up to 11 and shown as 1.1 KB.
    QVERIFY(lines[1].startsWith(QString::number(std::ceil(preview.bytes * 10.0 / 1024) / 10, 'f', 1) + " KB"));
    QCOMPARE(lines[1].endsWith(QStringLiteral("超過上限")), preview.overLimit);
    // The quality is named only when it was lowered and the limit was met; an output over the
    // limit has its own ending instead.
    QCOMPARE(lines[1].contains(QStringLiteral("畫質")), !preview.overLimit && preview.quality < options.quality);
    // The refill after the batch shows the same figures again, without converting anything.
    QVERIFY(window().shownPreview().has_value());
    QCOMPARE(window().shownPreview()->bytes, preview.bytes);
}

void TestPreview::followsEveryOptionChange()
{
    enterSources();
    apply(OptionSet{OptionSet::Mode::FitWidth, 300});
    QVERIFY(waitForThePreview());
    // 300 is a quarter of the source's 1200, so the height is a quarter of 900.
    QCOMPARE(window().shownPreview()->width, 300);
    QCOMPARE(window().shownPreview()->height, 225);

    // The window does not wait: the figures are withdrawn at once, and come back when ready.
    QTest::keyClick(window().sed_W->lineEdit(), Qt::Key_Up);
    QVERIFY(!window().shownPreview());
    QVERIFY(waitForThePreview());
    // One Up key moves the width by 10.
    QCOMPARE(window().shownPreview()->width, 310);

    // Read from the preview and not written as a number, because 310 x 3 / 4 is 232.5 and the
    // rounding is the converter's. The quarter turn below must swap exactly these two values.
    const int upright = window().shownPreview()->height;
    window().cbx_Rotate->setCurrentIndex(1);
    QVERIFY(waitForThePreview());
    QCOMPARE(window().shownPreview()->width, upright);
    QCOMPARE(window().shownPreview()->height, 310);

    // Taken after the turn, so that only the quality differs between the two sizes compared.
    const std::uint64_t atNinety = window().shownPreview()->bytes;
    window().sed_Q->setValue(40);
    QVERIFY(waitForThePreview());
    QVERIFY(window().shownPreview()->bytes < atNinety);
    QCOMPARE(window().shownPreview()->quality, 40);
}

// Grain drawn smaller is averaged away by the smooth mode, which the encoder repays; a limit
// below the size at the chosen quality lowers the quality until the output fits.
void TestPreview::smoothAndLimitChangeTheFigures()
{
    enterSources();
    apply(OptionSet{OptionSet::Mode::FitWidth, 500});
    QVERIFY(waitForThePreview());
    const ConversionPreviewResult exact = *window().shownPreview();
    QCOMPARE(exact.quality, 90);

    window().cbx_Smooth->click();
    QVERIFY(waitForThePreview());
    const ConversionPreviewResult smooth = *window().shownPreview();
    QCOMPARE(QSize(smooth.width, smooth.height), QSize(exact.width, exact.height));
    QVERIFY(smooth.bytes < exact.bytes);

    // Half the size just measured, in whole KB, so quality 90 cannot fit. With 61000 bytes it
    // would be 59 KB, then a limit of 29.
    const int maxKb = int(smooth.bytes / 1024 / 2);
    window().sed_MaxKb->setValue(maxKb);
    QVERIFY(waitForThePreview());
    const ConversionPreviewResult limited = *window().shownPreview();
    QVERIFY(!limited.overLimit);
    QVERIFY(limited.bytes <= std::uint64_t(maxKb) * 1024);
    QVERIFY(limited.quality < 90);
    QVERIFY(window().lbl_Preview->text().endsWith(QStringLiteral(" 畫質 %1").arg(limited.quality)));
}

// Stepping through values converts where the user stops; what was under way is dropped.
void TestPreview::onlyTheLastOfQuickChangesCounts()
{
    enterSources();
    apply(OptionSet{OptionSet::Mode::FitWidth, 300});
    QVERIFY(waitForThePreview());
    // Eight steps of 10 take the width from 300 to 380. The short wait lets the event loop run
    // between keys, so that timers and results get their chance to interfere.
    for (int step = 0; step < 8; ++step) {
        QTest::keyClick(window().sed_W->lineEdit(), Qt::Key_Up);
        QTest::qWait(40);
    }
    QVERIFY(waitForThePreview());
    QCOMPARE(window().shownPreview()->width, 380);
    // Nothing stale arrives afterwards.
    QTest::qWait(3 * ConversionPreview::kSettleMilliseconds);
    QCOMPARE(window().shownPreview()->width, 380);
}

// Changing an option and changing it back shows the figures again at once.
void TestPreview::backToWhatIsShownConvertsNothing()
{
    enterSources();
    QVERIFY(waitForThePreview());
    const std::uint64_t bytes = window().shownPreview()->bytes;
    // Any option would do; this one is flipped and flipped back, so the options end equal to those
    // the figures were made with.
    window().cbx_Center->setChecked(!window().cbx_Center->isChecked());
    QVERIFY(!window().shownPreview());
    window().cbx_Center->setChecked(!window().cbx_Center->isChecked());
    // Checked without waiting: a new conversion would not be finished at this point.
    QVERIFY(window().shownPreview().has_value());
    QCOMPARE(window().shownPreview()->bytes, bytes);
    QVERIFY(window().lbl_Preview->text().startsWith(QStringLiteral("→ ")));
}

void TestPreview::anotherImageClearsTheFiguresAtOnce()
{
    enterSources();
    apply(OptionSet{OptionSet::Mode::FitWidth, 320});
    QVERIFY(waitForThePreview());
    // 320 wide gives 240 high for a.jpg. For b.jpg, halved from 640 x 400, it gives 200, so the
    // last comparison cannot pass on the first image's figures.
    QCOMPARE(window().shownPreview()->height, 240);

    QTest::mouseClick(window().simg_Jpg->viewport(), Qt::LeftButton, {}, window().simg_Jpg->entryRect(1).center());
    QCOMPARE(window().lbl_Filename->text(), QStringLiteral("b.jpg"));
    QVERIFY(!window().shownPreview());
    // The text must go together with the figures, or the old size would stand beside the new file
    // name.
    QVERIFY(window().lbl_Preview->text().isEmpty());
    QVERIFY(waitForThePreview());
    QCOMPARE(window().shownPreview()->height, 200);
}

// The colour picker and a saved set change options without a control of the bands: the figures
// are withdrawn at once all the same, and come back.
void TestPreview::optionsSetOutsideTheBandsAskAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("colour picked") << "colour";
    QTest::newRow("saved set chosen") << "set";
    QTest::newRow("outline left out") << "outline";
}

void TestPreview::optionsSetOutsideTheBandsAskAgain()
{
    QFETCH(QString, change);
    enterSources();
    // Fitted to 320 the picture is 320 x 240, and the square leaves 80 rows free. Without that
    // free space a new background colour would not change the output.
    OptionSet square{OptionSet::Mode::FitWidth, 320};
    square.square = true;
    apply(square);
    window().cbx_Center->setChecked(true);
    QVERIFY(waitForThePreview());
    const ConversionPreviewResult before = *window().shownPreview();

    if (change == QLatin1String("colour")) {
        // Queued before the click, which opens the picker and takes the answer.
        dialogs_->colourPicks.enqueue(QColor(20, 120, 40));
        QTest::mouseClick(window().pal_BGcolor, Qt::LeftButton);
    } else {
        velmora::OptionSet set = window().currentOptionSet(QStringLiteral("小圖"));
        if (change == QLatin1String("outline"))
            set.options.outline = false;
        else
            set.options.width = 200;
        window().setOptionSets({set});
        window().cbx_Preset->setCurrentIndex(0);
        // Setting the index from code does not count as a user's choice, so the handler is called
        // by hand to apply the set.
        window().cbx_PresetChange(window().cbx_Preset);
    }
    QVERIFY(!window().shownPreview());
    QVERIFY(waitForThePreview());
    // The set changes the width, which can be compared exactly. Colour and outline leave the size
    // in pixels alone, so there only the byte count shows that the picture was converted again.
    if (change == QLatin1String("set"))
        QCOMPARE(window().shownPreview()->width, 200);
    else
        QVERIFY(window().shownPreview()->bytes != before.bytes);
}

void TestPreview::failedConversionShowsANoteAndNoDialog()
{
    // Named to sort before a.jpg, so that it is the first image and is shown on entering the
    // folder.
    QFile notAJpeg(QDir(sourceFolder()).filePath(QStringLiteral("0.jpg")));
    QVERIFY(notAJpeg.open(QIODevice::WriteOnly));
    notAJpeg.write("not a picture");
    notAJpeg.close();
    window().dir_Source->setFolder(QDir::toNativeSeparators(sourceFolder()));
    QCOMPARE(window().lbl_Filename->text(), QStringLiteral("0.jpg"));
    QVERIFY(waitForThePreview());
    // A failure is a result as well: it ends the wait and carries its text, but no converted
    // picture.
    QVERIFY(!window().shownPreview()->converted);
    QCOMPARE(window().lbl_Preview->text(), QStringLiteral("無法轉換"));
    // The conversion's own text, then what it means to the seller.
    QCOMPARE(window().lbl_Preview->toolTip(),
             QStringLiteral("JPEG error #53\n不是 JPEG 圖檔（可能是其他格式或改過副檔名）"));
    QVERIFY(dialogs_->calls.isEmpty());
}

// A request that a newer one overtook, or that was cancelled, is never reported, also when its
// conversion was already under way; the newest one is, once.
void TestPreview::staleRequestsNeverReport()
{
    const std::filesystem::path large = QDir(sourceFolder()).filePath("a.jpg").toStdString();
    const std::filesystem::path small = QDir(sourceFolder()).filePath("b.jpg").toStdString();
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::Percentage;
    // Three times 1200 x 900 is 3600 x 2700, large enough to be still converting when the next
    // request arrives.
    options.percent = 300;
    ConversionPreview preview;
    QSignalSpy reported(&preview, &ConversionPreview::ready);

    preview.request(large, options);
    QTest::qWait(ConversionPreview::kSettleMilliseconds + 20);   // under way now
    preview.cancel();
    // The same request as the cancelled one. It must not be taken for something already known, and
    // it is overtaken in turn by the small image.
    preview.request(large, options);
    QTest::qWait(ConversionPreview::kSettleMilliseconds + 20);
    options.percent = 10;
    preview.request(small, options);
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 1, 20000);
    // Leaves time for the overtaken conversions to report, if they wrongly did.
    QTest::qWait(3 * ConversionPreview::kSettleMilliseconds);
    QCOMPARE(reported.size(), 1);
    const auto result = reported.at(0).at(0).value<ConversionPreviewResult>();
    // A tenth of 640 x 400, which only the last request can give.
    QCOMPARE(QSize(result.width, result.height), QSize(64, 40));

    // Asked again with nothing changed: reported at once, without a conversion.
    preview.request(small, options);
    // Counted without waiting, so the signal must come from within request() itself.
    QCOMPARE(reported.size(), 2);
    // Destroyed while converting: it stops and returns.
    options.percent = 300;
    preview.request(large, options);
    // The local object is destroyed at the end of this function, with the enlarged image in work.
    // A destructor that did not stop the conversion would hold the test up or leave it running on
    // a dead object.
    QTest::qWait(ConversionPreview::kSettleMilliseconds + 20);
}

// An output taller than JPEG allows fails with the encoder's message, refused from its size
// before anything is drawn, on every change of the options alike.
void TestPreview::outputTooLargeForJpegIsRefused()
{
    const QString strip = work_->filePath(QStringLiteral("strip.jpg"));
    // The strip is 16 x 65500. At a width of 32 it would be 131000 rows high, at 640 forty times
    // as high, 2620000 rows. JPEG stores the height in 16 bits, so 65535 is the most it can
    // express.
    fixture::writeJpeg(strip.toStdString(), fixture::gradient(16, 65500), 80);
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    ConversionPreview preview;
    QSignalSpy reported(&preview, &ConversionPreview::ready);

    for (const int width : {32, 640}) {
        options.width = width;
        preview.request(strip.toStdString(), options);
        // The second width must bring a signal of its own: a failure is reported again for changed
        // options and not passed over in silence.
        QTRY_COMPARE_WITH_TIMEOUT(reported.size(), width == 32 ? 1 : 2, 20000);
        const auto result = reported.last().at(0).value<ConversionPreviewResult>();
        QVERIFY(!result.converted);
        QCOMPARE(result.failure, QStringLiteral("JPEG error #41"));
    }
}

// The application object of the program, so that an error escaping a handler is handled as in use.
int main(int argc, char** argv)
{
    // Created before the tests and alive until they have all run, since widgets need an
    // application object.
    VelmoraApplication application(argc, argv);
    TestPreview test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_preview.moc"
