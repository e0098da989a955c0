/*
 * Checks how the sizing check boxes, size fields and colour swatch of the main window change each
 * other's state. Most tests put the controls into a state written as words, perform one user
 * gesture, and compare the words read back afterwards. The table tests keep their cases as rows,
 * so a new case is usually one more row. The colour tests instead queue answers for a scripted
 * colour dialog and then inspect both the window and the recorded dialog calls. Each test and each
 * row gets a new window and a new temporary settings folder, so no state carries over.
 */
#include "app/main_window.h"

#include "widgets/panel.h"
#include "system/settings_store.h"
#include "widgets/spin_edit.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A state of the option controls in words, so that one table row reads as the user sees it:
// the checked mode boxes, and the greyable controls that are enabled.
struct ControlNames {
    QString name;
    // A pointer to member, so the table can be built without a window; window.*entry.box picks the
    // box of a given window.
    QCheckBox* TForm_DoreRod::*box;
};

// The order here is the order of the words checkedBoxes() returns. Expected strings must follow
// it: "Ratio OrgW Square" can match, "OrgW Ratio Square" cannot.
const ControlNames kModeBoxes[] = {
    {QStringLiteral("Fixed"), &TForm_DoreRod::cbx_Fixed},
    {QStringLiteral("Ratio"), &TForm_DoreRod::cbx_Ratio},
    {QStringLiteral("OrgW"), &TForm_DoreRod::cbx_OrgW},
    {QStringLiteral("OrgH"), &TForm_DoreRod::cbx_OrgH},
    {QStringLiteral("Square"), &TForm_DoreRod::cbx_Square},
};

// Gives an empty string when no box is checked, which is how the tables write "no mode".
QString checkedBoxes(const TForm_DoreRod& window)
{
    QStringList names;
    for (const ControlNames& entry : kModeBoxes) {
        if ((window.*entry.box)->isChecked())
            names << entry.name;
    }
    return names.join(QLatin1Char(' '));
}

// The words come in the fixed order OrgW, OrgH, W, H, Ratio, and "Ratio" here means the field
// sed_Ratio, not the box cbx_Ratio. The boxes Fixed, Ratio and Square are not reported.
QString enabledControls(const TForm_DoreRod& window)
{
    QStringList names;
    if (window.cbx_OrgW->isEnabled())
        names << QStringLiteral("OrgW");
    if (window.cbx_OrgH->isEnabled())
        names << QStringLiteral("OrgH");
    if (window.sed_W->isEnabled())
        names << QStringLiteral("W");
    if (window.sed_H->isEnabled())
        names << QStringLiteral("H");
    if (window.sed_Ratio->isEnabled())
        names << QStringLiteral("Ratio");
    return names.join(QLatin1Char(' '));
}

// Forces a state without going through the handlers, so it can also build combinations that clicks
// would not leave behind, such as "Ratio" checked with all fields enabled. It relies on
// setChecked() running no handler, which statesSetFromCodeRunNoHandler() checks; otherwise one box
// would alter the others halfway through the loop. Words that match no control are ignored.
void setState(TForm_DoreRod& window, const QString& checked, const QString& enabled)
{
    const QStringList checkedNames = checked.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const ControlNames& entry : kModeBoxes)
        (window.*entry.box)->setChecked(checkedNames.contains(entry.name));
    const QStringList enabledNames = enabled.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    window.cbx_OrgW->setEnabled(enabledNames.contains(QStringLiteral("OrgW")));
    window.cbx_OrgH->setEnabled(enabledNames.contains(QStringLiteral("OrgH")));
    window.sed_W->setEnabled(enabledNames.contains(QStringLiteral("W")));
    // The labels take their state from the fields, so a test starts with each pair in step unless
    // it breaks the pair itself.
    window.lbl_sed_W->setEnabled(window.sed_W->isEnabled());
    window.sed_H->setEnabled(enabledNames.contains(QStringLiteral("H")));
    window.lbl_sed_H->setEnabled(window.sed_H->isEnabled());
    window.sed_Ratio->setEnabled(enabledNames.contains(QStringLiteral("Ratio")));
    // The swatch is shown exactly when Square is checked; handlerEffects() expects the same
    // relation after the action.
    window.pal_BGcolor->setVisible(window.cbx_Square->isChecked());
}

QCheckBox* modeBox(TForm_DoreRod& window, const QString& name)
{
    for (const ControlNames& entry : kModeBoxes) {
        if (entry.name == name)
            return window.*entry.box;
    }
    // Ends the whole run, so a misspelt box name in a table row cannot pass as an action without
    // effect.
    qFatal("no mode box %s", qPrintable(name));
}

SpinEdit* sizeField(TForm_DoreRod& window, const QString& name)
{
    if (name == QLatin1String("W"))
        return window.sed_W;
    if (name == QLatin1String("H"))
        return window.sed_H;
    // Reached for any name other than W and H; the tables write it as "Ratio".
    return window.sed_Ratio;
}

// The user's gestures: "click X" (mouse), "space X" (keyboard), "step X" (the up arrow key in
// the field), "type X n" (replacing the field's text).
void perform(TForm_DoreRod& window, const QString& action)
{
    // "type H 300" becomes the verb "type", the target "H" and the text "300". The list is const
    // and outlives the reference taken to its first word.
    const QStringList words = action.split(QLatin1Char(' '));
    const QString& verb = words.at(0);
    if (verb == QLatin1String("click")) {
        QTest::mouseClick(modeBox(window, words.at(1)), Qt::LeftButton);
    } else if (verb == QLatin1String("space")) {
        QCheckBox* box = modeBox(window, words.at(1));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    } else if (verb == QLatin1String("step")) {
        // The key goes to the line edit inside the field, where a user's key press would arrive.
        QTest::keyClick(sizeField(window, words.at(1))->lineEdit(), Qt::Key_Up);
    } else if (verb == QLatin1String("type")) {
        QLineEdit* edit = sizeField(window, words.at(1))->lineEdit();
        edit->setFocus();
        // With the old text selected, the first digit replaces it. The keys are sent one by one,
        // so 300 is typed by way of 3 and 30 and the field's handler must cope with those too.
        edit->selectAll();
        QTest::keyClicks(edit, words.at(2));
    } else {
        qFatal("unknown action %s", qPrintable(action));
    }
}

} // namespace

class TestSizingOptions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void handlerEffects_data();
    void handlerEffects();
    void labelsGreyWithTheirFields_data();
    void labelsGreyWithTheirFields();
    void handlersCalledFromCodeActAlike();
    void statesSetFromCodeRunNoHandler();
    void unchangedFieldTextChangesNoBox_data();
    void unchangedFieldTextChangesNoBox();

    void colourPickerStartsWhiteThenLastConfirmed();
    void confirmedColourSetsSwatchAndInvertedCaption_data();
    void confirmedColourSetsSwatchAndInvertedCaption();
    void cancelledColourPickChangesNothing();
    void clickOnTheSwatchOpensThePicker();

private:
    TForm_DoreRod& window() { return *window_; }

    // Declared before window_, so that it is destroyed after it, in the same order as cleanup()
    // uses.
    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<TForm_DoreRod> window_;
    // Filled in by makeScriptedWindow() for each new window. Tests queue answers and read calls
    // through it but do not delete it.
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestSizingOptions::init()
{
    // The folder has to stand before the window is made, since the window restores its settings
    // from it. A failed check in init() makes Qt Test skip the test function.
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    QVERIFY(settingsFolder_->isValid());
    window_ = makeScriptedWindow(dialogs_);
    // Let the settings be restored (from an empty store) before a test sets its own state.
    QVERIFY(showAndRestore(*window_));
}

void TestSizingOptions::cleanup()
{
    // The window goes first, while the settings folder it works with still exists.
    window_.reset();
    settingsFolder_.reset();
}

// The first two columns are the state before the action and the last two the state after it. All
// four are compared as whole strings, so the words must keep the order used by checkedBoxes() and
// enabledControls().
void TestSizingOptions::handlerEffects_data()
{
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("checkedAfter");
    QTest::addColumn<QString>("enabledAfter");

    // The usual sets of enabled controls, named by mode: a fixed size leaves both fields open, a
    // fit leaves one, and a percentage leaves only the Ratio field.
    const QString all = QStringLiteral("OrgW OrgH W H Ratio");
    const QString fixedSize = QStringLiteral("OrgW OrgH W H");
    const QString fitWidth = QStringLiteral("OrgW OrgH W");
    const QString fitHeight = QStringLiteral("OrgW OrgH H");
    const QString percentage = QStringLiteral("Ratio");

    QTest::newRow("tick Fixed") << "" << all << "click Fixed" << "Fixed" << fixedSize;
    // Fixed is checked at the start, so this click unticks it. OrgW is cleared along with it and
    // the H field opens again.
    QTest::newRow("tick Fixed from fit to width") << "Fixed OrgW" << fitWidth << "click Fixed" << "" << fixedSize;
    QTest::newRow("tick Fixed from percentage") << "Ratio" << percentage << "click Fixed" << "Fixed" << fixedSize;
    QTest::newRow("untick Fixed leaves no mode") << "Fixed" << fixedSize << "click Fixed" << "" << fixedSize;
    QTest::newRow("tick Fixed keeps Square") << "OrgW Square" << all << "click Fixed" << "Fixed Square" << fixedSize;

    QTest::newRow("tick Ratio") << "Fixed OrgH" << fitHeight << "click Ratio" << "Ratio" << percentage;
    // Unticking Ratio leaves no mode checked, yet the controls stay greyed as for a percentage.
    QTest::newRow("untick Ratio") << "Ratio" << percentage << "click Ratio" << "" << percentage;
    QTest::newRow("tick Ratio keeps Square") << "Fixed OrgW Square" << fitWidth << "click Ratio" << "Ratio Square"
                                             << percentage;

    // Only H is greyed here. The Ratio field stays enabled because it was enabled before: the OrgW
    // and OrgH handlers leave that field as they find it.
    QTest::newRow("tick OrgW checks Fixed") << "" << all << "click OrgW" << "Fixed OrgW" << "OrgW OrgH W Ratio";
    QTest::newRow("tick OrgW over OrgH") << "Fixed OrgH" << fitHeight << "click OrgW" << "Fixed OrgW" << fitWidth;
    // OrgW and OrgH replace each other: unticking one ticks the other and swaps which field is
    // open.
    QTest::newRow("untick OrgW keeps Fixed") << "Fixed OrgW" << fitWidth << "click OrgW" << "Fixed OrgH" << fitHeight;
    QTest::newRow("untick OrgW without Fixed") << "OrgW" << "OrgW OrgH W Ratio" << "click OrgW" << "OrgH"
                                               << "OrgW OrgH H Ratio";
    QTest::newRow("space on OrgW") << "Fixed" << fixedSize << "space OrgW" << "Fixed OrgW" << fitWidth;

    QTest::newRow("tick OrgH checks Fixed, keeps Ratio") << "Ratio" << all << "click OrgH" << "Fixed Ratio OrgH"
                                                         << "OrgW OrgH H Ratio";
    QTest::newRow("untick OrgH keeps Fixed") << "Fixed OrgH" << fitHeight << "click OrgH" << "Fixed OrgW" << fitWidth;
    QTest::newRow("untick OrgH without Fixed") << "OrgH" << fitHeight << "click OrgH" << "OrgW" << fitWidth;

    QTest::newRow("tick Square in fixed size") << "Fixed" << fixedSize << "click Square" << "Fixed OrgW Square"
                                               << fitWidth;
    QTest::newRow("tick Square in fit to height") << "Fixed OrgH" << fitHeight << "click Square"
                                                  << "Fixed OrgW Square" << fitWidth;
    // Unticking Square does not bring back the plain fixed size: OrgW ends up checked although it
    // was not at the start.
    QTest::newRow("untick Square in fixed size gives fit to width") << "Fixed Square" << fixedSize << "click Square"
                                                                    << "Fixed OrgW" << fitWidth;
    // Square opens the W field and checks OrgW, but the OrgW and OrgH boxes stay greyed as the
    // percentage mode left them.
    QTest::newRow("tick Square in percentage keeps OrgW greyed") << "Ratio" << percentage << "click Square"
                                                                 << "Ratio OrgW Square" << "W Ratio";
    QTest::newRow("tick Square without a mode") << "" << fixedSize << "click Square" << "OrgW Square" << fitWidth;

    QTest::newRow("step W without Fixed") << "" << all << "step W" << "Fixed" << all;
    // Editing W moves the mode from Ratio to Fixed and touches nothing else: OrgW and Square stay
    // checked and the same controls stay enabled.
    QTest::newRow("step W in square percentage") << "Ratio OrgW Square" << "W Ratio" << "step W"
                                                 << "Fixed OrgW Square" << "W Ratio";
    QTest::newRow("step W with Fixed") << "Fixed" << fixedSize << "step W" << "Fixed" << fixedSize;
    QTest::newRow("type H without Fixed") << "Ratio" << all << "type H 300" << "Fixed" << all;
    // With Fixed already checked, an edit leaves the boxes alone, so even Ratio stays checked
    // beside it.
    QTest::newRow("type H with Fixed and Ratio") << "Fixed Ratio" << all << "type H 300" << "Fixed Ratio" << all;

    QTest::newRow("step Ratio without Ratio") << "Fixed OrgW" << "OrgW OrgH W Ratio" << "step Ratio" << "Ratio OrgW"
                                              << "OrgW OrgH W Ratio";
    QTest::newRow("type Ratio with Ratio") << "Ratio" << percentage << "type Ratio 75" << "Ratio" << percentage;

    QTest::newRow("greyed OrgW ignores a click") << "Ratio" << percentage << "click OrgW" << "Ratio" << percentage;
}

void TestSizingOptions::handlerEffects()
{
    QFETCH(QString, checked);
    QFETCH(QString, enabled);
    QFETCH(QString, action);
    QFETCH(QString, checkedAfter);
    QFETCH(QString, enabledAfter);

    setState(window(), checked, enabled);
    // Reading the state back before acting proves that the row's start was really reached and
    // catches a misspelt or misordered word in it.
    QCOMPARE(checkedBoxes(window()), checked);
    QCOMPARE(enabledControls(window()), enabled);

    perform(window(), action);

    QCOMPARE(checkedBoxes(window()), checkedAfter);
    QCOMPARE(enabledControls(window()), enabledAfter);
    QCOMPARE(window().pal_BGcolor->isVisible(), window().cbx_Square->isChecked());
}

void TestSizingOptions::labelsGreyWithTheirFields_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Fixed") << "click Fixed";
    QTest::newRow("Ratio") << "click Ratio";
    QTest::newRow("OrgW") << "click OrgW";
    QTest::newRow("OrgH") << "click OrgH";
    QTest::newRow("Square") << "click Square";
}

// Both labels start greyed beside enabled fields. After "click Fixed" both fields are enabled, so
// the handler has to enable both labels; after "click OrgW" it has to enable the one for W.
void TestSizingOptions::labelsGreyWithTheirFields()
{
    QFETCH(QString, action);
    // Start with each label out of step with its field, so a label left alone would show.
    setState(window(), QString(), QStringLiteral("OrgW OrgH W H Ratio"));
    window().lbl_sed_W->setEnabled(false);
    window().lbl_sed_H->setEnabled(false);

    perform(window(), action);

    QCOMPARE(window().lbl_sed_W->isEnabled(), window().sed_W->isEnabled());
    QCOMPARE(window().lbl_sed_H->isEnabled(), window().sed_H->isEnabled());
}

void TestSizingOptions::handlersCalledFromCodeActAlike()
{
    // Restoring the settings sets the boxes silently and then calls the handlers itself.
    setState(window(), QStringLiteral("Fixed OrgH Square"), QStringLiteral("OrgW OrgH W H Ratio"));
    // Square is already checked, so the handler acts as for a tick: OrgH gives way to OrgW and H
    // is greyed. The Ratio field was enabled and remains so.
    window().cbx_SquareClick(&window());
    QCOMPARE(checkedBoxes(window()), QStringLiteral("Fixed OrgW Square"));
    QCOMPARE(enabledControls(window()), QStringLiteral("OrgW OrgH W Ratio"));
    QVERIFY(window().pal_BGcolor->isVisible());

    // OrgH is unchecked by now, so the handler acts as for an untick and selects OrgW, which is
    // already the state. Nothing may change.
    window().cbx_OrgHClick(&window());
    QCOMPARE(checkedBoxes(window()), QStringLiteral("Fixed OrgW Square"));
    QCOMPARE(enabledControls(window()), QStringLiteral("OrgW OrgH W Ratio"));
}

// Had any handler run, the result would differ: ticking Fixed would grey the Ratio field, and
// ticking Square would show the swatch. All five boxes can be checked together only because none
// ran.
void TestSizingOptions::statesSetFromCodeRunNoHandler()
{
    setState(window(), QString(), QStringLiteral("OrgW OrgH W H Ratio"));
    window().cbx_Fixed->setChecked(true);
    window().cbx_OrgW->setChecked(true);
    window().cbx_Square->setChecked(true);
    window().cbx_Ratio->setChecked(true);
    window().cbx_OrgH->setChecked(true);

    QCOMPARE(checkedBoxes(window()), QStringLiteral("Fixed Ratio OrgW OrgH Square"));
    QCOMPARE(enabledControls(window()), QStringLiteral("OrgW OrgH W H Ratio"));
    QVERIFY(!window().pal_BGcolor->isVisible());
}

// In the step rows the field already stands at its upper limit, 5000 or 500, so the up key cannot
// raise it. An empty action means that the test sets the same value again from code.
void TestSizingOptions::unchangedFieldTextChangesNoBox_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("action");
    QTest::newRow("W stepped up at 5000") << "W" << 5000 << "step W";
    QTest::newRow("H stepped up at 5000") << "H" << 5000 << "step H";
    QTest::newRow("Ratio stepped up at 500") << "Ratio" << 500 << "step Ratio";
    QTest::newRow("W set to the shown value") << "W" << 320 << "";
    QTest::newRow("Ratio set to the shown value") << "Ratio" << 50 << "";
}

void TestSizingOptions::unchangedFieldTextChangesNoBox()
{
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(QString, action);
    SpinEdit* edit = sizeField(window(), field);
    // The value goes in before setState(), which then clears whatever the change may have done to
    // the boxes.
    edit->setValue(value);
    setState(window(), QString(), QStringLiteral("OrgW OrgH W H Ratio"));

    if (action.isEmpty())
        edit->setValue(value);
    else
        perform(window(), action);

    QCOMPARE(edit->value(), value);
    QCOMPARE(checkedBoxes(window()), QString());
}

void TestSizingOptions::colourPickerStartsWhiteThenLastConfirmed()
{
    // The swatch may show a restored colour; the picker does not start from it.
    window().pal_BGcolor->setColor(QColor(10, 20, 30));
    dialogs_->colourPicks.enqueue(QColor(200, 100, 0));
    dialogs_->colourPicks.enqueue(QColor(0, 0, 255));

    window().pal_BGcolorClick(&window());
    // Gives the swatch a colour that was never picked, so the second call can show that the picker
    // starts from the last confirmed colour and not from the swatch.
    window().pal_BGcolor->setColor(QColor(1, 2, 3));
    window().pal_BGcolorClick(&window());

    const QList<ScriptedDialogs::Call> picks = dialogs_->callsOf(ScriptedDialogs::Kind::PickColour);
    QCOMPARE(picks.size(), 2);
    QCOMPARE(picks.at(0).initialColour, QColor(Qt::white));
    QCOMPARE(picks.at(0).owner, &window());
    QCOMPARE(picks.at(1).initialColour, QColor(200, 100, 0));
    QCOMPARE(window().pal_BGcolor->color(), QColor(0, 0, 255));
}

// The caption is the picked colour with each component taken from 255: 0x12, 0xCF, 0xEE gives
// 0xED, 0x30, 0x11, and 128 gives 127.
void TestSizingOptions::confirmedColourSetsSwatchAndInvertedCaption_data()
{
    QTest::addColumn<QColor>("picked");
    QTest::addColumn<QColor>("caption");
    QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("mid grey") << QColor(128, 128, 128) << QColor(127, 127, 127);
    QTest::newRow("mixed") << QColor(0x12, 0xCF, 0xEE) << QColor(0xED, 0x30, 0x11);
}

void TestSizingOptions::confirmedColourSetsSwatchAndInvertedCaption()
{
    QFETCH(QColor, picked);
    QFETCH(QColor, caption);
    dialogs_->colourPicks.enqueue(picked);

    window().pal_BGcolorClick(&window());

    QCOMPARE(window().pal_BGcolor->color(), picked);
    QCOMPARE(window().pal_BGcolor->fontColor(), caption);
    QCOMPARE(window().ColorDialog1.color, picked);
}

void TestSizingOptions::cancelledColourPickChangesNothing()
{
    // A confirmed pick first, then another colour on the swatch, so that the remembered colour and
    // the shown one differ and the checks can tell which is kept.
    dialogs_->colourPicks.enqueue(QColor(40, 50, 60));
    window().pal_BGcolorClick(&window());
    window().pal_BGcolor->setColor(QColor(1, 2, 3));
    const QColor captionBefore = window().pal_BGcolor->fontColor();

    // An empty optional stands for a cancelled dialog.
    dialogs_->colourPicks.enqueue(std::nullopt);
    window().pal_BGcolorClick(&window());
    // This further click shows what the picker starts from after a cancel: still 40, 50, 60.
    window().pal_BGcolorClick(&window());

    QCOMPARE(window().pal_BGcolor->color(), QColor(1, 2, 3));
    QCOMPARE(window().pal_BGcolor->fontColor(), captionBefore);
    QCOMPARE(window().ColorDialog1.color, QColor(40, 50, 60));
    const QList<ScriptedDialogs::Call> picks = dialogs_->callsOf(ScriptedDialogs::Kind::PickColour);
    QCOMPARE(picks.size(), 3);
    QCOMPARE(picks.at(2).initialColour, QColor(40, 50, 60));
}

void TestSizingOptions::clickOnTheSwatchOpensThePicker()
{
    QVERIFY(!window().pal_BGcolor->isVisible());
    // The swatch is hidden until Square is ticked, so it must be shown before the mouse can reach
    // it.
    perform(window(), QStringLiteral("click Square"));
    QVERIFY(window().pal_BGcolor->isVisible());
    dialogs_->colourPicks.enqueue(QColor(Qt::red));

    QTest::mouseClick(window().pal_BGcolor, Qt::LeftButton);

    QCOMPARE(dialogs_->count(ScriptedDialogs::Kind::PickColour), 1);
    QCOMPARE(window().pal_BGcolor->color(), QColor(Qt::red));
    // Red is 255, 0, 0, so its inverse is 0, 255, 255, which is cyan.
    QCOMPARE(window().pal_BGcolor->fontColor(), QColor(Qt::cyan));
}

QTEST_MAIN(TestSizingOptions)
#include "test_sizing_options.moc"
