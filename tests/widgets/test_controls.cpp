/*
 * Drives the custom widgets through Qt Test: the numeric edit, the busy indicator, the folder tree
 * with its drive list, the splitter and the panel. Test slots build their own widgets and the
 * class has no data members, so nothing carries over from one slot to the next. The usual course
 * is to put a widget into a known state, attach a QSignalSpy, act, then compare the visible result
 * and the signal count. The spy comes after the setup because the setup may itself emit. Where
 * focus, geometry or painting matters, the window is shown and waited for first.
 */
#include "widgets/busy_indicator.h"
#include "widgets/directory_tree.h"
#include "widgets/drive_list.h"
#include "widgets/panel.h"
#include "widgets/spin_edit.h"
#include "widgets/splitter.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// a table, and the slot without that ending then runs once per row.
class TestControls : public QObject {
    Q_OBJECT

private slots:
    void spinEditStepping_data();
    void spinEditStepping();
    void spinEditReadsTextAsNumber_data();
    void spinEditReadsTextAsNumber();
    void spinEditSetValue_data();
    void spinEditSetValue();
    void spinEditKeepsTypedNumberUntilFocusLeaves();
    void spinEditLimitsTypedCharacters();
    void spinEditArrowKeysStep();

    void busyIndicatorRunsOnlyWhileEnabledAndShown();

    void treeStartsAtCurrentFolder();
    void treeEntersFolderAndReports();
    void treeIgnoresTheFolderItShows_data();
    void treeIgnoresTheFolderItShows();
    void treeRefusesFolderItCannotEnter();
    void treeOpensFolderOnSingleClick();
    void treeLabelFollowsFolderUntilDestroyed();
    void treeRootKeepsItsSeparator();

    void drivesPutRootFirst();
    void driveListIgnoresTheDriveItShows();
    void driveListFollowsTree();

    void splitterDragSetsControlledWidth();
    void panelReportsClick();

private:
    static std::unique_ptr<SpinEdit> makeSpinEdit(int minimum, int maximum, int increment, int value);
};

// The range has to be set before the value, since setValue brings the number into the range in
// force at that moment. Four characters just hold 5000, the largest maximum passed here, and still
// leave room to type 9999 above it.
std::unique_ptr<SpinEdit> TestControls::makeSpinEdit(int minimum, int maximum, int increment, int value)
{
    auto edit = std::make_unique<SpinEdit>();
    edit->setRange(minimum, maximum);
    edit->setIncrement(increment);
    edit->setMaxLength(4);
    edit->setValue(value);
    return edit;
}

void TestControls::spinEditStepping_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changes");

    QTest::newRow("up inside the range") << 320 << 1 << "330" << 1;
    QTest::newRow("down inside the range") << 320 << -1 << "310" << 1;
    // The tests step by 10, so 5000 would go to 5010, is held at 5000 and equals what was shown:
    // no signal. The row from 4995 aims at 5005 and also stops at 5000, but that is a new value
    // and counts as one change.
    QTest::newRow("up at the maximum") << 5000 << 1 << "5000" << 0;
    QTest::newRow("down at the minimum") << 50 << -1 << "50" << 0;
    QTest::newRow("up past the maximum stops there") << 4995 << 1 << "5000" << 1;
    QTest::newRow("down past the minimum stops there") << 55 << -1 << "50" << 1;
}

void TestControls::spinEditStepping()
{
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(QString, shown);
    QFETCH(int, changes);

    auto edit = makeSpinEdit(50, 5000, 10, start);
    // Attached after makeSpinEdit, whose own setValue could otherwise be counted among the
    // changes.
    QSignalSpy changed(edit.get(), &SpinEdit::changed);
    edit->stepBy(steps);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(changed.count(), changes);
}

// Reading the value does not bound it: 9999 and 7 come back as typed although the range is 50 to
// 5000. Text that is no number, such as a lone sign or 1-2, reads as the minimum 50 and not as the
// 320 set before.
void TestControls::spinEditReadsTextAsNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("a number") << "240" << 240;
    QTest::newRow("a number above the range, as typed") << "9999" << 9999;
    QTest::newRow("a number below the range, as typed") << "7" << 7;
    QTest::newRow("empty") << "" << 50;
    QTest::newRow("a lone minus") << "-" << 50;
    QTest::newRow("a lone plus") << "+" << 50;
    QTest::newRow("signs inside digits") << "1-2" << 50;
}

void TestControls::spinEditReadsTextAsNumber()
{
    QFETCH(QString, text);
    QFETCH(int, value);

    auto edit = makeSpinEdit(50, 5000, 10, 320);
    // setText bypasses key input and any validator, so text such as 1-2 reaches the edit whatever
    // filter applies to typing.
    edit->lineEdit()->setText(text);
    QCOMPARE(edit->value(), value);
}

void TestControls::spinEditSetValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changes");

    // The edit starts at 320, so setting 320 again must stay silent. The rows outside the range
    // change it once, straight to the bound: 12000 gives 5000 with a single signal.
    QTest::newRow("the value shown") << 320 << "320" << 0;
    QTest::newRow("another value") << 200 << "200" << 1;
    QTest::newRow("above the range") << 12000 << "5000" << 1;
    QTest::newRow("below the range") << 3 << "50" << 1;
}

void TestControls::spinEditSetValue()
{
    QFETCH(int, value);
    QFETCH(QString, shown);
    QFETCH(int, changes);

    auto edit = makeSpinEdit(50, 5000, 10, 320);
    QSignalSpy changed(edit.get(), &SpinEdit::changed);
    edit->setValue(value);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(changed.count(), changes);
}

// While the edit has the focus a number may lie outside the range, since 9 on the way to 900 would
// otherwise be replaced mid-typing. The range is applied when the focus leaves, which is why a
// second widget is needed to take it.
void TestControls::spinEditKeepsTypedNumberUntilFocusLeaves()
{
    QWidget window;
    auto* edit = new SpinEdit(&window);
    edit->setRange(50, 5000);
    edit->setMaxLength(4);
    edit->setValue(320);
    auto* other = new QLineEdit(&window);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Keyboard focus is given only in an active window, so the hasFocus checks below depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    QTRY_VERIFY(edit->lineEdit()->hasFocus());
    // With the old text selected, the first 9 replaces 320 instead of being added to it.
    edit->lineEdit()->selectAll();
    QSignalSpy changed(edit, &SpinEdit::changed);
    // The text goes through 9, 99, 999 and 9999, one signal per key, hence the count of 4 even
    // though 9 and 9999 are out of range.
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("9"));
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("999"));
    QCOMPARE(edit->text(), QStringLiteral("9999"));
    QCOMPARE(edit->value(), 9999);
    QCOMPARE(changed.count(), 4);

    // Leaving turns 9999 into 5000, and that correction is the fifth signal.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->text(), QStringLiteral("5000"));
    QCOMPARE(changed.count(), 5);

    // Leaving again with a value in range changes nothing.
    edit->setFocus();
    QTRY_VERIFY(edit->lineEdit()->hasFocus());
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(changed.count(), 5);
}

void TestControls::spinEditLimitsTypedCharacters()
{
    auto edit = makeSpinEdit(50, 5000, 10, 320);
    // Without this the 320 would already take three of the four places.
    edit->lineEdit()->clear();
    // The letter is dropped without using up a place, 1, 2, 3 and 4 fill the length, and 5, 6 and
    // 7 find no room.
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("12a34567"));
    QCOMPARE(edit->text(), QStringLiteral("1234"));
}

void TestControls::spinEditArrowKeysStep()
{
    auto edit = makeSpinEdit(10, 100, 1, 90);
    // The keys go to the inner line edit, where the focus sits in use, and must still step the
    // value: 90, 91, then down twice to 89.
    QTest::keyClick(edit->lineEdit(), Qt::Key_Up);
    QCOMPARE(edit->value(), 91);
    QTest::keyClick(edit->lineEdit(), Qt::Key_Down);
    QTest::keyClick(edit->lineEdit(), Qt::Key_Down);
    QCOMPARE(edit->value(), 89);
}

// Running needs both conditions, so the test takes away one at a time: shown but disabled, enabled
// but hidden, and shown again but then disabled.
void TestControls::busyIndicatorRunsOnlyWhileEnabledAndShown()
{
    QWidget window;
    auto* indicator = new BusyIndicator(&window);
    indicator->setEnabled(false);
    // An explicit hide keeps the child hidden when its parent is shown, so the indicator starts
    // with neither condition met.
    indicator->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!indicator->isRunning());

    indicator->show();
    QVERIFY(!indicator->isRunning());
    indicator->setEnabled(true);
    QVERIFY(indicator->isRunning());
    const int start = indicator->position();
    // The position moves with time, so it is polled until it differs from the start instead of
    // being compared at once.
    QTRY_VERIFY(indicator->position() != start);

    indicator->hide();
    QVERIFY(!indicator->isRunning());
    indicator->show();
    indicator->setEnabled(false);
    QVERIFY(!indicator->isRunning());
}

void TestControls::treeStartsAtCurrentFolder()
{
    DirectoryTree tree;
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(QDir::currentPath()));
}

void TestControls::treeEntersFolderAndReports()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The names are not created in the order expected below, so the list must be sorted and not
    // merely echo their creation.
    for (const char* name : {"beta", "Alpha", "gamma"})
        QVERIFY(QDir(dir.path()).mkdir(QLatin1String(name)));
    // A plain file beside the folders must not turn up in subfolderNames or among the child items,
    // which stay at three.
    QFile file(dir.filePath(QStringLiteral("photo.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));

    DirectoryTree tree;
    QSignalSpy changed(&tree, &DirectoryTree::changed);
    // The trailing slash is given on purpose: folder() must return the path without it.
    tree.setFolder(dir.path() + QLatin1Char('/'));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(dir.path()));
    QCOMPARE(tree.subfolderNames(), QStringList({"Alpha", "beta", "gamma"}));
    // The current folder is the last of its ancestors, with its subfolders below it.
    QCOMPARE(tree.currentItem()->text(0), QFileInfo(dir.path()).fileName());
    QCOMPARE(tree.currentItem()->childCount(), 3);
    QCOMPARE(tree.topLevelItem(0)->text(0), QDir::toNativeSeparators(QDir::rootPath()));
}

void TestControls::treeIgnoresTheFolderItShows_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("upperCase");

    QTest::newRow("the same path") << "" << false;
    QTest::newRow("with a trailing separator") << "/" << false;
    // An upper-cased path counts as the folder already shown, so nothing is emitted and folder()
    // keeps its first spelling.
    QTest::newRow("in other letter case") << "" << true;
}

void TestControls::treeIgnoresTheFolderItShows()
{
    QFETCH(QString, suffix);
    QFETCH(bool, upperCase);

    QTemporaryDir dir;
    DirectoryTree tree;
    tree.setFolder(dir.path());
    QSignalSpy changed(&tree, &DirectoryTree::changed);
    const QString path = dir.path() + suffix;
    tree.setFolder(upperCase ? path.toUpper() : path);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(dir.path()));
}

// A failed change must leave no trace: the exception reaches the caller, no signal goes out and
// the former folder stays current.
void TestControls::treeRefusesFolderItCannotEnter()
{
    QTemporaryDir dir;
    DirectoryTree tree;
    tree.setFolder(dir.path());
    QSignalSpy changed(&tree, &DirectoryTree::changed);
    QVERIFY_THROWS_EXCEPTION(FolderNotEnterable, tree.setFolder(dir.filePath(QStringLiteral("missing"))));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(dir.path()));
}

void TestControls::treeOpensFolderOnSingleClick()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("inner")));
    DirectoryTree tree;
    // The click below aims at the item's rectangle in the viewport, so the tree needs a definite
    // size and must be exposed first.
    tree.resize(200, 400);
    tree.setFolder(dir.path());
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    QTreeWidgetItem* inner = tree.currentItem()->child(0);
    QCOMPARE(tree.visualItemRect(inner).height(), DirectoryTree::kItemHeight);
    QSignalSpy changed(&tree, &DirectoryTree::changed);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(inner).center());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("inner"))));
}

void TestControls::treeLabelFollowsFolderUntilDestroyed()
{
    QTemporaryDir dir;
    DirectoryTree tree;
    // Wide enough for the whole path, so the first comparison sees it unshortened.
    tree.resize(2000, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    auto label = std::make_unique<QLabel>();
    tree.setLabel(label.get());
    tree.setFolder(dir.path());
    QCOMPARE(label->text(), QDir::toNativeSeparators(dir.path()));

    // Shortened to the tree's width.
    tree.resize(60, 300);
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 60);
    // U+2026 is the ellipsis that marks the cut. The width check alone would also pass for an
    // empty label.
    QVERIFY(label->text().contains(QChar(0x2026)));

    // The label belongs to the test, not to the tree. Once it is destroyed the tree must report
    // null, and a further folder change must work without it.
    label.reset();
    QVERIFY(tree.label() == nullptr);
    tree.setFolder(QDir::tempPath());
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(QDir::tempPath()));
}

void TestControls::treeRootKeepsItsSeparator()
{
    DirectoryTree tree;
    // The root is the exception to dropping the trailing separator, because on Unix nothing would
    // be left of the path.
    tree.setFolder(QDir::rootPath());
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(QDir::rootPath()));
    QVERIFY(tree.folder().endsWith(QDir::separator()));
}

void TestControls::drivesPutRootFirst()
{
#ifdef Q_OS_WIN
    QSKIP("drive letters are the machine's own");
#else
    const QStringList drives = drives::available();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.first(), QStringLiteral("/"));
    // Without drive letters there is one root, so a letter such as C resolves to it instead of
    // failing.
    QCOMPARE(drives::named(QStringLiteral("C")), QStringLiteral("/"));
    QCOMPARE(drives::named(QStringLiteral("")), QStringLiteral("/"));
    QCOMPARE(drives::named(QStringLiteral("/")), QStringLiteral("/"));
    QCOMPARE(drives::ofFolder(QDir::rootPath()), QStringLiteral("/"));
#endif
}

void TestControls::driveListIgnoresTheDriveItShows()
{
    QTemporaryDir dir;
    DirectoryTree tree;
    tree.setFolder(dir.path());
    DriveList list;
    // Attaching takes the drive from the folder the tree already shows, so the tree is given its
    // folder first.
    list.setDirectoryTree(&tree);
    QCOMPARE(list.drive(), drives::ofFolder(dir.path()));
    QCOMPARE(list.currentText(), drives::displayText(list.drive()));

    QSignalSpy changed(&tree, &DirectoryTree::changed);
    // Where drives have letters this differs in case alone. It must count as the same drive, or
    // the tree would be sent away from its folder.
    list.setDrive(list.drive().toLower());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(tree.folder(), QDir::toNativeSeparators(dir.path()));
}

void TestControls::driveListFollowsTree()
{
    DirectoryTree tree;
    DriveList list;
    list.setDirectoryTree(&tree);
    // Attaching works both ways: the tree also learns of the list, which lets the list follow when
    // the tree changes folder.
    QCOMPARE(tree.driveList(), &list);
    tree.setFolder(QDir::rootPath());
    QCOMPARE(list.drive(), drives::ofFolder(QDir::rootPath()));
    QVERIFY(list.currentIndex() >= 0);
}

void TestControls::splitterDragSetsControlledWidth()
{
    QWidget window;
    auto* left = new QWidget(&window);
    left->setFixedWidth(160);
    auto* splitter = new Splitter(&window);
    splitter->setFixedWidth(3);
    splitter->setControlled(left);
    auto* right = new QWidget(&window);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no margins or spacing the splitter's x equals the left widget's width, which the check
    // after the drag relies on.
    layout->setSpacing(0);
    layout->addWidget(left);
    layout->addWidget(splitter);
    layout->addWidget(right, 1);
    window.resize(600, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy moved(splitter, &Splitter::moved);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 100));
    // Built by hand so that it looks like a move during a drag: no button caused it, but the left
    // one is held. From x 1 to 41 is 40 pixels, and 160 + 40 gives 200.
    QMouseEvent drag(QEvent::MouseMove, QPointF(41, 100), splitter->mapToGlobal(QPointF(41, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &drag);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(41, 100));
    QCOMPARE(left->width(), 200);
    QCOMPARE(moved.count(), 1);
    // The width is set at once, but the layout moves the splitter later, so its position is
    // polled.
    QTRY_COMPARE(splitter->x(), 200);

    // Dragged far to the left, the panel keeps its least width.
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 100));
    // From 1 to -500 is -501, which would take 200 down to -301. The width stops at kMinimumSize
    // instead.
    QMouseEvent farDrag(QEvent::MouseMove, QPointF(-500, 100), splitter->mapToGlobal(QPointF(-500, 100)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &farDrag);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(-500, 100));
    QCOMPARE(left->width(), Splitter::kMinimumSize);
}

void TestControls::panelReportsClick()
{
    Panel panel;
    panel.resize(73, 27);
    QSignalSpy clicked(&panel, &Panel::clicked);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(clicked.count(), 1);
    // The count stays at 1, as the right button does not make a click for the panel.
    QTest::mouseClick(&panel, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
