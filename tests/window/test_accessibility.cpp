// The window as screen readers and automation reach it: Qt's accessibility interfaces, the same
// ones its AT-SPI and UI Automation bridges read.
#include "app/main_window.h"

#include "jpeg_fixture.h"
#include "system/application.h"
#include "thumbnails/thumbnail_list.h"
#include "widgets/busy_indicator.h"
#include "widgets/directory_tree.h"
#include "widgets/drive_list.h"
#include "widgets/spin_edit.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// What a search has gathered: the first match and the number of matches. node stays null exactly
// when count is 0.
struct Found {
    QAccessibleInterface* node = nullptr;
    int count = 0;
};

// Every node under `root` whose name and role match; each child's parent and index are checked
// on the way, as a bridge walking the tree up and down relies on them.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit, QStringList& faults)
{
    // A node is visited before its children, so a search that keeps its first match gets the
    // outermost one on a branch.
    visit(root);
    for (int index = 0; index < root->childCount(); ++index) {
        QAccessibleInterface* child = root->child(index);
        // A gap is noted and passed over, so that one run reports the faults in the rest of the
        // tree too.
        if (!child || !child->isValid()) {
            faults << QStringLiteral("%1: child %2 missing").arg(root->text(QAccessible::Name)).arg(index);
            continue;
        }
        // Both directions are tested: the child must name this root as its parent, and the root
        // must give back the index it was fetched by. A fault here does not stop the descent.
        if (child->parent() != root || root->indexOfChild(child) != index)
            faults << QStringLiteral("%1 under %2 does not lead back").arg(child->text(QAccessible::Name),
                                                                          root->text(QAccessible::Name));
        walk(child, visit, faults);
    }
}

} // namespace

// Each test gets a fresh window, settings folder and work folder from init, so tests may change
// controls freely without restoring them.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyControlIsOnTheTree_data();
    void everyControlIsOnTheTree();
    void treeLeadsUpAndDown();
    void statesFollowTheControls();
    void entriesAreListItems();
    void entryIsChosenThroughItsActions();
    void navigatorButtonsMoveTheCurrentEntry();
    void spinEditValueIsSetThroughTheValueInterface();
    void checkBoxAndComboBoxActions();
    void startButtonRunsTheBatch();
    void tabReachesEveryControlInOrder();

private:
    // Valid between init and cleanup only, since it dereferences the pointer that cleanup resets.
    TForm_DoreRod& window() { return *window_; }
    QAccessibleInterface* find(const QString& name, QAccessible::Role role, int* count = nullptr);
    void fillList(const QStringList& names, int width = 40, int height = 30);
    QString sourceFolder() const { return work_->filePath(QStringLiteral("src")); }

    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TForm_DoreRod> window_;
    // Filled in by makeScriptedWindow during init and not deleted here. It records the dialogs the
    // window asks for.
    ScriptedDialogs* dialogs_ = nullptr;
};

// Runs before each test function, and before each row of a table. A failed QVERIFY here makes Qt
// Test skip the test function itself.
void TestAccessibility::init()
{
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsFolder_->isValid() && work_->isValid());
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("src")));
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("out")));
    window_ = makeScriptedWindow(dialogs_);
    QVERIFY(showAndRestore(*window_));
    // Forgets whatever showing the window recorded, so that a test can count its own dialogs from
    // zero.
    dialogs_->clear();
}

// Takes things down in the reverse order of init, so the window is gone before the folders it
// worked with are removed.
void TestAccessibility::cleanup()
{
    window_.reset();
    work_.reset();
    settingsFolder_.reset();
}

// Walks the whole tree on each call and does not stop at the first match, because the count has to
// reveal duplicates. The role is part of the key as a name may be shared: 旋轉 is both the combo box
// and the label beside it. Faults met on the way are dropped here, since treeLeadsUpAndDown checks
// them.
QAccessibleInterface* TestAccessibility::find(const QString& name, QAccessible::Role role, int* count)
{
    Found found;
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(&window()),
         [&](QAccessibleInterface* node) {
             if (node->role() == role && node->text(QAccessible::Name) == name) {
                 // Keeps the first match while later ones raise the count alone.
                 found.node = found.node ? found.node : node;
                 ++found.count;
             }
         },
         faults);
    if (count)
        *count = found.count;
    return found.node;
}

// Replaces the list's entries with freshly written pictures. The names must end in .jpg to match
// the pattern below, and the files have to exist before the list looks for them. Pictures from an
// earlier call in the same test stay in the folder and would be listed again.
void TestAccessibility::fillList(const QStringList& names, int width, int height)
{
    for (const QString& name : names)
        fixture::writeJpeg(QDir(sourceFolder()).filePath(name).toStdString(), fixture::quadrants(width, height));
    ThumbnailList& list = *window().simg_Jpg;
    // Clearing and adding are bracketed as one update, so the list need not settle in between.
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(QDir::toNativeSeparators(sourceFolder()) + QDir::separator() + QStringLiteral("*.jpg"));
    list.endUpdate();
}

void TestAccessibility::everyControlIsOnTheTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("objectName");   // the widget behind it; empty for the list's own parts

    // The names are Chinese and so are decoded as UTF-8. The role travels as an int to fit the
    // column type and is cast back in the test.
    const auto row = [](const char* name, QAccessible::Role role, const char* objectName) {
        QTest::newRow(name) << QString::fromUtf8(name) << int(role) << QString::fromLatin1(objectName);
    };
    row("固定尺寸", QAccessible::CheckBox, "cbx_Fixed");
    row("寬", QAccessible::SpinBox, "sed_W");
    row("高", QAccessible::SpinBox, "sed_H");
    row("網拍用圖", QAccessible::CheckBox, "cbx_Square");
    row("圖片罝中", QAccessible::CheckBox, "cbx_Center");
    row("依寬度固定", QAccessible::CheckBox, "cbx_OrgW");
    row("依高度固定", QAccessible::CheckBox, "cbx_OrgH");
    // This check box and the spin box after it differ in name by the percent sign as well as in
    // role, so a search for one cannot return the other.
    row("縮放比例", QAccessible::CheckBox, "cbx_Ratio");
    row("縮放比例 %", QAccessible::SpinBox, "sed_Ratio");
    row("旋轉", QAccessible::ComboBox, "cbx_Rotate");
    row("圖片畫質", QAccessible::SpinBox, "sed_Q");
    row("依方向轉正", QAccessible::CheckBox, "cbx_AutoOrient");
    row("配色", QAccessible::ComboBox, "cbx_Background");
    row("轉  圖", QAccessible::Button, "btn_Start");
    row("新圖路徑", QAccessible::Button, "btn_NewPath");
    row("平滑縮圖", QAccessible::CheckBox, "cbx_Smooth");
    row("略過錯誤", QAccessible::CheckBox, "cbx_SkipErrors");
    row("上限 KB", QAccessible::SpinBox, "sed_MaxKb");
    // These four buttons belong to the thumbnail list and are its children, placed after its
    // entries.
    row("上一頁", QAccessible::Button, "");
    row("上一張", QAccessible::Button, "");
    row("下一張", QAccessible::Button, "");
    row("下一頁", QAccessible::Button, "");
    row("圖片清單", QAccessible::List, "simg_Jpg");
    row("磁碟機", QAccessible::ComboBox, "cbx_Driver");
    row("資料夾", QAccessible::Tree, "dir_Source");
    row("列數", QAccessible::Slider, "bar_Row");
    row("欄數", QAccessible::Slider, "bar_Col");
    row("檔案類型", QAccessible::ComboBox, "cbx_Jpg");
    row("轉圖進度", QAccessible::ProgressBar, "pBar_Tran");
    row("左欄寬度", QAccessible::Splitter, "AdvSplitter1");
}

void TestAccessibility::everyControlIsOnTheTree()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, objectName);
    int count = 0;
    QAccessibleInterface* node = nullptr;
    node = find(name, QAccessible::Role(role), &count);
    QVERIFY2(node, qPrintable(name));
    // Exactly one: a second node with the same name and role would leave a screen reader's user
    // unable to tell them apart.
    QCOMPARE(count, 1);
    // A node need not stand for a QObject, so object() is checked for null before its name is
    // taken.
    if (!objectName.isEmpty())
        QCOMPARE(node->object() ? node->object()->objectName() : QString(), objectName);
}

void TestAccessibility::treeLeadsUpAndDown()
{
    QStringList faults;
    int nodes = 0;
    walk(QAccessible::queryAccessibleInterface(&window()), [&nodes](QAccessibleInterface*) { ++nodes; }, faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Guards against an empty pass: a walk that ended early would report no faults either. The
    // bound is twice the 30 controls in the table above, as labels, entries and inner parts count
    // too.
    QVERIFY(nodes > 60);
}

void TestAccessibility::statesFollowTheControls()
{
    // One box is set and the other cleared, so neither a state stuck at checked nor one stuck at
    // unchecked would pass.
    window().cbx_Center->setChecked(true);
    window().cbx_Square->setChecked(false);
    QVERIFY(find(QStringLiteral("圖片罝中"), QAccessible::CheckBox)->state().checked);
    QVERIFY(!find(QStringLiteral("網拍用圖"), QAccessible::CheckBox)->state().checked);

    window().sed_Q->setValue(77);
    QAccessibleInterface* quality = find(QStringLiteral("圖片畫質"), QAccessible::SpinBox);
    // The same number is read in two ways, as text and through the value interface, because a
    // reader may use either.
    QCOMPARE(quality->text(QAccessible::Value), QStringLiteral("77"));
    QCOMPARE(quality->valueInterface()->currentValue().toInt(), 77);

    window().cbx_Rotate->setCurrentIndex(2);
    QCOMPARE(find(QStringLiteral("旋轉"), QAccessible::ComboBox)->text(QAccessible::Value),
             window().cbx_Rotate->currentText());

    // Tested in both directions, so that the state has to follow the button and not just start out
    // right.
    window().btn_Start->setEnabled(false);
    QVERIFY(find(QStringLiteral("轉  圖"), QAccessible::Button)->state().disabled);
    window().btn_Start->setEnabled(true);
    QVERIFY(!find(QStringLiteral("轉  圖"), QAccessible::Button)->state().disabled);

    // The indicator is hidden until a batch runs.
    QVERIFY(find(QStringLiteral("轉圖進度"), QAccessible::ProgressBar)->state().invisible);
    // With nothing listed no navigator button can act, so none is shown.
    QVERIFY(find(QStringLiteral("下一張"), QAccessible::Button)->state().invisible);
}

void TestAccessibility::entriesAreListItems()
{
    fillList({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    ThumbnailList& list = *window().simg_Jpg;
    // Entry 1 becomes current while entry 2 is merely selected, which sets the two states apart:
    // both can be selected, but only entry 1 is active.
    list.setCurrentIndex(1);
    list.setSelected(2, true);

    QAccessibleInterface* listNode = find(QStringLiteral("圖片清單"), QAccessible::List);
    QVERIFY(listNode);
    QVERIFY(listNode->state().multiSelectable);
    const QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")};
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface* item = listNode->child(index);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), names[index]);
        QCOMPARE(bool(item->state().selected), list.isSelected(index));
        QCOMPARE(bool(item->state().active), index == 1);
        // Sizes are compared and not positions, because an accessible rectangle is in screen
        // coordinates.
        QCOMPARE(item->rect().size(), list.entryRect(index).size());
        // The same object each time, so that a reader keeps its place.
        QCOMPARE(listNode->child(index), item);
    }
    // With three entries at 0 to 2, the first navigator button follows at index 3.
    QCOMPARE(listNode->child(3)->text(QAccessible::Name), QStringLiteral("上一頁"));

    // A shorter list: the items beyond it are gone from the tree.
    list.beginUpdate();
    list.clear();
    list.endUpdate();
    // With no entries left the buttons move up, so index 0, a list item before, is now a button.
    QCOMPARE(listNode->child(0)->role(), QAccessible::Button);
}

void TestAccessibility::entryIsChosenThroughItsActions()
{
    fillList({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    ThumbnailList& list = *window().simg_Jpg;
    // Connected after the list is filled, so that only the choices made below are counted.
    QSignalSpy chosen(&list, &ThumbnailList::itemSelect);
    QAccessibleInterface* listNode = find(QStringLiteral("圖片清單"), QAccessible::List);

    QAccessibleInterface* second = listNode->child(1);
    QVERIFY(second->actionInterface());
    // Pressing an item must equal a click: it becomes current and selected, and itemSelect goes
    // out once with its index.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(list.currentIndex(), 1);
    QVERIFY(second->state().selected && second->state().active);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 1);
    // The details follow the entry as they do for a click.
    QTRY_VERIFY(window().lbl_Filename->text().contains(QStringLiteral("b.jpg")));

    // Toggling adds the third to the selection and leaves the second flagged.
    listNode->child(2)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Unlike a press, a toggle leaves the rest of the selection alone: entry 1 stays selected
    // while entry 2 goes on and, with the second toggle, off again.
    QVERIFY(list.isSelected(1) && list.isSelected(2) && !list.isSelected(0));
    QVERIFY(listNode->child(2)->state().selected);
    listNode->child(2)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!list.isSelected(2));
}

void TestAccessibility::navigatorButtonsMoveTheCurrentEntry()
{
    fillList({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    ThumbnailList& list = *window().simg_Jpg;
    // Puts the keys on the first of three entries, so there is one to move on to and the next
    // button is shown.
    list.clickEntry(0);
    QAccessibleInterface* next = find(QStringLiteral("下一張"), QAccessible::Button);
    QVERIFY(!next->state().invisible && !next->state().disabled);
    // As with the pointer, the buttons move where the keys stand; Space then makes it current.
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(list.keyboardIndex(), 1);
    QAccessibleInterface* previous = find(QStringLiteral("上一張"), QAccessible::Button);
    QVERIFY(!previous->state().invisible);
    previous->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(list.keyboardIndex(), 0);
    // Back on the first entry there is nothing before it, so the button that was just pressed
    // becomes hidden and disabled. Its interface stays usable for reading that state.
    QVERIFY(previous->state().invisible && previous->state().disabled);
}

void TestAccessibility::spinEditValueIsSetThroughTheValueInterface()
{
    QAccessibleInterface* width = find(QStringLiteral("寬"), QAccessible::SpinBox);
    QAccessibleValueInterface* value = width->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->minimumValue().toInt(), window().sed_W->minimum());
    QCOMPARE(value->maximumValue().toInt(), window().sed_W->maximum());
    // The step reported to assistive tools is the increment of the arrows, and the decrease action
    // below must move by the same 10.
    QCOMPARE(value->minimumStepSize().toInt(), 10);

    QSignalSpy changed(window().sed_W, &SpinEdit::changed);
    value->setCurrentValue(500);
    QCOMPARE(window().sed_W->value(), 500);
    QCOMPARE(changed.size(), 1);
    // The new width must also reach the options a batch would use, not just the text in the edit.
    QCOMPARE(window().conversionOptions().width, 500);
    // Out of range it is brought into the range, as the arrows do.
    value->setCurrentValue(window().sed_W->maximum() + 1000);
    QCOMPARE(window().sed_W->value(), window().sed_W->maximum());

    // Stepping down from the maximum leaves room for a full step, so the result is exactly 10
    // less.
    width->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    QCOMPARE(window().sed_W->value(), window().sed_W->maximum() - 10);
}

void TestAccessibility::checkBoxAndComboBoxActions()
{
    window().cbx_Square->setChecked(false);
    QAccessibleInterface* square = find(QStringLiteral("網拍用圖"), QAccessible::CheckBox);
    // Toggled through the interface, then checked on the widget and on the node, so both sides
    // must agree.
    square->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(window().cbx_Square->isChecked());
    QVERIFY(square->state().checked);

    window().cbx_Rotate->setCurrentIndex(0);
    QAccessibleInterface* rotate = find(QStringLiteral("旋轉"), QAccessible::ComboBox);
    // Its label says what it is.
    const auto labels = rotate->relations(QAccessible::Label);
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("旋轉"));
    // Increase moves one item down the box, from index 0 to 1, and the accessible value becomes
    // that item's text.
    rotate->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(window().cbx_Rotate->currentIndex(), 1);
    QCOMPARE(rotate->text(QAccessible::Value), window().cbx_Rotate->itemText(1));

    // Choosing an item runs what the user's pick runs: the file type filter lists the PNGs.
    fillList({QStringLiteral("a.jpg")});
    // Written after fillList has listed the *.jpg files, so it takes the change of filter to bring
    // it in.
    QImage(8, 8, QImage::Format_RGB32).save(QDir(sourceFolder()).filePath(QStringLiteral("b.png")));
    window().simg_Jpg->setFocus();
    QAccessibleInterface* fileType = find(QStringLiteral("檔案類型"), QAccessible::ComboBox);
    const int png = window().cbx_Jpg->findText(QStringLiteral("*.png"));
    // The box's items are its children by index, so the row found by text also gives the node.
    QAccessibleInterface* pngItem = fileType->child(png);
    QCOMPARE(pngItem->role(), QAccessible::ListItem);
    QCOMPARE(pngItem->text(QAccessible::Name), QStringLiteral("*.png"));
    QVERIFY(!pngItem->state().selected);
    pngItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(window().cbx_Jpg->currentIndex(), png);
    QVERIFY(pngItem->state().selected);
    // The title is polled, as the listing may be finished after the press has returned.
    QTRY_VERIFY(window().windowTitle().contains(QStringLiteral("*.png")));
}

// Starts a batch as an assistive tool would and follows it through the nodes fetched beforehand,
// which must report the live state before, during and after the run.
void TestAccessibility::startButtonRunsTheBatch()
{
    QStringList names;
    // The numbers are padded to two digits, p00.jpg to p11.jpg, so that sorting by name keeps
    // their order.
    for (int index = 0; index < 12; ++index)
        names << QStringLiteral("p%1.jpg").arg(index, 2, 10, QLatin1Char('0'));
    // Twelve pictures of 1600 by 1200 give the batch enough work to be seen running. A few tiny
    // ones could be finished before the first poll.
    fillList(names, 1600, 1200);
    window().simg_Jpg->selectAll();
    const QString output = work_->filePath(QStringLiteral("out"));
    window().lbl_NewPath->setText(QDir::toNativeSeparators(output));
    window().cbx_Rotate->setCurrentIndex(0);

    QAccessibleInterface* start = find(QStringLiteral("轉  圖"), QAccessible::Button);
    QAccessibleInterface* progress = find(QStringLiteral("轉圖進度"), QAccessible::ProgressBar);
    start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // qWaitFor keeps the event loop turning while it polls, which lets the window go on with the
    // batch. The press itself need not have started it yet.
    QVERIFY(QTest::qWaitFor([this] { return window().isBatchRunning(); }, 5000));
    QVERIFY(!progress->state().invisible);
    QVERIFY(progress->state().busy);
    QVERIFY(start->state().disabled);

    QVERIFY(QTest::qWaitFor([this] { return !window().isBatchRunning(); }, 60000));
    // One output for each of the 12 sources shows that none was skipped or overwritten by another.
    QCOMPARE(QDir(output).entryList(QDir::Files).size(), 12);
    // A single message, the closing one, means that no error dialog came up on the way. The count
    // starts from the clear in init.
    QCOMPARE(dialogs_->callsOf(ScriptedDialogs::Kind::Message).size(), 1);
    QCOMPARE(dialogs_->callsOf(ScriptedDialogs::Kind::Message).at(0).text, QStringLiteral("轉換結束"));
    QVERIFY(progress->state().invisible);
    QVERIFY(!start->state().disabled);
}

// Real Tab presses from the list go round every control once, and each shows that it has the
// focus: it is drawn differently from how it is drawn without it.
void TestAccessibility::tabReachesEveryControlInOrder()
{
    fillList({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    window().simg_Jpg->clickEntry(0);
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    // The order starts with the control after the list and ends with the list itself, so passing
    // it means that Tab has gone full circle.
    const QList<QWidget*> expected{
        window().sed_Q,     window().cbx_Center,     window().cbx_Square,     window().cbx_Fixed,
        window().cbx_Ratio, window().sed_Ratio,      window().cbx_Rotate,     window().sed_H,
        window().sed_W,     window().cbx_AutoOrient, window().btn_Naming,     window().btn_Start,
        window().cbx_Background,
        window().cbx_OrgW,  window().cbx_OrgH,       window().btn_NewPath,    window().cbx_Smooth,
        window().cbx_SkipErrors, window().sed_MaxKb, window().cbx_Driver,     window().cbx_Jpg,
        window().bar_Row,   window().bar_Col,        window().dir_Source,     window().simg_Jpg,
    };
    // The focus has to start on the list, because the first Tab is expected to land on sed_Q.
    window().simg_Jpg->setFocus(Qt::OtherFocusReason);
    QVERIFY(window().simg_Jpg->hasFocus());
    for (QWidget* control : expected) {
        // Disabled controls are passed over, as sed_Ratio is while 縮放比例 is off.
        if (!control->isEnabled())
            continue;
        // Taken before the Tab, while the focus is still elsewhere, to be compared with the same
        // control once it has the focus.
        const QImage unfocused = control->grab().toImage();
        // The key goes to whichever widget has the focus now, as a real press would, and not to
        // the control about to receive it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // A composite control such as a spin edit may hand the focus to a child, so a focused
        // descendant counts as the control.
        QVERIFY2(focused == control || control->isAncestorOf(focused),
                 qPrintable(control->objectName() + QStringLiteral(" expected, got ")
                            + (focused ? focused->objectName() : QStringLiteral("nothing"))));
        QVERIFY2(control->grab().toImage() != unfocused, qPrintable(control->objectName() + QStringLiteral(" shows no focus")));
        // What a reader announces: the focused control's accessible name is the one on the tree.
        QVERIFY(!QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name).isEmpty()
                || control == window().dir_Source);
    }
}

// Written out in place of QTEST_MAIN because the window runs under VelmoraApplication. The
// application must exist before any widget is made and must outlive the test object, which the
// order of the two locals ensures. The value returned by qExec is nonzero when tests fail and
// becomes the exit code.
int main(int argc, char** argv)
{
    VelmoraApplication application(argc, argv);
    TestAccessibility test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
