// The browser side of the main window: following the directory tree, refilling the list from
// the folder and the file type, the title, the rows and columns bars, the colour schemes, and
// the details panel.

#include "app/main_window.h"

#include "jpeg_fixture.h"
#include "widgets/directory_tree.h"
#include "widgets/panel.h"
#include "system/settings_store.h"
#include "thumbnails/thumbnail_list.h"
#include "picture/picture_decoder.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QTreeWidgetItem>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

// Drives a real main window through Qt Test and reads the results back from its widgets. init()
// builds a fresh settings folder, file folder and window, and cleanup() drops them. A typical test
// writes files first, then points the tree at their folder with enter(), which refills the list,
// title and details before it returns. Tests that need key strokes, clicks, focus or visible
// geometry call showSettled() before anything else. Results that hang on thumbnail decoding are
// polled with the QTRY macros, while the rest are compared at once.
const QString kDesignTitle = QStringLiteral("岑霽開發 TX3920網拍商城 轉圖作業  V 13.04.002");

// Adds the separator only where it is missing, so on Unix "/" stays "/" and "/tmp" becomes
// "/tmp/". The root is the one path that normally arrives with its separator already there.
QString withSeparator(const QString& folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    return native.endsWith(QDir::separator()) ? native : native + QDir::separator();
}

// Writes JPEG data whatever the extension says, so a "c.png" or "i.txt" made through here holds
// JPEG bytes too. Tests of the listing therefore depend on the names.
void writeJpeg(const QString& path, QSize size)
{
    fixture::writeJpeg(path.toStdString(), fixture::gradient(size.width(), size.height()));
}

// The content is only filler, which is enough for tests that read a file's name, date and length.
// A failed QVERIFY leaves just this helper: the failure is recorded, but the calling test runs on.
void writeBytes(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));   // sparse where the file system allows it
}

// Counts the resizes a widget goes through.
class ResizeCounter : public QObject {
public:
    // Counting starts at construction, so create it after the window has been shown and laid out;
    // otherwise the resizes of the first layout are counted too.
    explicit ResizeCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        // False lets the event go on to the widget; true would swallow it and change the behaviour
        // being measured.
        return false;
    }
};

// A click where the user would make it: on whatever widget of the list lies under the point.
void clickInList(ThumbnailList& list, QPoint listPosition, Qt::KeyboardModifiers modifiers = {})
{
    // QTest::mouseClick delivers straight to the widget it is given, even if another one covers
    // it. Looking up the child under the point first is what lets a label lying over a button
    // catch the click, as it would for a user.
    QWidget* target = list.childAt(listPosition);
    if (!target)
        target = &list;
    // The position must be in the target's own coordinates, hence the mapping from the list.
    QTest::mouseClick(target, Qt::LeftButton, modifiers, target->mapFrom(&list, listPosition));
}

QStringList captions(const ThumbnailList& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.caption(i);
    return texts;
}

} // namespace

// Qt Test runs the private slots by itself, with init() and cleanup() around each of them, and
// around each row where a matching _data slot supplies rows. No test can rely on what another one
// left behind.
class TestFormBrowser : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void treeChangeRefillsListAndTitle();
    void folderGetsOneTrailingSeparator_data();
    void folderGetsOneTrailingSeparator();
    void fileTypePickRefills();
    void allPicturesListsEveryReadableFile();
    void refillOfCurrentEntryZeroLeavesItUnflagged();
    void refillMakesEntryZeroCurrentAndFlagged();
    void emptyFolderClearsDetailsAndKeepsCurrentIndex();
    void unlistableFolderGivesEmptyList();
    void refillGivesListTheFocus();

    void barsSetRowsOrColumns_data();
    void barsSetRowsOrColumns();
    void userMovesRowBar();

    void backgroundPickAppliesSchemeAndRepaintsBars_data();
    void backgroundPickAppliesSchemeAndRepaintsBars();
    void userPicksBackground();

    void detailsAfterRefillShowUndecodedSize();
    void realSizeShownOnceDecoded();
    void orientationChoiceRefreshesTheSize();
    void ctrlClickReshowsCurrentEntry();
    void detailsShowDateAndSize_data();
    void detailsShowDateAndSize();
    void vanishedFileShowsTodayAndNoSize();
    void longFileNameStaysInsidePanel();
    void hintIsTheCaption();
    void outputFolderTooltipIsTheWholePath();

    void treeHighlightReturnsWhenAFolderCannotBeEntered();
    void startsWithTheFocusOnTheList();
    void outputFolderLeavesTheNavigatorFree();

private:
    TForm_DoreRod& window() { return *window_; }
    void showSettled();
    QString photoFolder(const QStringList& names, QSize size = QSize(64, 48));
    void enter(const QString& folder);
    void clickEntry(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Members are destroyed in reverse order, so the window goes before the two folders even if
    // cleanup() did not run. Keep the window last among the owners.
    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<TForm_DoreRod> window_;
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestFormBrowser::init()
{
    // The details panel writes dates and numbers by the default locale, so it is fixed here and
    // the expected texts do not depend on the machine.
    QLocale::setDefault(QLocale::c());
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsFolder_->isValid() && files_->isValid());
    // Comes last, so that the settings folder is already in place when the window is made.
    window_ = makeScriptedWindow(dialogs_);
}

void TestFormBrowser::cleanup()
{
    // The window is dropped while its folders still exist. The locale is put back at the end
    // because detailsShowDateAndSize() changes it for the whole process.
    window_.reset();
    files_.reset();
    settingsFolder_.reset();
    QLocale::setDefault(QLocale::c());
}

// Shows the window and lets the start-up restore run on the empty store, so that nothing it
// does can overtake what a test sets afterwards.
void TestFormBrowser::showSettled()
{
    QVERIFY(showAndRestore(*window_));
}

// Uses the same "photos" folder on every call, so a second call within a test adds to the first
// one's files. An empty name list gives just the folder.
QString TestFormBrowser::photoFolder(const QStringList& names, QSize size)
{
    const QString folder = files_->filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    for (const QString& name : names)
        writeJpeg(folder + QLatin1Char('/') + name, size);
    return folder;
}

// Setting the folder is enough: the tree reports the change and the window refills within this
// call, so callers compare right afterwards without waiting. Files must be on disk before it.
void TestFormBrowser::enter(const QString& folder)
{
    window_->dir_Source->setFolder(QDir::toNativeSeparators(folder));
}

// Aims at the middle of the entry as laid out in the viewport, so the window has to be shown and
// the entry visible. This goes the way of a user's pick, which moves idx; setting the current
// index from code does not.
void TestFormBrowser::clickEntry(int index, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(window_->simg_Jpg->viewport(), Qt::LeftButton, modifiers,
                      window_->simg_Jpg->entryRect(index).center());
}

void TestFormBrowser::treeChangeRefillsListAndTitle()
{
    const QString folder = photoFolder({"b.jpg", "A.JPG", "c.jpeg"});
    // A folder whose name fits the pattern must stay out of the list. The files cover the rest:
    // "A.JPG" matches "*.jpg" despite its case, "c.jpeg" does not match, and the list comes out in
    // name order though "b.jpg" was written first.
    QDir(folder).mkdir(QStringLiteral("x.jpg"));
    enter(folder);

    QCOMPARE(window().folderIn, withSeparator(folder));
    QCOMPARE(window().windowTitle(), kDesignTitle + "   [" + withSeparator(folder) + "*.jpg]");
    QCOMPARE(captions(*window().simg_Jpg), QStringList({"A.JPG", "b.jpg"}));
    QCOMPARE(window().simg_Jpg->path(1), withSeparator(folder) + "b.jpg");
    QCOMPARE(window().simg_Jpg->captionAlignment(0), Qt::Alignment(Qt::AlignCenter));
}

void TestFormBrowser::folderGetsOneTrailingSeparator_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    QTest::newRow("root keeps its one separator") << root << root;
    const QString temp = QDir::toNativeSeparators(QDir::tempPath());
    QTest::newRow("folder gets one") << temp << temp + QDir::separator();
}

void TestFormBrowser::folderGetsOneTrailingSeparator()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    window().dir_Source->setFolder(folder);
    // Called directly as well, so the outcome does not depend on whether setFolder() saw a change.
    window().dir_SourceChange(window().dir_Source);
    QCOMPARE(window().folderIn, expected);
    QVERIFY(window().windowTitle().endsWith("[" + expected + "*.jpg]"));
}

void TestFormBrowser::fileTypePickRefills()
{
    showSettled();
    enter(photoFolder({"a.jpg", "b.JPEG", "c.jpeg"}));
    QCOMPARE(captions(*window().simg_Jpg), QStringList({"a.jpg"}));

    window().cbx_Jpg->setFocus();
    // One step down from the first item, "*.jpg". The key alone has to cause the refill, as no
    // handler is called here.
    QTest::keyClick(window().cbx_Jpg, Qt::Key_Down);   // the user picks "*.jpeg"
    QCOMPARE(window().cbx_Jpg->currentText(), QString("*.jpeg"));
    QCOMPARE(captions(*window().simg_Jpg), QStringList({"b.JPEG", "c.jpeg"}));
    QVERIFY(window().windowTitle().endsWith("*.jpeg]"));
}

// The last item lists every file of a format the build reads, whatever the case of its extension;
// the six first items keep their places, so a stored choice keeps meaning the same pattern.
void TestFormBrowser::allPicturesListsEveryReadableFile()
{
    showSettled();
    const QString folder = photoFolder({"a.jpg", "b.JPEG", "c.png", "d.WebP", "e.HEIC", "f.tif", "g.bmp", "h.GIF",
                                        "i.txt", "j.jpg.bak"});
    enter(folder);
    QCOMPARE(window().cbx_Jpg->itemText(3), QString("*.png"));
    QCOMPARE(window().cbx_Jpg->itemText(5), QString("*.tiff"));
    // Set from code, so the handler is called explicitly below. Counting from the end finds the
    // item without fixing its position.
    window().cbx_Jpg->setCurrentIndex(window().cbx_Jpg->count() - 1);
    QCOMPARE(window().cbx_Jpg->currentText(), QString("所有圖片"));
    window().cbx_JpgChange(window().cbx_Jpg);
    // These three names are expected in any build. The others join only when
    // pictureFormatReadable() says the build can read their format, so the test passes with or
    // without the optional decoders. "i.txt" and "j.jpg.bak" are never expected: only the last
    // extension counts.
    QStringList expected{"a.jpg", "b.JPEG", "g.bmp"};
    const struct {
        velmora::PictureFormat format;
        const char* name;
    } others[] = {{velmora::PictureFormat::Png, "c.png"}, {velmora::PictureFormat::WebP, "d.WebP"},
                  {velmora::PictureFormat::Heic, "e.HEIC"}, {velmora::PictureFormat::Tiff, "f.tif"},
                  {velmora::PictureFormat::Gif, "h.GIF"}};
    for (const auto& other : others)
        if (velmora::pictureFormatReadable(other.format))
            expected << other.name;
    QStringList listed = captions(*window().simg_Jpg);
    // Both lists are sorted because the expected names are gathered out of order, "g.bmp" ahead of
    // "c.png"; this test is about which files are listed, not their order.
    listed.sort(Qt::CaseInsensitive);
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(listed, expected);
    QVERIFY(window().windowTitle().endsWith("所有圖片]"));
}

// Entry 0 is already current when the list is refilled, so the current index does not change and
// nothing gets flagged. The flag set on entry 1 must be gone afterwards. The next test covers the
// other case, where the index moves from 5 to 0 and entry 0 does become flagged.
void TestFormBrowser::refillOfCurrentEntryZeroLeavesItUnflagged()
{
    enter(photoFolder({"a.jpg", "b.jpg"}));
    ThumbnailList& list = *window().simg_Jpg;
    QCOMPARE(list.currentIndex(), 0);
    QVERIFY(!list.isSelected(0));

    list.setSelected(1, true);
    window().LoadImages();
    QCOMPARE(list.currentIndex(), 0);
    QCOMPARE(list.selectedCount(), 0);
}

void TestFormBrowser::refillMakesEntryZeroCurrentAndFlagged()
{
    enter(photoFolder({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}));
    ThumbnailList& list = *window().simg_Jpg;
    list.setCurrentIndex(5);
    // Set by hand because moving the current index from code leaves idx alone. The value 5 is then
    // there to show that the refill does not touch it either.
    window().idx = 5;

    // Passes the window as the sender instead of the combo box: the handler has to work whoever
    // calls it.
    window().cbx_JpgChange(&window());
    QCOMPARE(list.currentIndex(), 0);
    QVERIFY(list.isSelected(0));
    QCOMPARE(list.selectedCount(), 1);
    QCOMPARE(window().lbl_Filename->text(), QString("0.jpg"));
    QCOMPARE(window().idx, 5);   // only a user's pick moves it
}

// Another folder's file is never described: without a current entry the panel and the preview are empty.
void TestFormBrowser::emptyFolderClearsDetailsAndKeepsCurrentIndex()
{
    enter(photoFolder({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    window().simg_Jpg->setCurrentIndex(3);
    // Still the first file: the current index was moved from code, which does not refresh the
    // details.
    QCOMPARE(window().lbl_Filename->text(), QString("a.jpg"));

    const QString empty = files_->filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    enter(empty);
    QCOMPARE(window().simg_Jpg->count(), 0);
    // The index stays at 3 with no entries left, so a current index can lie past the end of the
    // list. Code using it has to compare it with count() first.
    QCOMPARE(window().simg_Jpg->currentIndex(), 3);
    QCOMPARE(window().windowTitle(), kDesignTitle + "   [" + withSeparator(empty) + "*.jpg]");
    QCOMPARE((QStringList{window().lbl_Filename->text(), window().lbl_Pixel->text(), window().lbl_Date->text(),
                          window().lbl_Size->text(), window().lbl_Preview->text()}),
             QStringList(5, QString()));
    QVERIFY(!window().shownPreview());
}

void TestFormBrowser::unlistableFolderGivesEmptyList()
{
    const QString folder = photoFolder({"a.jpg"});
    enter(folder);
    QCOMPARE(window().simg_Jpg->count(), 1);

    QVERIFY(QDir(folder).removeRecursively());   // the folder vanishes under the tree
    // Nothing tells the window that the folder is gone, so the refill is started by hand. The list
    // and details empty, while the title goes on naming the folder.
    window().cbx_JpgChange(window().cbx_Jpg);
    QCOMPARE(window().simg_Jpg->count(), 0);
    QCOMPARE(window().windowTitle(), kDesignTitle + "   [" + withSeparator(folder) + "*.jpg]");
    QCOMPARE(window().lbl_Filename->text(), QString());
}

void TestFormBrowser::refillGivesListTheFocus()
{
    showSettled();
    // hasFocus() is true only inside the active window, so the window is activated and waited for
    // first. The focus then goes to the combo box, so that finding it on the list later can only
    // be the refill's doing.
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window().cbx_Jpg->setFocus();
    QVERIFY(window().cbx_Jpg->hasFocus());
    window().LoadImages();
    QVERIFY(window().simg_Jpg->hasFocus());
}

void TestFormBrowser::barsSetRowsOrColumns_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("startCol");
    QTest::addColumn<bool>("moveRowBar");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rowBar");
    QTest::addColumn<int>("colBar");

    // Rows and columns exclude each other, and 0 means "not set". Here the start is 4 columns;
    // moving the rows bar to 2 gives 2 rows and 0 columns and pulls the columns bar back to 0.
    // Moving the bar in use to 0 leaves both at 0, the single column of the last two rows.
    QTest::newRow("rows reset the columns bar") << 0 << 4 << true << 2 << 2 << 0 << 2 << 0;
    QTest::newRow("columns reset the rows bar") << 3 << 0 << false << 5 << 0 << 5 << 0 << 5;
    QTest::newRow("columns to other columns") << 0 << 4 << false << 7 << 0 << 7 << 0 << 7;
    QTest::newRow("rows to zero: single column") << 3 << 0 << true << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("columns to zero: single column") << 0 << 4 << false << 0 << 0 << 0 << 0 << 0;
}

void TestFormBrowser::barsSetRowsOrColumns()
{
    QFETCH(int, startRow);
    QFETCH(int, startCol);
    QFETCH(bool, moveRowBar);
    QFETCH(int, position);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, rowBar);
    QFETCH(int, colBar);

    // Code setting a bar reports the change just as the user's move does.
    window().bar_Row->setValue(startRow);
    // The order matters. For 3 rows and 0 columns, setting the rows has already put this bar at 0,
    // so this call changes nothing and the 3 rows survive, as the next check confirms.
    window().bar_Col->setValue(startCol);
    QCOMPARE(window().bar_Row->value(), startRow);
    QCOMPARE(window().simg_Jpg->columnCount(), startCol);

    (moveRowBar ? window().bar_Row : window().bar_Col)->setValue(position);
    QCOMPARE(window().simg_Jpg->rowCount(), rows);
    QCOMPARE(window().simg_Jpg->columnCount(), columns);
    QCOMPARE(window().bar_Row->value(), rowBar);
    QCOMPARE(window().bar_Col->value(), colBar);
}

void TestFormBrowser::userMovesRowBar()
{
    showSettled();
    window().bar_Col->setValue(4);
    window().bar_Row->setFocus();
    // One key press adds a single step, from 0 to 1, which is enough to replace the 4 columns by 1
    // row.
    QTest::keyClick(window().bar_Row, Qt::Key_Right);
    QCOMPARE(window().bar_Row->value(), 1);
    QCOMPARE(window().simg_Jpg->rowCount(), 1);
    QCOMPARE(window().simg_Jpg->columnCount(), 0);
    QCOMPARE(window().bar_Col->value(), 0);
}

void TestFormBrowser::backgroundPickAppliesSchemeAndRepaintsBars_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("scheme");
    // Index -1 is what a combo box holds with nothing chosen. It is no scheme number, so the list
    // must stay on 4, the scheme it starts with.
    QTest::newRow("nothing chosen keeps the scheme") << -1 << 4;
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("last") << 6 << 6;
}

void TestFormBrowser::backgroundPickAppliesSchemeAndRepaintsBars()
{
    QFETCH(int, index);
    QFETCH(int, scheme);
    showSettled();
    const QSize rowBarSize = window().bar_Row->size();
    const QSize colBarSize = window().bar_Col->size();
    // Created after showSettled() for two reasons: the first layout is not counted, and a hidden
    // widget would get its resize events only when shown.
    const ResizeCounter rowResizes(window().bar_Row);
    const ResizeCounter colResizes(window().bar_Col);

    window().cbx_Background->setCurrentIndex(index);
    window().cbx_BackgroundChange(&window());
    QCOMPARE(window().simg_Jpg->colourScheme(), scheme);
    QCOMPARE(window().bar_Row->size(), rowBarSize);
    QCOMPARE(window().bar_Col->size(), colBarSize);
    // Two resize events with an unchanged final size mean that each bar was resized and put back
    // once, even in the row where the scheme stays as it was.
    QCOMPARE(rowResizes.count, 2);
    QCOMPARE(colResizes.count, 2);
}

void TestFormBrowser::userPicksBackground()
{
    showSettled();
    window().cbx_Background->setFocus();
    QTest::keyClick(window().cbx_Background, Qt::Key_Down);
    // The box starts on 4, so one step down gives 5.
    QCOMPARE(window().cbx_Background->currentIndex(), 5);
    QCOMPARE(window().simg_Jpg->colourScheme(), 5);
}

void TestFormBrowser::detailsAfterRefillShowUndecodedSize()
{
    showSettled();
    enter(photoFolder({"first.jpg", "second.jpg"}, QSize(80, 60)));
    // Do not wait or process events between enter() and these checks: once the event loop runs,
    // decoding can replace "0 x 0" with the real size.
    QCOMPARE(window().lbl_Filename->text(), QString("first.jpg"));
    // Decoding starts only once the refill has ended, after the panel was filled.
    QCOMPARE(window().lbl_Pixel->text(), QString("0 x 0"));
}

// The first entry's size appears by itself once its thumbnail is decoded, without another click.
void TestFormBrowser::realSizeShownOnceDecoded()
{
    showSettled();
    enter(photoFolder({"a.jpg", "b.jpg"}, QSize(96, 72)));
    ThumbnailList& list = *window().simg_Jpg;
    // Both thumbnails are awaited, not just the first, because the size of "b.jpg" is compared
    // right after the click below, without polling.
    QTRY_VERIFY(list.isDecoded(0) && list.isDecoded(1));
    QTRY_COMPARE(window().lbl_Pixel->text(), QString("96 x 72"));
    QCOMPARE(window().lbl_Filename->text(), QString("a.jpg"));

    clickEntry(1);
    QCOMPARE(window().lbl_Filename->text(), QString("b.jpg"));
    QCOMPARE(window().lbl_Pixel->text(), QString("96 x 72"));
    QCOMPARE(window().idx, 1);
}

// A photo stored on its side: the size line turns with the choice, with no click on the entry.
void TestFormBrowser::orientationChoiceRefreshesTheSize()
{
    showSettled();
    const QString folder = files_->filePath(QStringLiteral("turned"));
    QVERIFY(QDir().mkpath(folder));
    // A big-endian EXIF segment after SOI holding orientation 6: stored on its side.
    std::vector<std::uint8_t> jpeg = fixture::encodeJpeg(fixture::solid(64, 40, 10, 20, 30), 90);
    const std::vector<std::uint8_t> app1{0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                         0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    fixture::writeFile(QDir(folder).filePath("side.jpg").toStdString(), jpeg);
    enter(folder);
    // The stored size comes first, as the option starts switched off. Each click is made only
    // after the previous size has appeared, so every wait sees a real change: 64 x 40, then 40 x
    // 64, then back.
    QTRY_COMPARE(window().lbl_Pixel->text(), QString("64 x 40"));
    window().cbx_AutoOrient->click();
    QTRY_COMPARE(window().lbl_Pixel->text(), QString("40 x 64"));
    window().cbx_AutoOrient->click();
    QTRY_COMPARE(window().lbl_Pixel->text(), QString("64 x 40"));
}

void TestFormBrowser::ctrlClickReshowsCurrentEntry()
{
    showSettled();
    enter(photoFolder({"a.jpg", "b.jpg", "c.jpg"}));
    clickEntry(1);
    // Wipes the label and idx so that the values found below can only come from the second click.
    // That click flags entry 2 but leaves entry 1 current, and it is entry 1 that gets described
    // again.
    window().lbl_Filename->clear();
    window().idx = -1;

    clickEntry(2, Qt::ControlModifier);
    QCOMPARE(window().simg_Jpg->currentIndex(), 1);
    QVERIFY(window().simg_Jpg->isSelected(2));
    QCOMPARE(window().lbl_Filename->text(), QString("b.jpg"));
    QCOMPARE(window().idx, 1);
}

void TestFormBrowser::detailsShowDateAndSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("size");

    QTest::newRow("one byte") << "a.jpg" << qint64(1) << "C" << "2013/04/16" << "1 bytes";
    // 1152 / 1024 is exactly 1.125, a tie at two decimals, and it has to round up to 1.13.
    QTest::newRow("rounded Kb") << "a.jpg" << qint64(1152) << "C" << "2013/04/16" << "1.13 Kb";
    // One byte short of 1048576. The unit is chosen from the byte count before rounding, so
    // 1023.999 shows as "1024 Kb" and not as "1 Mb".
    QTest::newRow("just below 1 Mb") << "a.jpg" << qint64(1048575) << "C" << "2013/04/16" << "1024 Kb";
    QTest::newRow("hidden file") << ".a.jpg" << qint64(1536) << "C" << "2013/04/16" << "1.5 Kb";
    // The order of year, month and day is fixed; only the separators follow the locale, here "-"
    // in the date and "," in the number.
    QTest::newRow("locale separators") << "a.jpg" << qint64(1536) << "nl_NL" << "2013-04-16" << "1,5 Kb";
    // 3221225472 bytes, more than a signed 32-bit integer can hold. The cast on the first factor
    // makes the multiplication 64-bit.
    QTest::newRow("beyond 32 bits") << "a.jpg" << qint64(3) * 1073741824 << "C" << "2013/04/16" << "3 Gb";
}

void TestFormBrowser::detailsShowDateAndSize()
{
    QFETCH(QString, name);
    QFETCH(qint64, bytes);
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, size);

    // Has to precede enter(), since the texts are formatted when the panel is filled.
    QLocale::setDefault(QLocale(locale));
    const QString folder = photoFolder({});
    const QString path = folder + QLatin1Char('/') + name;
    writeBytes(path, bytes);
    {
        // The time is set through a second handle, after the file has its length, because changing
        // the length would update the modification time again. The block closes the file before
        // the folder is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2013, 4, 16), QTime(10, 30, 7)), QFileDevice::FileModificationTime));
    }

    enter(folder);
    QCOMPARE(window().lbl_Filename->text(), name);
    QCOMPARE(window().lbl_Date->text(), date);
    QCOMPARE(window().lbl_Size->text(), size);
}

void TestFormBrowser::vanishedFileShowsTodayAndNoSize()
{
    showSettled();
    const QString folder = photoFolder({"a.jpg", "b.jpg"});
    enter(folder);
    // Removed after the list was filled, so the entry is still there to click although its file is
    // gone.
    QVERIFY(QFile::remove(folder + "/b.jpg"));

    // The date is taken before and after the click, and either one is accepted, so the test also
    // holds when midnight falls in between.
    const QString before = QDate::currentDate().toString("yyyy/MM/dd");
    clickEntry(1);
    const QString after = QDate::currentDate().toString("yyyy/MM/dd");
    QCOMPARE(window().lbl_Filename->text(), QString("b.jpg"));
    QVERIFY2(window().lbl_Date->text() == before || window().lbl_Date->text() == after,
             qPrintable(window().lbl_Date->text()));
    QCOMPARE(window().lbl_Size->text(), QString("0 bytes"));
}

void TestFormBrowser::longFileNameStaysInsidePanel()
{
    showSettled();
    const QString name = QString(120, QLatin1Char('n')) + ".jpg";
    enter(photoFolder({name}));
    QCOMPARE(window().lbl_Filename->text(), name);
    // A name of 124 characters must not widen its label: it stays as wide as the size line and
    // ends inside the panel.
    QCOMPARE(window().lbl_Filename->width(), window().lbl_Pixel->width());
    QVERIFY(window().lbl_Filename->geometry().right() < window().Panel3->width());
    // Shortened in the middle, so its start and its end stay; the whole name is the tooltip.
    const QImage drawn = window().lbl_Filename->grab().toImage();
    QVERIFY(!drawn.isNull());
    // The event is sent directly instead of waiting for a hover. The tooltip text is shared by the
    // whole application, so it is hidden at the end to keep it out of later tests.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), window().lbl_Filename->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window().lbl_Filename, &help);
    QTRY_COMPARE(QToolTip::text(), name);
    QToolTip::hideText();
}

// The pointer over the output folder is over its label, whose tooltip is the whole path.
void TestFormBrowser::outputFolderTooltipIsTheWholePath()
{
    showSettled();
    const QString path = QStringLiteral("/home/seller/") + QString(150, QLatin1Char('p')) + QStringLiteral("/新圖");
    window().lbl_NewPath->setText(path);
    ThumbnailList& list = *window().simg_Jpg;
    const QPoint onLabel = window().lbl_NewPath->geometry().center();
    // Proves that the label itself lies under the pointer, so the tooltip event sent to it below
    // is the one a user's hover would cause.
    QCOMPARE(list.childAt(onLabel), window().lbl_NewPath);
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), list.mapToGlobal(onLabel));
    QApplication::sendEvent(window().lbl_NewPath, &help);
    QTRY_COMPARE(QToolTip::text(), path);
    QToolTip::hideText();
}

void TestFormBrowser::hintIsTheCaption()
{
    enter(photoFolder({"a.jpg", "b.jpg"}));
    // The hint is passed by reference and overwritten; the old text shows that it is replaced, not
    // extended.
    QString hint = "old";
    window().simg_JpgItemHint(window().simg_Jpg, 1, hint);
    QCOMPARE(hint, QString("b.jpg"));
}

// A folder removed behind the program's back: the error is reported, and the tree's highlight
// goes back to the folder it still shows instead of staying on the one that failed.
void TestFormBrowser::treeHighlightReturnsWhenAFolderCannotBeEntered()
{
    const QString folder = photoFolder({"a.jpg"});
    // Made before the tree enters the folder, so that the tree lists it as a child that can be
    // clicked.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("gone")));
    showSettled();
    enter(folder);
    DirectoryTree& tree = *window().dir_Source;
    QTreeWidgetItem* gone = tree.currentItem()->child(0);
    QVERIFY(gone);
    // The position is taken while the folder still exists. Removing it afterwards goes unnoticed
    // by the tree, so the click lands on an item whose folder is gone.
    const QRect goneRect = tree.visualItemRect(gone);
    QVERIFY(QDir(folder).rmdir(QStringLiteral("gone")));
    const QString title = window().windowTitle();

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, goneRect.center());

    QCOMPARE(tree.folder(), QDir::toNativeSeparators(folder));
    QVERIFY(tree.currentItem());
    QCOMPARE(tree.currentItem()->data(0, Qt::UserRole).toString(), QDir::toNativeSeparators(folder));
    QVERIFY(tree.subfolderNames().isEmpty());
    QCOMPARE(window().windowTitle(), title);
    QCOMPARE(window().simg_Jpg->count(), 1);
}

// Started without a folder to reload (an empty store), the keys go to the list first.
void TestFormBrowser::startsWithTheFocusOnTheList()
{
    showSettled();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    // focusWidget() is null while no window of the application is active, hence the activation
    // above.
    QCOMPARE(QApplication::focusWidget(), window().simg_Jpg);
}

// At the window's first size the output folder's label stands on the footer beside the
// navigator: the whole buttons take clicks, plain and with Shift, and a long path stays short of them.
void TestFormBrowser::outputFolderLeavesTheNavigatorFree()
{
    using Button = ThumbnailList::NavigatorButton;
    QStringList names;
    // The numbers are padded to two digits, "p00.jpg" to "p11.jpg", so that name order and number
    // order agree.
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    showSettled();
    enter(photoFolder(names));
    const QString longPath = QDir::toNativeSeparators(QStringLiteral("/home/shop/") + QString(200, u'x'));
    window().lbl_NewPath->setText(longPath);
    ThumbnailList& list = *window().simg_Jpg;
    const auto pressAnywhereOn = [&list](Button button, Qt::KeyboardModifiers modifiers) {
        // An empty rectangle would mean the button has no place on the footer. A failed check
        // leaves only this lambda, without the click, and the test continues.
        const QRect rect = list.navigatorButtonRect(button);
        QVERIFY(!rect.isEmpty());
        clickInList(list, rect.center(), modifiers);
    };

    // The keyboard index starts at 0 and goes to 1, then to 2 and back to 1. A page back from 1
    // stops at the first entry, 0. The Shift click then moves to 1 and flags the range 0 to 1,
    // which makes two selected entries.
    pressAnywhereOn(Button::NextEntry, {});
    QCOMPARE(list.keyboardIndex(), 1);
    pressAnywhereOn(Button::NextEntry, {});
    pressAnywhereOn(Button::PreviousEntry, {});
    QCOMPARE(list.keyboardIndex(), 1);
    pressAnywhereOn(Button::PreviousPage, {});
    QCOMPARE(list.keyboardIndex(), 0);
    pressAnywhereOn(Button::NextEntry, Qt::ShiftModifier);
    QCOMPARE(list.keyboardIndex(), 1);
    QCOMPARE(list.selectedCount(), 2);

    // The label keeps the whole path as its text and only takes less room on screen, so code
    // reading text() gets the full path.
    QCOMPARE(window().lbl_NewPath->text(), longPath);
    QVERIFY(window().lbl_NewPath->geometry().right() < list.navigatorLeft());
}

// Supplies main() and runs the slots. The class is defined in a .cpp file, so its generated moc
// code has to be included after it.
QTEST_MAIN(TestFormBrowser)
#include "test_form_browser.moc"
