/*
 * Drives ThumbnailSelection with scripted gestures and checks the flags, current index, keyboard
 * position and requests that result, with no widget involved. Most tests are tables: a _data slot
 * fills the rows, and the slot of the same name runs once per row. A row's starting state goes
 * through makeSelection, perform plays its script, and flagsOf and itemSelectsOf turn the result
 * into plain index lists to compare. The selection holds state between gestures, so the order of
 * steps in a script matters, and each row starts from a fresh object.
 */
#include "thumbnails/thumbnail_selection.h"

#include <QtTest>

using IndexList = QList<int>;

namespace {

// Five entries unless a row says otherwise; captions for the look-up rows.
const QStringList kCaptions{"apple.jpg", "Apricot.jpg", "banana.jpg", "blueberry.jpg", "cherry.jpg"};

// Walks the entries from 0 upwards, so the result is ascending and expected lists must be written
// in that order.
IndexList flagsOf(const ThumbnailSelection& selection)
{
    IndexList flags;
    for (int i = 0; i < selection.count(); ++i) {
        if (selection.isSelected(i))
            flags << i;
    }
    return flags;
}

// Builds the starting state of a row. The current index may be -1 or past the end, and the current
// entry is flagged only if the flags list it.
ThumbnailSelection makeSelection(int entries, const IndexList& flags, int current)
{
    ThumbnailSelection selection;
    selection.appendEntries(entries);
    selection.setCurrentIndex(current);
    // Runs after setCurrentIndex, which can flag the new current entry itself. Writing false as
    // well as true removes such a flag, so a row can start with a current entry that is not
    // flagged.
    for (int i = 0; i < entries; ++i)
        selection.setSelected(i, flags.contains(i));
    return selection;
}

// Knows one modifier per gesture; any other word, the empty one included, counts as no modifier.
Qt::KeyboardModifiers modifiersOf(const QString& name)
{
    if (name == u"ctrl")
        return Qt::ControlModifier;
    if (name == u"shift")
        return Qt::ShiftModifier;
    return Qt::NoModifier;
}

// Runs a script of gestures such as "click 2", "ctrl-click 3", "shift-move 4", "space",
// "type b", "click none" and collects what they ask of the widget.
QList<ThumbnailSelection::Outcome> perform(ThumbnailSelection& selection, const QString& script)
{
    QList<ThumbnailSelection::Outcome> outcomes;
    // value() gives an empty caption for an index outside the list instead of asserting.
    const auto captionOf = [](int index) { return kCaptions.value(index); };
    for (const QString& step : script.split(u',', Qt::SkipEmptyParts)) {
        const QStringList words = step.trimmed().split(u' ');
        // Only the first word is split at the dash, so "step -1" keeps its minus sign. For
        // "shift-step -1" the modifier is "shift", the action "step" and the argument "-1".
        const QStringList gesture = words.at(0).split(u'-');
        const QString action = gesture.last();
        const Qt::KeyboardModifiers modifiers = modifiersOf(gesture.size() > 1 ? gesture.first() : QString());
        // Gestures such as "space" have no second word; value() then yields an empty string where
        // at() would be out of range.
        const QString argument = words.value(1);
        // "move" takes an absolute index, while "step" takes an offset that navigationTarget turns
        // into an index first. "type" needs an argument, as its first character is read. "all"
        // adds no outcome, so the list can be shorter than the script. An unknown action aborts
        // the whole run.
        if (action == u"click")
            outcomes << selection.click(argument == u"none" ? -1 : argument.toInt(), modifiers);
        else if (action == u"move")
            outcomes << selection.moveKeyboard(argument.toInt(), modifiers);
        else if (action == u"step")
            outcomes << selection.moveKeyboard(selection.navigationTarget(argument.toInt()), modifiers);
        else if (action == u"space")
            outcomes << selection.space(modifiers);
        else if (action == u"type")
            outcomes << selection.lookUp(argument.at(0), captionOf);
        else if (action == u"all")
            selection.selectAll();
        else
            qFatal("unknown gesture %s", qPrintable(step));
    }
    return outcomes;
}

// Keeps the order and repeats of the requests; a negative itemSelect means that the gesture asked
// for none.
IndexList itemSelectsOf(const QList<ThumbnailSelection::Outcome>& outcomes)
{
    IndexList indexes;
    for (const ThumbnailSelection::Outcome& outcome : outcomes) {
        if (outcome.itemSelect >= 0)
            indexes << outcome.itemSelect;
    }
    return indexes;
}

} // namespace

class TestThumbnailSelection : public QObject {
    Q_OBJECT
private slots:
    void gestures_data();
    void gestures();
    void setCurrentIndexFromCode_data();
    void setCurrentIndexFromCode();
    void filesToActOn_data();
    void filesToActOn();
    void lookUpText();
    void refillKeepsTheCurrentIndexOnly();
    void lookUpCharacters_data();
    void lookUpCharacters();
};

void TestThumbnailSelection::gestures_data()
{
    // The column names must equal the variable names in QFETCH, and the values of a row are
    // streamed in the order of the columns.
    QTest::addColumn<IndexList>("flags");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("script");
    QTest::addColumn<IndexList>("expectedFlags");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<int>("expectedKeyboard");
    QTest::addColumn<IndexList>("expectedItemSelects");

    // Pointer.
    QTest::newRow("click selects only that entry") << IndexList{1, 3} << 1 << "click 2" << IndexList{2} << 2 << 2 << IndexList{2};
    QTest::newRow("click the current entry") << IndexList{1, 3} << 1 << "click 1" << IndexList{1} << 1 << 1 << IndexList{1};
    // The request names the current entry 1, not the clicked entry 3; only the keyboard position
    // follows the click.
    QTest::newRow("ctrl click adds") << IndexList{1} << 1 << "ctrl-click 3" << IndexList{1, 3} << 1 << 3 << IndexList{1};
    QTest::newRow("ctrl click removes") << IndexList{1, 3} << 1 << "ctrl-click 3" << IndexList{1} << 1 << 3 << IndexList{1};
    QTest::newRow("ctrl click without current") << IndexList{} << -1 << "ctrl-click 2" << IndexList{2} << -1 << 2 << IndexList{};
    // The range from current entry 1 to 3 replaces the old flags, so 0 and 4 are dropped.
    QTest::newRow("shift click forward") << IndexList{0, 4} << 1 << "shift-click 3" << IndexList{1, 2, 3} << 1 << 3 << IndexList{1};
    QTest::newRow("shift click backward") << IndexList{} << 3 << "shift-click 1" << IndexList{1, 2, 3} << 3 << 1 << IndexList{3};
    // With no current entry to start a range from, shift click acts like a plain click.
    QTest::newRow("shift click without current") << IndexList{0} << -1 << "shift-click 2" << IndexList{2} << 2 << 2 << IndexList{2};
    // Only the flag of the old current entry 1 goes; entry 2 stays flagged.
    QTest::newRow("click off every entry") << IndexList{1, 2} << 1 << "click none" << IndexList{2} << -1 << -1 << IndexList{};
    QTest::newRow("click off, current past the end") << IndexList{1, 2} << 9 << "click none" << IndexList{1, 2} << -1 << -1 << IndexList{};
    // The flag set on 4 is lost again, because the last range runs from current entry 0 to 2. The
    // current entry never changes, hence three requests for 0.
    QTest::newRow("ctrl clicks then shift click") << IndexList{} << 0 << "ctrl-click 2, ctrl-click 4, shift-click 2"
                                                  << IndexList{0, 1, 2} << 0 << 2 << IndexList{0, 0, 0};
    // Keys and navigator.
    QTest::newRow("moving the keyboard keeps the selection") << IndexList{1} << 1 << "step 1" << IndexList{1} << 1 << 2 << IndexList{};
    QTest::newRow("steps stop at the first entry") << IndexList{} << 0 << "step -1, step -3" << IndexList{} << 0 << 0 << IndexList{};
    // 3 + 10 is past the end, so the position stops at 4, the last of five entries.
    QTest::newRow("steps stop at the last entry") << IndexList{} << 3 << "step 10" << IndexList{} << 3 << 4 << IndexList{};
    // With neither a keyboard position nor a current entry, the step lands on 0 whatever its size.
    QTest::newRow("the first step without a base") << IndexList{} << -1 << "step 2" << IndexList{} << -1 << 0 << IndexList{};
    // The first step goes from 1 to 2 and the second to 3; the range still starts at current entry
    // 1, not at the previous position.
    QTest::newRow("shift extends from the current entry") << IndexList{4} << 1 << "step 1, shift-step 1" << IndexList{1, 2, 3} << 1 << 3 << IndexList{};
    QTest::newRow("shift extends backwards") << IndexList{3} << 3 << "shift-step -1, shift-step -1" << IndexList{1, 2, 3} << 3 << 1 << IndexList{};
    // Unlike shift click, a shift move without a current entry flags nothing and leaves no current
    // entry.
    QTest::newRow("shift move without current clears") << IndexList{0, 3} << -1 << "shift-move 2" << IndexList{} << -1 << 2 << IndexList{};
    QTest::newRow("space makes the position current") << IndexList{1, 4} << 1 << "step 1, space" << IndexList{2} << 2 << 2 << IndexList{2};
    // Unlike ctrl click, this sends no request for the current entry.
    QTest::newRow("ctrl space toggles") << IndexList{1} << 1 << "step 1, ctrl-space" << IndexList{1, 2} << 1 << 2 << IndexList{};
    QTest::newRow("ctrl space twice") << IndexList{1} << 1 << "step 1, ctrl-space, ctrl-space" << IndexList{1} << 1 << 2 << IndexList{};
    QTest::newRow("shift space ranges") << IndexList{} << 1 << "move 3, shift-space" << IndexList{1, 2, 3} << 1 << 3 << IndexList{};
    QTest::newRow("shift space without current clears") << IndexList{2, 4} << -1 << "shift-space" << IndexList{} << -1 << -1 << IndexList{};
    QTest::newRow("space without any position") << IndexList{2} << -1 << "space" << IndexList{2} << -1 << -1 << IndexList{};
    // Look-up and select all.
    QTest::newRow("look-up selects the first match alone") << IndexList{0, 4} << 4 << "type b" << IndexList{2} << 2 << 2 << IndexList{2};
    QTest::newRow("look-up goes on with the next letter") << IndexList{} << 0 << "type b, type l" << IndexList{3} << 3 << 3 << IndexList{2, 3};
    // "a" and "ap" both stop at apple.jpg, which is requested twice; "apr" moves on to
    // Apricot.jpg.
    QTest::newRow("look-up ignores case") << IndexList{} << 4 << "type A, type P, type R" << IndexList{1} << 1 << 1 << IndexList{0, 0, 1};
    QTest::newRow("look-up without a match keeps all") << IndexList{1, 3} << 3 << "type x" << IndexList{1, 3} << 3 << -1 << IndexList{};
    QTest::newRow("select all keeps the current entry") << IndexList{} << 2 << "all" << IndexList{0, 1, 2, 3, 4} << 2 << -1 << IndexList{};
}

void TestThumbnailSelection::gestures()
{
    QFETCH(IndexList, flags);
    QFETCH(int, current);
    QFETCH(QString, script);
    QFETCH(IndexList, expectedFlags);
    QFETCH(int, expectedCurrent);
    QFETCH(int, expectedKeyboard);
    QFETCH(IndexList, expectedItemSelects);

    // Five entries match the number of captions that perform looks up.
    ThumbnailSelection selection = makeSelection(5, flags, current);
    const QList<ThumbnailSelection::Outcome> outcomes = perform(selection, script);

    QCOMPARE(flagsOf(selection), expectedFlags);
    QCOMPARE(selection.currentIndex(), expectedCurrent);
    QCOMPARE(selection.keyboardIndex(), expectedKeyboard);
    QCOMPARE(itemSelectsOf(outcomes), expectedItemSelects);
    for (const ThumbnailSelection::Outcome& outcome : outcomes)
        QVERIFY(!outcome.zoom);
}

void TestThumbnailSelection::setCurrentIndexFromCode_data()
{
    QTest::addColumn<IndexList>("flags");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("newIndex");
    QTest::addColumn<IndexList>("expectedFlags");
    QTest::addColumn<int>("scrollTo");

    QTest::newRow("unchanged index does nothing") << IndexList{} << 0 << 0 << IndexList{} << -1;
    QTest::newRow("the flag moves, others kept") << IndexList{0, 3} << 0 << 2 << IndexList{2, 3} << 2;
    QTest::newRow("to no entry") << IndexList{1, 2} << 1 << -1 << IndexList{2} << -1;
    // The index 9 is kept as current although there are five entries; no entry is flagged and
    // nothing is scrolled to.
    QTest::newRow("past the end") << IndexList{1} << 1 << 9 << IndexList{} << -1;
    QTest::newRow("from past the end") << IndexList{3} << 9 << 0 << IndexList{0, 3} << 0;
}

void TestThumbnailSelection::setCurrentIndexFromCode()
{
    QFETCH(IndexList, flags);
    QFETCH(int, current);
    QFETCH(int, newIndex);
    QFETCH(IndexList, expectedFlags);
    QFETCH(int, scrollTo);

    ThumbnailSelection selection = makeSelection(5, flags, current);
    const ThumbnailSelection::Outcome outcome = selection.setCurrentIndex(newIndex);

    QCOMPARE(selection.currentIndex(), newIndex);
    QCOMPARE(flagsOf(selection), expectedFlags);
    // Compares the whole outcome, so members other than scrollTo must have their default values.
    QCOMPARE(outcome, (ThumbnailSelection::Outcome{.scrollTo = scrollTo}));
}

// Two or more flagged entries are acted on as a group. With fewer, the current entry alone counts,
// flagged or not, and only if it lies inside the list.
void TestThumbnailSelection::filesToActOn_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<IndexList>("flags");
    QTest::addColumn<int>("current");
    QTest::addColumn<IndexList>("expected");

    QTest::newRow("nothing flagged: the current entry") << 5 << IndexList{} << 2 << IndexList{2};
    QTest::newRow("one flagged and current") << 5 << IndexList{1} << 1 << IndexList{1};
    QTest::newRow("one flagged, the current one elsewhere") << 5 << IndexList{1} << 3 << IndexList{3};
    QTest::newRow("one flagged, no current entry") << 5 << IndexList{1} << -1 << IndexList{};
    // With five entries, 5 is the first index past the end.
    QTest::newRow("one flagged, current past the end") << 5 << IndexList{1} << 5 << IndexList{};
    QTest::newRow("nothing flagged, no current entry") << 5 << IndexList{} << -1 << IndexList{};
    QTest::newRow("two flagged: those in list order") << 5 << IndexList{3, 1} << -1 << IndexList{1, 3};
    QTest::newRow("three flagged, the current one not among them") << 5 << IndexList{0, 2, 3} << 4 << IndexList{0, 2, 3};
    QTest::newRow("all flagged") << 3 << IndexList{0, 1, 2} << 1 << IndexList{0, 1, 2};
    QTest::newRow("an empty list") << 0 << IndexList{} << 0 << IndexList{};
}

void TestThumbnailSelection::filesToActOn()
{
    QFETCH(int, entries);
    QFETCH(IndexList, flags);
    QFETCH(int, current);
    QFETCH(IndexList, expected);

    const ThumbnailSelection selection = makeSelection(entries, flags, current);
    const std::vector<int> files = selection.filesToActOn();

    QCOMPARE(IndexList(files.begin(), files.end()), expected);
}

void TestThumbnailSelection::lookUpText()
{
    ThumbnailSelection selection = makeSelection(5, {}, 0);
    perform(selection, "type b, type l");
    QCOMPARE(selection.lookUpText(), QString("bl"));
    // Shortens the text without a new search: "b" alone would find entry 2, yet 3 stays current.
    selection.eraseLookUpCharacter();
    QCOMPARE(selection.lookUpText(), QString("b"));
    QCOMPARE(selection.currentIndex(), 3);   // erasing moves nothing
    perform(selection, "type x");            // "bx" finds nothing: the text empties
    QVERIFY(selection.lookUpText().isEmpty());
    QCOMPARE(selection.currentIndex(), 3);
    perform(selection, "type c");
    QCOMPARE(selection.lookUpText(), QString("c"));
    selection.clearLookUp();
    QVERIFY(selection.lookUpText().isEmpty());
}

void TestThumbnailSelection::refillKeepsTheCurrentIndexOnly()
{
    ThumbnailSelection selection = makeSelection(5, {1, 2}, 3);
    // Leaves a keyboard position, a flag and a look-up text behind, so that clearing has something
    // to reset. "c" finds cherry.jpg, entry 4.
    perform(selection, "step 1, type c");
    QCOMPARE(selection.currentIndex(), 4);

    selection.clearEntries();
    QCOMPARE(selection.count(), 0);
    // The current index outlives its entry, so between clearing and refilling it points past the
    // end.
    QCOMPARE(selection.currentIndex(), 4);
    QCOMPARE(selection.keyboardIndex(), -1);
    QVERIFY(selection.lookUpText().isEmpty());
    QVERIFY(selection.filesToActOn().empty());

    selection.appendEntries(6);
    QCOMPARE(flagsOf(selection), IndexList{});
    // Index 4 is inside the list again, and with nothing flagged it is the one acted on.
    QCOMPARE(selection.filesToActOn(), std::vector<int>{4});
}

void TestThumbnailSelection::lookUpCharacters_data()
{
    QTest::addColumn<QChar>("character");
    QTest::addColumn<bool>("looksUp");
    QTest::newRow("digit 0") << QChar(u'0') << true;
    QTest::newRow("letter z") << QChar(u'z') << true;
    QTest::newRow("underscore") << QChar(u'_') << true;
    // The slash comes directly before 0 in ASCII, and the brace below directly after z, so both
    // rows test the edge of a range.
    QTest::newRow("slash below the digits") << QChar(u'/') << false;
    QTest::newRow("brace above z") << QChar(u'{') << false;
    QTest::newRow("space") << QChar(u' ') << false;
    QTest::newRow("letter beyond ASCII") << QChar(u'é') << false;
}

void TestThumbnailSelection::lookUpCharacters()
{
    QFETCH(QChar, character);
    QFETCH(bool, looksUp);
    QCOMPARE(ThumbnailSelection::isLookUpCharacter(character), looksUp);
}

// Creates no application object, so these tests must not need widgets or an event loop.
QTEST_APPLESS_MAIN(TestThumbnailSelection)
#include "test_thumbnail_selection.moc"
