/*
 * Drives a ThumbnailList with synthesized mouse, key and context-menu events and checks the
 * selection flags, indexes, signals, geometry and decoding that result. init() gives each test
 * function and data row a new temporary folder; most tests then call makeList(), which writes
 * generated JPEGs there, shows an 800 x 600 list and refills it the way the window does. Odd files
 * therefore have to be on disk before makeList() runs, since the refill collects whatever matches
 * at that moment. The helpers work in the list's own coordinates and look up the widget under a
 * point for each event, so a click reaches a band, a button or the zoomed picture as it would in
 * use.
 */
#include "thumbnails/thumbnail_list.h"

#include "jpeg_fixture.h"

#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using IndexList = QList<int>;

namespace {

// The fixed points in the tests, such as (700, 200) for empty space and (400, 40) for the header,
// and the counts of visible columns and entries to a page were worked out for this size. Changing
// it means working them out again.
const QSize kListSize(800, 600);   // viewport 800 x 480 between the bands

// The picture is encoded once and the same bytes are written under each name, so the files of one
// call share one pixel size. An empty list of names writes nothing.
void writeJpegs(const QString& folder, const QStringList& names, QSize size)
{
    const auto bytes = fixture::encodeJpeg(fixture::gradient(size.width(), size.height()));
    for (const QString& name : names)
        fixture::writeFile((folder + u'/' + name).toStdString(), bytes);
}

// Padding to three digits keeps the order of the names equal to the order of the numbers: img002
// sorts before img010, while img10 would sort before img2. That lets the tests treat an entry's
// index as its number, up to 1000 names.
QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("img%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

// What the window's refill does: one update around clear, add and captions.
void refill(ThumbnailList& list, const QString& folder)
{
    // Decoding is held back until endUpdate(), so no picture is decoded for a list that is still
    // being filled. The captions can only be set after the files are added, and each is the part
    // of the path behind the last slash.
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(folder + u'/' + QStringLiteral("*.jpg"));
    for (int i = 0; i < list.count(); ++i)
        list.setCaption(i, list.path(i).section(u'/', -1), Qt::AlignCenter);
    list.endUpdate();
}

// The indexes come out in ascending order and the lists are compared element by element, so the
// expected lists in the tables have to be ascending too.
IndexList flagsOf(const ThumbnailList& list)
{
    IndexList flags;
    for (int i = 0; i < list.count(); ++i)
        if (list.isSelected(i))
            flags << i;
    return flags;
}

// The current index has to be set first, because setCurrentIndex() itself moves a flag. With flags
// {} and current 1 it would flag entry 1; the loop afterwards overwrites each flag, so exactly the
// given ones remain. The other order would leave that extra flag behind.
void setState(ThumbnailList& list, const IndexList& flags, int current)
{
    list.setCurrentIndex(current);
    for (int i = 0; i < list.count(); ++i)
        list.setSelected(i, flags.contains(i));
}

// entryRect() is in viewport coordinates and the viewport begins below the header band, so the
// centre is mapped to the list's coordinates, which mouseAt() expects. For an entry scrolled out
// of view the point lies outside the viewport.
QPoint entryCentre(const ThumbnailList& list, int index)
{
    return list.viewport()->mapTo(&list, list.entryRect(index).center());
}

// Sends the mouse event to whichever widget of the list lies under the point.
void mouseAt(QTest::MouseAction action, ThumbnailList& list, QPoint listPosition,
             Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
{
    // QTest hands the event straight to the widget it is given, without looking for a child at
    // that position. The lookup here makes up for that, and it is repeated for each event because
    // an earlier one may have changed what covers the point.
    QWidget* target = list.childAt(listPosition);
    if (!target)
        target = &list;
    QTest::mouseEvent(action, target, button, modifiers, target->mapFrom(&list, listPosition));
}

// Sends press, release, double-click and release, the order in which a real double click arrives.
// The first click takes effect before the second half is sent, so the later events may land on
// another widget than the first, for example when that click ends a zoom.
void doubleClickAt(ThumbnailList& list, QPoint listPosition)
{
    mouseAt(QTest::MouseClick, list, listPosition);
    mouseAt(QTest::MouseDClick, list, listPosition);
    mouseAt(QTest::MouseRelease, list, listPosition);
}

// Tokens are separated by spaces, so the space bar has to be written as "Space". "Down Shift+Down"
// becomes two key clicks: Key_Down without a modifier, then Key_Down with ShiftModifier.
void typeKeys(ThumbnailList& list, const QString& keys)
{
    for (const QString& token : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeyCombination combination = QKeySequence::fromString(token)[0];
        QTest::keyClick(&list, combination.key(), combination.keyboardModifiers());
    }
}

// A count that really changes clears the other one. For (0, 4) the rows become 0, then the columns
// 4. For (3, 0) the rows become 3, and setting the columns to the 0 they already have leaves the
// rows alone. With (0, 0) a single column remains.
void applyLayout(ThumbnailList& list, int rows, int columns)
{
    list.setRowCount(rows);
    list.setColumnCount(columns);
}

// The handle of a scroll bar, in the bar's coordinates.
QRect scrollBarHandle(const QScrollBar& bar)
{
    // QScrollBar::initStyleOption() is protected, so the option is filled in by hand. The style
    // works out the length of the handle from the page step against the range, and its place from
    // the slider position; with one of these missing the rectangle would not match the handle on
    // screen.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
}

// The full width of the list between header and footer, in the list's coordinates. This is the
// room the viewport and a shown scroll bar share; without a bar the viewport has all of it.
QRect betweenTheBands(const ThumbnailList& list)
{
    return QRect(0, ThumbnailList::kHeaderHeight, list.width(),
                 list.height() - ThumbnailList::kHeaderHeight - ThumbnailList::kFooterHeight);
}

// Takes the first argument of each emission in the order sent, duplicates included, so a
// comparison checks the number, the order and the indexes of the signals at once.
IndexList signalIndexes(const QSignalSpy& spy)
{
    IndexList indexes;
    for (const QList<QVariant>& arguments : spy)
        indexes << arguments.at(0).toInt();
    return indexes;
}

} // namespace

// QtTest runs the private slots as tests and pairs them by name: a slot ending in _data supplies
// the rows for the slot without that ending. Renaming one of a pair without the other breaks the
// pairing, and the test's QFETCH calls then find no data. init() and cleanup() are not tests; they
// run around each test function, and again for each data row.
class TestThumbnailList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addsMatchingFilesWithFullPaths();
    void setCurrentIndexRules_data();
    void setCurrentIndexRules();
    void setCurrentIndexScrollsIntoView();
    void clearKeepsCurrentIndexAndScrollsBack();
    void rowsAndColumnsExcludeEachOther();
    void layouts();
    void selectAllSetsEveryFlag();
    void pointerGestures_data();
    void pointerGestures();
    void rightClickOpensPopupOnly();
    void keyboardGestures_data();
    void keyboardGestures();
    void navigatorMovesKeyboardPosition();
    void keyboardLookUp();
    void lookUpTextEmptiesAfterAPause();
    void lookUpKeepsLettersTypedAtAnOrdinaryPace();
    void listsAndDecodesNamesThatAreNotUtf8();
    void clickVersusDrag_data();
    void clickVersusDrag();
    void zoomAndBack();
    void decoderFillsPixelSizesAndSurvivesBadFiles();
    void updateStopsAndRestartsDecoding();
    void nestedUpdatesEndOnce();
    void keyUpReportsKeyAndModifiers();
    void colourSchemesAreDistinct();
    void childControlsStayOnTopOfBands();
    void scrollBarStandsBetweenTheBands_data();
    void scrollBarStandsBetweenTheBands();
    void draggingTheScrollBarScrolls();
    void scrollBarFollowsKeysAndLayout();
    void scrollBarHidesWhenEverythingFits_data();
    void scrollBarHidesWhenEverythingFits();
    void rightClickOnScrollBarOpensPopup();

private:
    std::unique_ptr<ThumbnailList> makeList(const QStringList& names, QSize imageSize = QSize(64, 48));

    // Owns the folder on disk, which is deleted along with the object. It is replaced for each
    // run, so files left by one data row cannot turn up in the next.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestThumbnailList::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Runs after the test function has returned, so the list, a local of that function, is already
// destroyed when the folder with its files is removed.
void TestThumbnailList::cleanup()
{
    dir_.reset();
}

// Returns an exposed list filled from the test's folder, or null if the window never appeared, so
// callers check the pointer before use. The refill takes up all *.jpg files in the folder, not
// only the given names; tests with damaged files depend on this.
std::unique_ptr<ThumbnailList> TestThumbnailList::makeList(const QStringList& names, QSize imageSize)
{
    writeJpegs(dir_->path(), names, imageSize);
    auto list = std::make_unique<ThumbnailList>();
    list->resize(kListSize);
    list->show();
    // QVERIFY contains a plain return and cannot be used in a function that returns a value, hence
    // the null result. Waiting before the refill means that the entries are laid out in a window
    // that already has its size.
    if (!QTest::qWaitForWindowExposed(list.get()))
        return nullptr;
    refill(*list, dir_->path());
    return list;
}

void TestThumbnailList::addsMatchingFilesWithFullPaths()
{
    // The names are written out of order and with mixed case to show that entries are sorted by
    // name and that "*.jpg" matches b.JPG, while c.jpeg is left for a pattern of its own.
    writeJpegs(dir_->path(), {"b.JPG", "a.jpg", "c.jpeg"}, QSize(8, 8));
    ThumbnailList list;
    list.addMatchingFiles(dir_->path() + "/*.jpg");
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.path(0), dir_->path() + "/a.jpg");
    QCOMPARE(list.path(1), dir_->path() + "/b.JPG");
    QVERIFY(list.caption(0).isEmpty());
    QCOMPARE(list.pixelSize(0), QSize(0, 0));
    QVERIFY(!list.isSelected(0));

    list.setCaption(1, "b.JPG", Qt::AlignCenter);
    QCOMPARE(list.caption(1), QString("b.JPG"));
    QCOMPARE(list.captionAlignment(1), Qt::Alignment(Qt::AlignCenter));
    // A second call appends: c.jpeg gets index 2 behind the two entries already there.
    list.addMatchingFiles(dir_->path() + "/*.jpeg");
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.path(2), dir_->path() + "/c.jpeg");
}

// The rule the rows spell out: a changed index takes the flag from the old current entry, gives it
// to the new one and leaves the others alone. With flags {0, 3} and a move from 0 to 2, entry 0
// loses its flag, 2 gains one and 3 keeps its own, giving {2, 3}.
void TestThumbnailList::setCurrentIndexRules_data()
{
    QTest::addColumn<IndexList>("flags");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("newIndex");
    QTest::addColumn<IndexList>("expectedFlags");

    QTest::newRow("unchanged index does nothing") << IndexList{} << 0 << 0 << IndexList{};
    QTest::newRow("unchanged keeps other flags") << IndexList{2} << 1 << 1 << IndexList{2};
    QTest::newRow("flag moves, others kept") << IndexList{0, 3} << 0 << 2 << IndexList{2, 3};
    QTest::newRow("old entry loses flag it had") << IndexList{1} << 1 << 4 << IndexList{4};
    QTest::newRow("to no entry") << IndexList{1, 2} << 1 << -1 << IndexList{2};
    // An index beyond the five entries is stored as given and flags nothing. In the next row the
    // old index 9 has no entry to take a flag from, so entry 3 keeps its flag and 0 gains one.
    QTest::newRow("past the end") << IndexList{1} << 1 << 9 << IndexList{};
    QTest::newRow("from past the end") << IndexList{3} << 9 << 0 << IndexList{0, 3};
}

void TestThumbnailList::setCurrentIndexRules()
{
    QFETCH(IndexList, flags);
    QFETCH(int, current);
    QFETCH(int, newIndex);
    QFETCH(IndexList, expectedFlags);

    auto list = makeList(numberedNames(5));
    QVERIFY(list);
    setState(*list, flags, current);
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);
    list->setCurrentIndex(newIndex);
    QCOMPARE(list->currentIndex(), newIndex);
    QCOMPARE(flagsOf(*list), expectedFlags);
    // itemSelect reports what the user does; setting the index from code stays silent, so a
    // receiver that sets the index itself does not trigger another signal.
    QCOMPARE(selects.count(), 0);
}

void TestThumbnailList::setCurrentIndexScrollsIntoView()
{
    auto list = makeList(numberedNames(60));
    QVERIFY(list);
    // Without this check the test could pass with no scrolling at all. Sixty entries in three rows
    // make twenty columns, far more than the viewport shows.
    QVERIFY(!list->viewport()->rect().contains(list->entryRect(59)));
    list->setCurrentIndex(59);
    QVERIFY(list->viewport()->rect().contains(list->entryRect(59)));
}

void TestThumbnailList::clearKeepsCurrentIndexAndScrollsBack()
{
    auto list = makeList(numberedNames(60));
    QVERIFY(list);
    // The index belongs to the list and outlives clear(), even while it points past the end. The
    // flags belong to the entries and go with them, so after the refill entry 50 is current but
    // not flagged, and the view is back at the start instead of at entry 50.
    list->setCurrentIndex(50);
    list->clear();
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->currentIndex(), 50);

    refill(*list, dir_->path());
    QCOMPARE(list->currentIndex(), 50);
    QVERIFY(flagsOf(*list).isEmpty());
    QCOMPARE(list->entryRect(0).topLeft(), QPoint(ThumbnailList::kSpacing, ThumbnailList::kSpacing));
}

void TestThumbnailList::rowsAndColumnsExcludeEachOther()
{
    ThumbnailList list;
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.columnCount(), 0);
    list.setColumnCount(4);
    QCOMPARE(list.columnCount(), 4);
    QCOMPARE(list.rowCount(), 0);
    list.setRowCount(2);
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.columnCount(), 0);
    list.setRowCount(0);
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.columnCount(), 0);
    // Setting the present value leaves the other count alone.
    list.setColumnCount(5);
    list.setRowCount(0);
    QCOMPARE(list.columnCount(), 5);
}

void TestThumbnailList::layouts()
{
    auto list = makeList(numberedNames(12));
    QVERIFY(list);
    const QRect view = list->viewport()->rect();

    // With two rows the entries run 0, 1 down the first column and 2, 3 down the second, so 1
    // shares its left edge with 0, and 2 shares its top.
    list->setRowCount(2);   // top to bottom, then the next column
    QCOMPARE(list->entryRect(1).left(), list->entryRect(0).left());
    QVERIFY(list->entryRect(1).top() > list->entryRect(0).top());
    QCOMPARE(list->entryRect(2).top(), list->entryRect(0).top());
    QVERIFY(list->entryRect(2).left() > list->entryRect(0).left());
    QVERIFY(list->entryRect(1).bottom() < view.bottom());
    QVERIFY(list->entryRect(0).height() <= ThumbnailList::kMaxEntrySize);

    // Ten rows in a viewport 480 pixels high leave at most 48 pixels for each, spacing included.
    // Entry 10 begins the second column, level with entry 0.
    list->setRowCount(10);   // shrinks so that ten rows fit
    QVERIFY(list->entryRect(9).bottom() < view.bottom());
    QCOMPARE(list->entryRect(10).top(), list->entryRect(0).top());

    list->setColumnCount(3);   // left to right, then the next row
    QCOMPARE(list->entryRect(1).top(), list->entryRect(0).top());
    QCOMPARE(list->entryRect(3).left(), list->entryRect(0).left());
    QVERIFY(list->entryRect(3).top() > list->entryRect(0).top());
    QCOMPARE(list->entryRect(0).width(), ThumbnailList::kMaxEntrySize);   // 800 / 3 is more than enough

    list->setColumnCount(10);
    QVERIFY(list->entryRect(9).right() < view.right());

    list->setColumnCount(0);   // a single column
    QCOMPARE(list->entryRect(1).left(), list->entryRect(0).left());
    QVERIFY(list->entryRect(1).top() > list->entryRect(0).top());
}

void TestThumbnailList::selectAllSetsEveryFlag()
{
    auto list = makeList(numberedNames(4));
    QVERIFY(list);
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);
    // The current entry stays 0, where a new list starts, and no itemSelect is sent although each
    // flag changes.
    list->selectAll();
    QCOMPARE(flagsOf(*list), (IndexList{0, 1, 2, 3}));
    QCOMPARE(list->selectedCount(), 4);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(selects.count(), 0);
}

// Target is -1 for gestures aimed at a fixed point instead of an entry. The expected signals are
// the indexes carried by itemSelect, in order.
void TestThumbnailList::pointerGestures_data()
{
    QTest::addColumn<IndexList>("flags");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("target");
    QTest::addColumn<IndexList>("expectedFlags");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<IndexList>("expectedSignals");

    QTest::newRow("click") << IndexList{1, 3} << 1 << "click" << 2 << IndexList{2} << 2 << IndexList{2};
    QTest::newRow("click the current entry") << IndexList{1, 3} << 1 << "click" << 1 << IndexList{1} << 1 << IndexList{1};
    // Ctrl toggles the flag of the clicked entry but leaves the current one where it is, and the
    // signal carries the current index: clicking entry 3 with 1 current reports 1. Without a
    // current entry the flag still changes, but no signal is sent.
    QTest::newRow("ctrl click adds") << IndexList{1} << 1 << "ctrl" << 3 << IndexList{1, 3} << 1 << IndexList{1};
    QTest::newRow("ctrl click removes") << IndexList{1, 3} << 1 << "ctrl" << 3 << IndexList{1} << 1 << IndexList{1};
    QTest::newRow("ctrl click without current") << IndexList{} << -1 << "ctrl" << 2 << IndexList{2} << -1 << IndexList{};
    // Shift replaces the flags by the range between the current and the clicked entry, in either
    // direction: from 1 to 3 gives {1, 2, 3}, and the old flags 0 and 4 are dropped. Without a
    // current entry it acts like a plain click.
    QTest::newRow("shift click forward") << IndexList{0, 4} << 1 << "shift" << 3 << IndexList{1, 2, 3} << 1 << IndexList{1};
    QTest::newRow("shift click backward") << IndexList{} << 3 << "shift" << 1 << IndexList{1, 2, 3} << 3 << IndexList{3};
    QTest::newRow("shift click without current") << IndexList{0} << -1 << "shift" << 2 << IndexList{2} << 2 << IndexList{2};
    // A click outside the entries acts like setCurrentIndex(-1): only the old current entry loses
    // its flag, so {1, 2} with 1 current leaves {2}, and no signal is sent. Both bands count as
    // outside.
    QTest::newRow("empty space") << IndexList{1, 2} << 1 << "empty" << -1 << IndexList{2} << -1 << IndexList{};
    QTest::newRow("header band") << IndexList{1, 2} << 1 << "header" << -1 << IndexList{2} << -1 << IndexList{};
    QTest::newRow("footer band") << IndexList{1, 2} << 2 << "footer" << -1 << IndexList{1} << -1 << IndexList{};
    QTest::newRow("right click") << IndexList{1} << 1 << "right" << 3 << IndexList{1} << 1 << IndexList{};
}

void TestThumbnailList::pointerGestures()
{
    QFETCH(IndexList, flags);
    QFETCH(int, current);
    QFETCH(QString, gesture);
    QFETCH(int, target);
    QFETCH(IndexList, expectedFlags);
    QFETCH(int, expectedCurrent);
    QFETCH(IndexList, expectedSignals);

    auto list = makeList(numberedNames(5));   // rows 3: two columns, empty space to the right
    QVERIFY(list);
    setState(*list, flags, current);
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);

    // Computed after setState(), because changing the current index may scroll the entries. The
    // null point is never used, since gestures with target -1 bring their own position.
    const QPoint onTarget = target >= 0 ? entryCentre(*list, target) : QPoint();
    if (gesture == "click")
        mouseAt(QTest::MouseClick, *list, onTarget);
    else if (gesture == "ctrl")
        mouseAt(QTest::MouseClick, *list, onTarget, Qt::ControlModifier);
    else if (gesture == "shift")
        mouseAt(QTest::MouseClick, *list, onTarget, Qt::ShiftModifier);
    else if (gesture == "right")
        mouseAt(QTest::MouseClick, *list, onTarget, {}, Qt::RightButton);
    else if (gesture == "empty")
        mouseAt(QTest::MouseClick, *list, QPoint(700, 200));
    else if (gesture == "header")
        mouseAt(QTest::MouseClick, *list, QPoint(400, 40));
    else if (gesture == "footer")
        mouseAt(QTest::MouseClick, *list, QPoint(400, kListSize.height() - 20));

    QCOMPARE(flagsOf(*list), expectedFlags);
    QCOMPARE(list->currentIndex(), expectedCurrent);
    QCOMPARE(signalIndexes(selects), expectedSignals);
}

void TestThumbnailList::rightClickOpensPopupOnly()
{
    auto list = makeList(numberedNames(5));
    QVERIFY(list);
    QMenu menu;
    menu.addAction("item");
    list->setPopupMenu(&menu);
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    // An entry, the header and the footer each have to open the same menu. The context-menu event
    // is sent by hand because mouse events from QTest do not bring one about.
    for (const QPoint at : {entryCentre(*list, 3), QPoint(400, 40), QPoint(400, kListSize.height() - 20)}) {
        QWidget* target = list->childAt(at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(list.get(), at), list->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &event);
        // sendEvent() has to return while the menu is still open, so the list must show the menu
        // without running a nested event loop; with QMenu::exec() the loop would stop here. Hiding
        // the menu afterwards lets the next position cause its own aboutToShow, which makes three
        // in all.
        QTRY_VERIFY(menu.isVisible());
        menu.hide();
    }
    QCOMPARE(shown.count(), 3);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(flagsOf(*list), IndexList{});
}

// The keyboard position is separate from the current entry: it starts there, and the arrow and
// page keys move it without touching the current index. The tables therefore expect both values,
// and the signal column is empty except where a key changes the current entry.
void TestThumbnailList::keyboardGestures_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<IndexList>("flags");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<IndexList>("expectedFlags");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<int>("expectedKeyboard");
    QTest::addColumn<IndexList>("expectedSignals");

    // rows 0: a single column, two entries to a page.
    QTest::newRow("down moves the keyboard position only") << 0 << IndexList{1} << 1 << "Down" << IndexList{1} << 1 << 2 << IndexList{};
    QTest::newRow("up stops at the first entry") << 0 << IndexList{} << 0 << "Up Up" << IndexList{} << 0 << 0 << IndexList{};
    QTest::newRow("home") << 0 << IndexList{} << 3 << "Home" << IndexList{} << 3 << 0 << IndexList{};
    QTest::newRow("end") << 0 << IndexList{} << 1 << "End" << IndexList{} << 1 << 4 << IndexList{};
    // A page is two entries here, so PgDown goes from 0 to 2, and in the next row End goes to 4
    // and PgUp back to 2.
    QTest::newRow("page down") << 0 << IndexList{} << 0 << "PgDown" << IndexList{} << 0 << 2 << IndexList{};
    QTest::newRow("page up") << 0 << IndexList{} << 0 << "End PgUp" << IndexList{} << 0 << 2 << IndexList{};
    // Down moves the keyboard position from 1 to 2, Shift+Down moves it to 3 and flags the range
    // from the current entry, {1, 2, 3}. The range starts at the current entry, not at the
    // position before the key, and the old flag on 4 is dropped.
    QTest::newRow("shift extends from the current entry") << 0 << IndexList{4} << 1 << "Down Shift+Down" << IndexList{1, 2, 3} << 1 << 3 << IndexList{};
    QTest::newRow("shift extends backwards") << 0 << IndexList{3} << 3 << "Shift+Up Shift+Up" << IndexList{1, 2, 3} << 3 << 1 << IndexList{};
    QTest::newRow("shift+end") << 0 << IndexList{} << 2 << "Shift+End" << IndexList{2, 3, 4} << 2 << 4 << IndexList{};
    // With no current entry the keyboard position starts at -1, so Down brings it to 0. There is
    // no anchor for a range, and the flags are cleared instead.
    QTest::newRow("shift without current clears") << 0 << IndexList{0, 3} << -1 << "Shift+Down" << IndexList{} << -1 << 0 << IndexList{};
    QTest::newRow("space makes it current") << 0 << IndexList{1, 4} << 1 << "Down Space" << IndexList{2} << 2 << 2 << IndexList{2};
    // Unlike a Ctrl click, Ctrl+Space sends no signal when it toggles the flag.
    QTest::newRow("ctrl+space toggles") << 0 << IndexList{1} << 1 << "Down Ctrl+Space" << IndexList{1, 2} << 1 << 2 << IndexList{};
    QTest::newRow("ctrl+space twice") << 0 << IndexList{1} << 1 << "Down Ctrl+Space Ctrl+Space" << IndexList{1} << 1 << 2 << IndexList{};
    QTest::newRow("shift+space ranges") << 0 << IndexList{} << 1 << "Down Down Shift+Space" << IndexList{1, 2, 3} << 1 << 3 << IndexList{};
    QTest::newRow("shift+space without current clears") << 0 << IndexList{2, 4} << -1 << "Shift+Space" << IndexList{} << -1 << -1 << IndexList{};
    // rows 3: Right moves a whole column.
    QTest::newRow("rows: right moves by a column") << 3 << IndexList{} << 0 << "Right" << IndexList{} << 0 << 3 << IndexList{};
    QTest::newRow("rows: down moves by one") << 3 << IndexList{} << 0 << "Down Down" << IndexList{} << 0 << 2 << IndexList{};
}

void TestThumbnailList::keyboardGestures()
{
    QFETCH(int, rows);
    QFETCH(IndexList, flags);
    QFETCH(int, current);
    QFETCH(QString, keys);
    QFETCH(IndexList, expectedFlags);
    QFETCH(int, expectedCurrent);
    QFETCH(int, expectedKeyboard);
    QFETCH(IndexList, expectedSignals);

    auto list = makeList(numberedNames(5));
    QVERIFY(list);
    list->setRowCount(rows);
    setState(*list, flags, current);
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);
    typeKeys(*list, keys);
    QCOMPARE(flagsOf(*list), expectedFlags);
    QCOMPARE(list->currentIndex(), expectedCurrent);
    QCOMPARE(list->keyboardIndex(), expectedKeyboard);
    QCOMPARE(signalIndexes(selects), expectedSignals);
    // Space on the entry that is already current enlarges it. The rows that use plain Space move
    // off the current entry first, so it selects instead.
    QVERIFY(!list->isZoomed());
}

void TestThumbnailList::navigatorMovesKeyboardPosition()
{
    using Button = ThumbnailList::NavigatorButton;
    auto list = makeList(numberedNames(5));
    QVERIFY(list);
    // A single column gives pages of two entries, as in the keyboard table, so the page buttons
    // move by two.
    list->setRowCount(0);
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);
    // At the first entry nothing lies before: those buttons are not there.
    QVERIFY(list->navigatorButtonRect(Button::PreviousEntry).isEmpty());
    QVERIFY(list->navigatorButtonRect(Button::PreviousPage).isEmpty());
    QVERIFY(!list->navigatorButtonRect(Button::NextEntry).isEmpty());

    mouseAt(QTest::MouseClick, *list, list->navigatorButtonRect(Button::NextEntry).center());
    QCOMPARE(list->keyboardIndex(), 1);
    // The button honours modifiers as the keys do: the position goes from 1 by a page to 3, and
    // Shift flags the range from current entry 0, giving {0, 1, 2, 3}. The current index itself
    // does not move.
    mouseAt(QTest::MouseClick, *list, list->navigatorButtonRect(Button::NextPage).center(), Qt::ShiftModifier);
    QCOMPARE(list->keyboardIndex(), 3);
    QCOMPARE(flagsOf(*list), (IndexList{0, 1, 2, 3}));
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(selects.count(), 0);

    typeKeys(*list, "End");
    QVERIFY(list->navigatorButtonRect(Button::NextEntry).isEmpty());
    QVERIFY(list->navigatorButtonRect(Button::NextPage).isEmpty());
    mouseAt(QTest::MouseClick, *list, list->navigatorButtonRect(Button::PreviousEntry).center());
    QCOMPARE(list->keyboardIndex(), 3);
}

void TestThumbnailList::keyboardLookUp()
{
    auto list = makeList({"apple.jpg", "apricot.jpg", "banana.jpg", "blueberry.jpg", "cherry.jpg"});
    QVERIFY(list);
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);

    QTest::keyClicks(list.get(), "b");
    QCOMPARE(list->currentIndex(), 2);
    QCOMPARE(flagsOf(*list), IndexList{2});
    QTest::keyClicks(list.get(), "l");
    QCOMPARE(list->currentIndex(), 3);
    QCOMPARE(list->lookupText(), QString("bl"));
    // Backspace shortens the text without searching again; a new search for "b" would jump back to
    // banana at 2.
    QTest::keyClick(list.get(), Qt::Key_Backspace);
    QCOMPARE(list->lookupText(), QString("b"));
    QCOMPARE(list->currentIndex(), 3);
    QTest::keyClicks(list.get(), "x");   // "bx" finds nothing: the text empties, nothing moves
    QVERIFY(list->lookupText().isEmpty());
    QCOMPARE(list->currentIndex(), 3);
    QTest::keyClicks(list.get(), "APR");   // case is ignored
    QCOMPARE(list->currentIndex(), 1);
    QTest::keyClick(list.get(), Qt::Key_C, Qt::ControlModifier);   // a shortcut, not typing
    QCOMPARE(list->currentIndex(), 1);
    // The trace is b to 2, bl to 3, then A and AP both to apple at 0, and APR to apricot at 1. A
    // letter that finds the entry already current is reported again, hence the two zeros.
    // Backspace, the failed "bx" and Ctrl+C report nothing.
    QCOMPARE(signalIndexes(selects), (IndexList{2, 3, 0, 0, 1}));
    QCOMPARE(flagsOf(*list), IndexList{1});
}

void TestThumbnailList::lookUpTextEmptiesAfterAPause()
{
    auto list = makeList({"banana.jpg", "blueberry.jpg", "lemon.jpg"});
    QVERIFY(list);
    QTest::keyClicks(list.get(), "b");
    QCOMPARE(list->currentIndex(), 0);
    // The timer may fire late on a busy machine, so up to three times its interval is allowed; the
    // wait ends as soon as the text is empty. Had the "b" survived, the next letter would find
    // blueberry at 1 instead of lemon at 2.
    QTRY_VERIFY_WITH_TIMEOUT(list->lookupText().isEmpty(), 3 * ThumbnailList::kLookUpTimeoutMs);
    QTest::keyClicks(list.get(), "l");   // a fresh look-up, not "bl"
    QCOMPARE(list->currentIndex(), 2);
}

// Typing "bl" at a few letters a second must reach blueberry, not jump on to lemon.
void TestThumbnailList::lookUpKeepsLettersTypedAtAnOrdinaryPace()
{
    auto list = makeList({"banana.jpg", "blueberry.jpg", "lemon.jpg"});
    QVERIFY(list);
    QTest::keyClicks(list.get(), "b");
    // The two waits add up to 800 ms between the letters, with Down in the middle to start the
    // pause anew. The look-up timeout has to stay above 400 ms for this to hold. Down moves only
    // the keyboard position, so the search is not disturbed.
    QTest::qWait(400);
    QCOMPARE(list->lookupText(), QString("b"));
    QTest::keyClick(list.get(), Qt::Key_Down);   // any key press keeps the text a while longer
    QTest::qWait(400);
    QTest::keyClicks(list.get(), "l");
    QCOMPARE(list->lookupText(), QString("bl"));
    QCOMPARE(list->currentIndex(), 1);
}

// A name whose bytes are not UTF-8 (here Latin-1) is listed, decoded and reachable by its exact bytes.
void TestThumbnailList::listsAndDecodesNamesThatAreNotUtf8()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text");
#else
    const std::string folder = QFile::encodeName(dir_->path()).toStdString();
    // The byte 0xE9 announces a longer UTF-8 sequence that the full stop after it cannot continue,
    // so the name is invalid as UTF-8. The full stop also ends the hex escape; a digit or a letter
    // from a to f would be read as part of it.
    const std::string latin1Name = "caf\xE9.jpg";
    // QTemporaryDir removes files through their names as text, which cannot name this one.
    const auto removeOddName = qScopeGuard([&] { std::filesystem::remove(folder + '/' + latin1Name); });
    // Written before makeList(), whose refill picks it up next to plain.jpg. The guard above is
    // declared before the list, so it runs after the list is destroyed, and also when a failed
    // check returns early.
    fixture::writeFile(folder + '/' + latin1Name, fixture::encodeJpeg(fixture::gradient(64, 48)));
    auto list = makeList({"plain.jpg"});
    QVERIFY(list);

    QCOMPARE(list->count(), 2);
    // The test leaves open which of the two names sorts first, so it looks up the index by the
    // exact bytes; 1 - cafe is then the other entry. Text made from this name may not preserve the
    // odd byte, so only its folder part is compared below.
    const int cafe = list->nativePath(0).filename() == latin1Name ? 0 : 1;
    QCOMPARE(list->nativePath(cafe).native(), folder + '/' + latin1Name);
    QCOMPARE(list->nativePath(1 - cafe).native(), folder + "/plain.jpg");
    QVERIFY(list->path(cafe).startsWith(dir_->path() + u'/'));
    QTRY_VERIFY(list->isDecoded(cafe));
    QCOMPARE(list->pixelSize(cafe), QSize(64, 48));
#endif
}

// Movement counts only along the scrolling direction: one pixel is still a click, two make a drag,
// and thirty pixels across it remain a click. The drags go left because the list starts at its
// beginning and could not scroll the other way.
void TestThumbnailList::clickVersusDrag_data()
{
    QTest::addColumn<QPoint>("movement");
    QTest::addColumn<bool>("click");
    QTest::newRow("still") << QPoint(0, 0) << true;
    QTest::newRow("one pixel along") << QPoint(-1, 0) << true;
    QTest::newRow("two pixels along") << QPoint(-2, 0) << false;
    QTest::newRow("far along") << QPoint(-40, 0) << false;
    QTest::newRow("across the scrolling direction") << QPoint(0, 30) << true;
}

void TestThumbnailList::clickVersusDrag()
{
    QFETCH(QPoint, movement);
    QFETCH(bool, click);
    auto list = makeList(numberedNames(60));   // rows 3: scrolls sideways
    QVERIFY(list);
    const QPoint start = entryCentre(*list, 4);
    const int left = list->entryRect(0).left();
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);

    mouseAt(QTest::MousePress, *list, start);
    // The "still" row sends no move event at all, only press and release.
    if (!movement.isNull())
        mouseAt(QTest::MouseMove, *list, start + movement);
    mouseAt(QTest::MouseRelease, *list, start + movement);

    QCOMPARE(list->currentIndex(), click ? 4 : 0);
    QCOMPARE(selects.count(), click ? 1 : 0);
    // A drag moves the content by the full distance, including the pixels needed to tell it from a
    // click: for (-2, 0) entry 0 ends two pixels further left.
    if (!click)
        QCOMPARE(list->entryRect(0).left(), left + movement.x());   // the content followed the pointer
}

void TestThumbnailList::zoomAndBack()
{
    // Two bytes that are no picture. The name sorts last, which makes it entry 3 behind a, b and
    // c.
    fixture::writeFile(dir_->filePath("z_bad.jpg").toStdString(), {'n', 'o'});
    auto list = makeList({"a.jpg", "b.jpg", "c.jpg"}, QSize(320, 240));
    QVERIFY(list);
    // Stands for a control the window puts on the footer. Being declared after the list, it is
    // destroyed first; a child on the stack that outlived its parent would be deleted twice.
    QPushButton onFooter("button", list.get());
    onFooter.setGeometry(20, kListSize.height() - 36, 120, 33);
    onFooter.show();
    // Only a decoded entry can be enlarged, so the double click has to wait for the picture.
    QTRY_VERIFY(list->isDecoded(1));

    // The first click makes entry 1 current and the double-click event opens the zoom. The release
    // that follows must not close it again.
    doubleClickAt(*list, entryCentre(*list, 1));
    QVERIFY(list->isZoomed());
    QCOMPARE(list->currentIndex(), 1);
    // Drawn over everything, the window's controls on the bands included.
    QVERIFY(list->childAt(onFooter.geometry().center()) != &onFooter);
    QVERIFY(list->childAt(QPoint(400, 40)) == list->childAt(QPoint(400, 300)));

    mouseAt(QTest::MouseClick, *list, QPoint(400, 300));
    QVERIFY(!list->isZoomed());
    QCOMPARE(list->currentIndex(), 1);
    QCOMPARE(flagsOf(*list), IndexList{1});
    QCOMPARE(list->childAt(onFooter.geometry().center()), &onFooter);

    QTest::keyClick(list.get(), Qt::Key_Space);   // the keyboard position is on the current entry
    QVERIFY(list->isZoomed());
    QTest::keyClick(list.get(), Qt::Key_Space);
    QVERIFY(!list->isZoomed());

    doubleClickAt(*list, entryCentre(*list, 1));
    QVERIFY(list->isZoomed());
    // The first click already ends the zoom, so the double-click event and its release reach the
    // list itself. They must neither zoom again nor count as a click on empty space, which would
    // set the current index to -1.
    doubleClickAt(*list, QPoint(400, 300));   // a second double click only returns
    QVERIFY(!list->isZoomed());
    QCOMPARE(list->currentIndex(), 1);
    QCOMPARE(flagsOf(*list), IndexList{1});

    doubleClickAt(*list, entryCentre(*list, 3));   // nothing to enlarge
    QCOMPARE(list->currentIndex(), 3);
    QVERIFY(!list->isZoomed());
}

void TestThumbnailList::decoderFillsPixelSizesAndSurvivesBadFiles()
{
    writeJpegs(dir_->path(), {"b.jpg"}, QSize(64, 48));
    fixture::writeFile(dir_->filePath("c_garbage.jpg").toStdString(), {'x', 'y', 'z'});
    fixture::writeFile(dir_->filePath("d_empty.jpg").toStdString(), {});
    auto huge = fixture::encodeJpeg(fixture::gradient(16, 16));
    // The highest byte touched is i + 8, so the loop condition keeps both reading and writing
    // inside the data.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        // FF C0 opens a baseline JPEG's frame header. Behind the marker come two bytes of length
        // and one of precision, then the height at i + 5 and the width at i + 7, both high byte
        // first. 0x4E20 is 78 * 256 + 32 = 20000.
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0x4E;   // 20000 x 20000 over 16 x 16 of data: damaged, its size known
            huge[i + 6] = huge[i + 8] = 0x20;
            break;
        }
    }
    fixture::writeFile(dir_->filePath("e_huge.jpg").toStdString(), huge);
    auto list = makeList({"a.jpg"}, QSize(320, 240));
    QVERIFY(list);
    QSignalSpy decoded(list.get(), &ThumbnailList::entryDecoded);
    QCOMPARE(list->count(), 5);
    QCOMPARE(list->pixelSize(0), QSize(0, 0));   // decoding starts once the refill ended

    // entryDecoded is also sent for files that fail, so five entries give five signals. The count
    // relies on none having been sent before the spy was attached, right after the refill.
    QTRY_COMPARE(decoded.count(), 5);
    QCOMPARE(list->pixelSize(0), QSize(320, 240));
    QCOMPARE(list->pixelSize(1), QSize(64, 48));
    QCOMPARE(list->pixelSize(2), QSize(0, 0));
    QCOMPARE(list->pixelSize(3), QSize(0, 0));
    // The size comes from the header, so it is known although the picture data cannot be decoded.
    // Files without a readable header keep 0 x 0.
    QCOMPARE(list->pixelSize(4), QSize(20000, 20000));
    QVERIFY(list->isDecoded(0) && list->isDecoded(1));
    QVERIFY(!list->isDecoded(2) && !list->isDecoded(3) && !list->isDecoded(4));
    QVERIFY(!list->grab().isNull());   // placeholders paint
}

void TestThumbnailList::updateStopsAndRestartsDecoding()
{
    // Thirty large pictures keep the decoder busy, so that the update below begins in the middle
    // of its work.
    auto list = makeList(numberedNames(30), QSize(1200, 900));
    QVERIFY(list);
    QSignalSpy decoded(list.get(), &ThumbnailList::entryDecoded);
    QTRY_VERIFY(decoded.count() > 0);   // decoding is under way

    QTemporaryDir other;
    // The new pictures differ in size from the old ones, so a result left over from the first
    // folder would show up as a wrong pixelSize.
    writeJpegs(other.path(), numberedNames(30), QSize(48, 64));
    list->beginUpdate();
    list->clear();
    list->addMatchingFiles(other.path() + "/*.jpg");
    // Forgets the signals of the first folder. processEvents() then delivers anything still
    // queued, and a result for an entry that clear() has removed would be counted here.
    decoded.clear();
    QCoreApplication::processEvents();
    QCOMPARE(decoded.count(), 0);   // nothing decodes, nothing stale arrives
    QCOMPARE(list->pixelSize(0), QSize(0, 0));
    list->endUpdate();

    QTRY_VERIFY(list->isDecoded(0));
    // Three rows in five columns make indexes 0 to 14 visible. Entry 29 lies in the tenth column
    // and stays undecoded as long as the view does not move.
    QTRY_VERIFY(list->isDecoded(14));   // the last entry of five visible columns of three
    for (const QList<QVariant>& arguments : decoded)
        QCOMPARE(list->pixelSize(arguments.at(0).toInt()), QSize(48, 64));
    QVERIFY(!list->isDecoded(29));   // out of view: not decoded
}

// Updates nest by depth: with two begins, the first end leaves the list updating and the second
// finishes it. The extra end must not push the depth below zero, or the next beginUpdate() would
// go unnoticed.
void TestThumbnailList::nestedUpdatesEndOnce()
{
    ThumbnailList list;
    list.beginUpdate();
    list.beginUpdate();
    list.endUpdate();
    QVERIFY(list.isUpdating());
    list.endUpdate();
    QVERIFY(!list.isUpdating());
    list.endUpdate();   // an unmatched end is harmless
    QVERIFY(!list.isUpdating());
}

void TestThumbnailList::keyUpReportsKeyAndModifiers()
{
    auto list = makeList(numberedNames(2));
    QVERIFY(list);
    QList<std::pair<int, Qt::KeyboardModifiers>> released;
    // keyUp passes the key as a reference, so the receiver's parameter has to be int& as well. The
    // modifiers are those still held when the key is released.
    connect(list.get(), &ThumbnailList::keyUp, this,
            [&](int& key, Qt::KeyboardModifiers modifiers) {
                if (key == Qt::Key_A)   // the modifier keys report their own releases
                    released.append({key, modifiers});
            });
    QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(released.size(), 2);
    QCOMPARE(released[0].first, 65);
    QCOMPARE(released[0].second, Qt::KeyboardModifiers(Qt::ControlModifier));
    QCOMPARE(released[1].second, Qt::ControlModifier | Qt::ShiftModifier);
}

void TestThumbnailList::colourSchemesAreDistinct()
{
    auto list = makeList(numberedNames(1));
    QVERIFY(list);
    // Equal colours collapse in a set, so seven elements prove that no two schemes share a
    // background or a header colour.
    QSet<QRgb> backgrounds;
    QSet<QRgb> headers;
    for (int scheme = 0; scheme < 7; ++scheme) {
        list->setColourScheme(scheme);
        QCOMPARE(list->colourScheme(), scheme);
        const QImage shot = list->grab().toImage();
        // With a single entry on the left, this point shows plain background. The header is
        // sampled at a height of 70, within its band.
        backgrounds.insert(shot.pixel(700, ThumbnailList::kHeaderHeight + 200));
        headers.insert(shot.pixel(700, 70));
    }
    QCOMPARE(backgrounds.size(), 7);
    QCOMPARE(headers.size(), 7);
    // Numbers below the first scheme wrap round: -1 selects the last one, 6.
    list->setColourScheme(-1);
    QCOMPARE(list->colourScheme(), 6);
}

void TestThumbnailList::childControlsStayOnTopOfBands()
{
    auto list = makeList(numberedNames(3));
    QVERIFY(list);
    QPushButton start("start", list.get());
    start.setGeometry(20, kListSize.height() - 36, 129, 33);
    start.show();
    QPushButton option("option", list.get());
    option.setGeometry(165, 0, 85, 24);
    option.show();
    QSignalSpy clicked(&start, &QPushButton::clicked);
    QCOMPARE(list->childAt(start.geometry().center()), &start);
    QCOMPARE(list->childAt(option.geometry().center()), &option);
    mouseAt(QTest::MouseClick, *list, start.geometry().center());
    QCOMPARE(clicked.count(), 1);
    // A click that reached the footer band would have set the current index to -1, as the footer
    // row of the pointer table shows.
    QCOMPARE(list->currentIndex(), 0);   // the list saw no click on its band
}

// Fixed rows grow sideways and need a horizontal bar; fixed columns and the single column grow
// downwards and need a vertical one.
void TestThumbnailList::scrollBarStandsBetweenTheBands_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("rows scroll sideways") << 3 << 0 << Qt::Horizontal;
    QTest::newRow("columns") << 0 << 4 << Qt::Vertical;
    QTest::newRow("a single column") << 0 << 0 << Qt::Vertical;
}

void TestThumbnailList::scrollBarStandsBetweenTheBands()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(Qt::Orientation, orientation);
    auto list = makeList(numberedNames(60));
    QVERIFY(list);
    applyLayout(*list, rows, columns);

    const QScrollBar* bar = list->shownScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->orientation(), orientation);
    const QRect band = betweenTheBands(*list);
    const QRect placed = bar->geometry();
    // A vertical bar fills the right edge from header to footer, a horizontal one lies across the
    // full width just above the footer. The viewport gives up the room, so bar and entries do not
    // overlap.
    if (orientation == Qt::Vertical) {
        QCOMPARE(placed.right(), band.right());
        QCOMPARE(placed.top(), band.top());
        QCOMPARE(placed.bottom(), band.bottom());
    } else {
        QCOMPARE(placed.left(), band.left());
        QCOMPARE(placed.right(), band.right());
        QCOMPARE(placed.bottom(), band.bottom());
    }
    QVERIFY(!placed.intersects(list->viewport()->geometry()));
    QCOMPARE(list->childAt(placed.center()), bar);

    // The window's buttons on the footer band, at both ends, still take their clicks.
    QPushButton start("start", list.get());
    start.setGeometry(20, kListSize.height() - 36, 129, 33);
    QPushButton last("last", list.get());
    last.setGeometry(kListSize.width() - 140, kListSize.height() - 36, 129, 33);
    for (QPushButton* button : {&start, &last}) {
        button->show();
        // The spy is made anew for each button, so a count of 1 means that this button took its
        // own click.
        QSignalSpy clicked(button, &QPushButton::clicked);
        mouseAt(QTest::MouseClick, *list, button->geometry().center());
        QCOMPARE(clicked.count(), 1);
    }

    // Every entry can be brought into view with the bar.
    list->shownScrollBar()->setValue(bar->maximum());
    QVERIFY(list->viewport()->rect().contains(list->entryRect(59)));
}

void TestThumbnailList::draggingTheScrollBarScrolls()
{
    auto list = makeList(numberedNames(60));   // rows 3: scrolls sideways
    QVERIFY(list);
    QScrollBar* bar = list->shownScrollBar();
    QVERIFY(bar->isVisible());
    const int left = list->entryRect(0).left();
    QSignalSpy selects(list.get(), &ThumbnailList::itemSelect);

    // The press has to hit the handle; next to it the bar would page instead of starting a drag.
    const QPoint grip = scrollBarHandle(*bar).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(120, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(120, 0));

    QVERIFY(bar->value() > 0);
    // The value of the bar is in pixels, one to one with the entries. The comparison works because
    // the left edge was taken while the list was unscrolled.
    QCOMPARE(list->entryRect(0).left(), left - bar->value());   // the entries followed the bar
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(flagsOf(*list), IndexList{});
    QCOMPARE(selects.count(), 0);
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);   // the keys stay with the list
}

void TestThumbnailList::scrollBarFollowsKeysAndLayout()
{
    auto list = makeList(numberedNames(12));
    QVERIFY(list);
    QVERIFY(!list->shownScrollBar()->isVisible());   // three rows of four fit

    // A single row makes twelve columns, too wide for the viewport, so the horizontal bar appears.
    list->setRowCount(1);
    QScrollBar* sideways = list->shownScrollBar();
    QVERIFY(sideways->isVisible());
    QCOMPARE(sideways->orientation(), Qt::Horizontal);
    list->takeFocus();
    typeKeys(*list, "End");
    QCOMPARE(sideways->value(), sideways->maximum());
    QVERIFY(list->viewport()->rect().contains(list->entryRect(11)));
    typeKeys(*list, "Home");
    QCOMPARE(sideways->value(), 0);

    list->setColumnCount(4);
    // The list has a separate bar for each direction, and shownScrollBar() returns the one that
    // fits the layout. A pointer fetched before a layout change may therefore refer to a bar that
    // is now hidden.
    QVERIFY(!sideways->isVisible());
    QCOMPARE(list->shownScrollBar()->orientation(), Qt::Vertical);
    QVERIFY(list->shownScrollBar()->isVisible());
    QCOMPARE(list->viewport()->width(), kListSize.width() - list->shownScrollBar()->width());
}

// The number of entries that fit without scrolling: one full column of three, one full row of
// four, one page of two, and none at all.
void TestThumbnailList::scrollBarHidesWhenEverythingFits_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("entries");
    QTest::newRow("rows") << 3 << 0 << 3;
    QTest::newRow("columns") << 0 << 4 << 4;
    QTest::newRow("a single column") << 0 << 0 << 2;
    QTest::newRow("empty") << 3 << 0 << 0;
}

void TestThumbnailList::scrollBarHidesWhenEverythingFits()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, entries);
    auto list = makeList(numberedNames(60));
    QVERIFY(list);
    applyLayout(*list, rows, columns);
    // Makes sure that the bar is there first, so that its absence after the refill is a real
    // change.
    QVERIFY(list->shownScrollBar()->isVisible());

    // Refilling from a folder whose entries all fit takes the bar away, and its room with it.
    QTemporaryDir few;
    writeJpegs(few.path(), numberedNames(entries), QSize(64, 48));
    refill(*list, few.path());
    QCOMPARE(list->count(), entries);
    QVERIFY(!list->shownScrollBar()->isVisible());
    QCOMPARE(list->viewport()->geometry(), betweenTheBands(*list));
    // An empty list has no entry 0 whose position could be checked.
    if (entries > 0)
        QCOMPARE(list->entryRect(0).topLeft(), QPoint(ThumbnailList::kSpacing, ThumbnailList::kSpacing));
}

void TestThumbnailList::rightClickOnScrollBarOpensPopup()
{
    auto list = makeList(numberedNames(60));
    QVERIFY(list);
    QMenu menu;
    menu.addAction("item");
    list->setPopupMenu(&menu);
    QScrollBar* bar = list->shownScrollBar();
    // The event is sent to the bar itself, so its position is in the bar's coordinates. A
    // QScrollBar normally opens a menu of its own with scroll commands; here the list's menu has
    // to appear instead.
    const QPoint at = bar->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QCoreApplication::sendEvent(bar, &event);
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
    QCOMPARE(list->currentIndex(), 0);
}

// Supplies main() with an application object and runs the slots. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestThumbnailList)
#include "test_thumbnail_list.moc"
