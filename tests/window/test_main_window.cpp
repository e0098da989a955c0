/*
 * Drives the real main window through Qt Test and checks its designed look, start-up state,
 * resizing, shutdown and the signals its controls send. Qt Test calls init and cleanup around each
 * test function and data row, so a run gets a fresh settings folder and a fresh window whose
 * dialogs are scripted, and nothing carries over between rows. Tests that need layout go through
 * shownWindow; those about constructed values use window_ before it is shown. The inventory table
 * flattens widgets of different kinds into strings through the describe helpers, so one test body
 * can compare them all.
 */
#include "app/main_window.h"

#include "widgets/busy_indicator.h"
#include "widgets/directory_tree.h"
#include "widgets/drive_list.h"
#include "widgets/panel.h"
#include "system/settings_store.h"
#include "widgets/spin_edit.h"
#include "thumbnails/thumbnail_list.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A control's caption, items or limits, and its state, as one line of text each, so that
// the whole inventory fits one table.
QString describeContent(QWidget* control)
{
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->text();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* panel = qobject_cast<Panel*>(control))
        return panel->caption();
    // A DriveList is also a QComboBox, so it has to be caught before the combo box branch. Its
    // entries depend on the machine, and an empty string keeps them out of the table.
    if (qobject_cast<DriveList*>(control))
        return QString();
    // Joins the items in order with a bar, so a missing, extra or moved item changes the string.
    // The rotation list, for instance, reads "0|-90|-180|-270|+90|+180|+270".
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items.join(QLatin1Char('|'));
    }
    // Packs limits, step and text length into one string: sed_W gives "50..5000 step 10 len 4". A
    // change to any of the four numbers fails the row.
    if (auto* edit = qobject_cast<SpinEdit*>(control))
        return QStringLiteral("%1..%2 step %3 len %4")
            .arg(edit->minimum()).arg(edit->maximum()).arg(edit->increment()).arg(edit->maxLength());
    if (auto* bar = qobject_cast<QSlider*>(control))
        return QStringLiteral("%1..%2 step %3 page %4 ticks %5")
            .arg(bar->minimum()).arg(bar->maximum()).arg(bar->singleStep()).arg(bar->pageStep()).arg(bar->tickInterval());
    // Kinds without a caption, items or limits, such as the directory tree, the splitter and the
    // thumbnail list, end here, and their rows expect an empty content.
    return QString();
}

// Uses the same order of casts as describeContent, with DriveList ahead of QComboBox for the same
// reason. Labels, buttons and panels have no state to report and fall through to the empty string.
QString describeState(QWidget* control)
{
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (qobject_cast<DriveList*>(control))
        return QString();
    // The state is the index, not the text: "4" for cbx_Background means the fifth scheme, Office
    // 2007 Luna, and an empty selection would read "-1".
    if (auto* list = qobject_cast<QComboBox*>(control))
        return QString::number(list->currentIndex());
    if (auto* edit = qobject_cast<SpinEdit*>(control))
        return edit->text();
    if (auto* bar = qobject_cast<QSlider*>(control))
        return QString::number(bar->value());
    return QString();
}

// The colours a widget really draws its text and its background in.
QColor textColor(const QWidget* widget)
{
    // Asking for the widget's own foreground role, not a fixed one, follows a label that was given
    // a different role. The colour comes from the palette after inheritance, so a colour set on a
    // parent counts too.
    return widget->palette().color(widget->foregroundRole());
}

QColor fillColor(const QWidget* widget)
{
    return widget->palette().color(widget->backgroundRole());
}

} // namespace

// The private slots are what Qt Test runs, in the order declared. A slot whose name ends in _data
// fills the table for the slot of the same name without the ending, so the two names must be
// changed together.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void inventory_data();
    void inventory();
    void fontsColoursAndHints();
    void nonVisualParts();
    void focusOrder();
    void neighboursKeepApart();
    void startUpFields();
    void restoreSettingsRunsOnceAfterShow();
    void resizeKeepsBottomControlsInFooter_data();
    void resizeKeepsBottomControlsInFooter();
    void footerOptions_data();
    void footerOptions();
    void closeReleasesKeyAndLabel();

    void checkBoxesReportOnlyUserClicks_data();
    void checkBoxesReportOnlyUserClicks();
    void dropDownsReportOnlyUserPicks_data();
    void dropDownsReportOnlyUserPicks();
    void trackBarsReportEveryMove_data();
    void trackBarsReportEveryMove();

private:
    TForm_DoreRod& shownWindow();

    // Declared before window_ so that even without cleanup the window would be destroyed first and
    // the folder after it.
    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<TForm_DoreRod> window_;
    // Filled in by makeScriptedWindow and not deleted here. It is the same object the window
    // returns from dialogs(), and its calls list shows whether a dialog was asked for.
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestMainWindow::init()
{
    // The settings folder has to be in place before the window is built, because the window
    // already holds its settings key open after construction, as startUpFields checks. If the
    // folder is not valid, QVERIFY returns and no window is made.
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    QVERIFY(settingsFolder_->isValid());
    window_ = makeScriptedWindow(dialogs_);
}

void TestMainWindow::cleanup()
{
    // The window goes first, while the folder behind its open settings still exists.
    window_.reset();
    settingsFolder_.reset();
}

// Shows the window without returning to the event loop: the layout and the first size events
// happen inside show(), while the settings are restored only at the first idle moment, so the
// controls still hold their designed values here.
TForm_DoreRod& TestMainWindow::shownWindow()
{
    window_->show();
    return *window_;
}

void TestMainWindow::inventory_data()
{
    // The row name is the control's object name, which inventory uses to find it, so there is no
    // name column. Column names and types must match the QFETCH lines there exactly, or the fetch
    // fails at run time.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");   // a label's size follows its text: only its place counts
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");

    const QString jpg = QStringLiteral("*.bmp|*.jpg|*.jpeg|*.png|*.gif|*.tiff|*.tif|*.webp|*.heic|所有圖片");
    const QString schemes = QStringLiteral("Office 2003 Blue|Office 2003 Silver|Office 2003 Olive|"
                                           "Office 2003 Classic|Office 2007 Luna|Office 2007 Obsidian|Office 2007 Silver");
    const QString bar = QStringLiteral("0..10 step 1 page 2 ticks 1");
    // A width of -1 marks a rectangle of which only the top left corner is compared. It is not a
    // null rectangle, since QRect::isNull needs width and height to be 0.
    auto at = [](int left, int top) { return QRect(left, top, -1, -1); };

    // Left column (panels keep a one-pixel bevel inside their edge).
    QTest::newRow("pal_Left") << "Panel" << "Form_DoreRod" << QRect(0, 0, 160, 662) << "" << "" << true << true;
    // The rows of this column add up: the drive list ends at 1 + 22 = 23, where the tree starts,
    // and the tree ends at 23 + 431 = 454, where Panel3 starts. Panel3 ends at 661, one pixel
    // short of the 662 of pal_Left. A change to one height moves its neighbours' rows too.
    QTest::newRow("cbx_Driver") << "DriveList" << "pal_Left" << QRect(1, 1, 158, 22) << "" << "" << true << true;
    QTest::newRow("dir_Source") << "DirectoryTree" << "pal_Left" << QRect(1, 23, 158, 431) << "" << "" << true << true;
    // The details panel is two lines higher than designed, for the preview above the file types.
    QTest::newRow("Panel3") << "Panel" << "pal_Left" << QRect(1, 454, 158, 207) << "" << "" << true << true;
    QTest::newRow("lbl_Filename") << "QLabel" << "Panel3" << QRect(1, 1, 156, 19) << "" << "" << true << true;
    QTest::newRow("lbl_Pixel") << "QLabel" << "Panel3" << QRect(1, 20, 156, 19) << "" << "" << true << true;
    QTest::newRow("lbl_Date") << "QLabel" << "Panel3" << QRect(1, 39, 156, 19) << "" << "" << true << true;
    QTest::newRow("lbl_Size") << "QLabel" << "Panel3" << QRect(1, 58, 156, 19) << "" << "" << true << true;
    QTest::newRow("Label2") << "QLabel" << "Panel3" << at(3, 82) << "列數" << "" << true << true;
    QTest::newRow("bar_Row") << "QSlider" << "Panel3" << QRect(30, 82, 120, 32) << bar << "3" << true << true;
    QTest::newRow("Label3") << "QLabel" << "Panel3" << at(3, 117) << "欄數" << "" << true << true;
    QTest::newRow("bar_Col") << "QSlider" << "Panel3" << QRect(30, 112, 120, 32) << bar << "0" << true << true;
    // Twice the 19 pixels of the labels above, so it has room for two lines. It ends at 143 + 38 =
    // 181, exactly where cbx_Jpg begins.
    QTest::newRow("lbl_Preview") << "QLabel" << "Panel3" << QRect(1, 143, 156, 38) << "" << "" << true << true;
    QTest::newRow("cbx_Jpg") << "QComboBox" << "Panel3" << QRect(1, 181, 156, 25) << jpg << "1" << true << true;
    // Disabled and hidden while nothing is running. Its top of 21 lies just below lbl_Filename,
    // which covers 1 to 19.
    QTest::newRow("pBar_Tran") << "BusyIndicator" << "Panel3" << QRect(53, 21, 44, 44) << "" << "" << false << false;

    QTest::newRow("AdvSplitter1") << "Splitter" << "Form_DoreRod" << QRect(160, 0, 3, 662) << "" << "" << true << true;
    QTest::newRow("Panel1") << "Panel" << "Form_DoreRod" << QRect(163, 0, 821, 662) << "Panel1" << "" << true << true;
    QTest::newRow("simg_Jpg") << "ThumbnailList" << "Panel1" << QRect(1, 1, 819, 660) << "" << "" << true << true;

    // On the list's header band, in list coordinates.
    QTest::newRow("cbx_Center") << "QCheckBox" << "simg_Jpg" << QRect(165, 0, 85, 24) << "圖片罝中" << "checked" << true << true;
    QTest::newRow("cbx_Square") << "QCheckBox" << "simg_Jpg" << QRect(165, 23, 85, 24) << "網拍用圖" << "unchecked" << true << true;
    QTest::newRow("pal_BGcolor") << "Panel" << "simg_Jpg" << QRect(167, 50, 73, 27) << "背景色" << "" << true << false;
    QTest::newRow("cbx_Background") << "QComboBox" << "simg_Jpg" << QRect(11, 53, 150, 27) << schemes << "4" << true << true;
    QTest::newRow("cbx_Fixed") << "QCheckBox" << "simg_Jpg" << QRect(295, 8, 80, 30) << "固定尺寸" << "unchecked" << true << true;
    QTest::newRow("cbx_Ratio") << "QCheckBox" << "simg_Jpg" << QRect(295, 44, 80, 30) << "縮放比例" << "unchecked" << true << true;
    QTest::newRow("lbl_sed_W") << "QLabel" << "simg_Jpg" << at(380, 13) << "寬" << "" << true << true;
    QTest::newRow("sed_W") << "SpinEdit" << "simg_Jpg" << QRect(400, 8, 60, 29) << "50..5000 step 10 len 4" << "320" << true << true;
    QTest::newRow("lbl_sed_H") << "QLabel" << "simg_Jpg" << at(470, 13) << "高" << "" << true << true;
    QTest::newRow("sed_H") << "SpinEdit" << "simg_Jpg" << QRect(490, 8, 60, 29) << "50..5000 step 10 len 4" << "240" << true << true;
    QTest::newRow("cbx_OrgW") << "QCheckBox" << "simg_Jpg" << QRect(560, 7, 95, 30) << "依寬度固定" << "unchecked" << true << true;
    QTest::newRow("cbx_OrgH") << "QCheckBox" << "simg_Jpg" << QRect(660, 7, 95, 30) << "依高度固定" << "unchecked" << true << true;
    QTest::newRow("Label10") << "QLabel" << "simg_Jpg" << at(834, 9) << "%" << "" << true << false;
    QTest::newRow("sed_Ratio") << "SpinEdit" << "simg_Jpg" << QRect(400, 43, 60, 29) << "5..500 step 5 len 3" << "50" << true << true;
    QTest::newRow("Label4") << "QLabel" << "simg_Jpg" << at(460, 47) << "%" << "" << true << true;
    QTest::newRow("Label5") << "QLabel" << "simg_Jpg" << at(490, 46) << "旋轉" << "" << true << true;
    QTest::newRow("cbx_Rotate") << "QComboBox" << "simg_Jpg" << QRect(526, 43, 60, 27) << "0|-90|-180|-270|+90|+180|+270" << "0" << true << true;
    QTest::newRow("Label7") << "QLabel" << "simg_Jpg" << at(600, 47) << "圖片畫質" << "" << true << true;
    QTest::newRow("sed_Q") << "SpinEdit" << "simg_Jpg" << QRect(665, 41, 45, 29) << "10..100 step 1 len 3" << "90" << true << true;
    QTest::newRow("Label8") << "QLabel" << "simg_Jpg" << at(710, 47) << "%" << "" << true << true;
    QTest::newRow("cbx_AutoOrient") << "QCheckBox" << "simg_Jpg" << QRect(728, 44, 97, 30) << "依方向轉正" << "unchecked" << true << true;

    // On the footer band: the first size event has already put the tops at F + 4 and F + 12.
    QTest::newRow("btn_Start") << "QPushButton" << "simg_Jpg" << QRect(20, 624, 129, 33) << "轉  圖" << "" << true << true;
    QTest::newRow("btn_NewPath") << "QPushButton" << "simg_Jpg" << QRect(155, 624, 129, 33) << "新圖路徑" << "" << true << true;
    QTest::newRow("lbl_NewPath") << "QLabel" << "simg_Jpg" << at(290, 632) << "" << "" << true << true;
    // Between the output folder and the navigator (their places: footerOptions).
    const QRect placed;
    QTest::newRow("cbx_SkipErrors") << "QCheckBox" << "simg_Jpg" << placed << "略過錯誤" << "unchecked" << true << true;
    QTest::newRow("cbx_Smooth") << "QCheckBox" << "simg_Jpg" << placed << "平滑縮圖" << "unchecked" << true << true;
    QTest::newRow("lbl_sed_MaxKb") << "QLabel" << "simg_Jpg" << placed << "上限 KB" << "" << true << true;
    QTest::newRow("sed_MaxKb") << "SpinEdit" << "simg_Jpg" << placed << "0..99999 step 10 len 5" << "0" << true << true;
}

void TestMainWindow::inventory()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, content);
    QFETCH(QString, state);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);

    TForm_DoreRod& window = shownWindow();
    // The search goes through all levels below the window, so a control is found wherever it sits,
    // and the parent is then checked by name. A mistyped row name gives null and stops at the next
    // line.
    auto* control = window.findChild<QWidget*>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    // Three cases: a null rectangle skips the check, a negative width compares the corner only,
    // and anything else compares the whole geometry.
    if (geometry.isNull())
        ;
    else if (geometry.width() < 0)
        QCOMPARE(control->pos(), geometry.topLeft());
    else
        QCOMPARE(control->geometry(), geometry);
    QCOMPARE(describeContent(control), content);
    QCOMPARE(describeState(control), state);
    QCOMPARE(control->isEnabled(), enabled);
    // isVisibleTo asks whether the control would show along with the window. It looks at hidden
    // flags on the control and its parents, not at whether something covers or clips it.
    QCOMPARE(control->isVisibleTo(&window), visible);
}

void TestMainWindow::fontsColoursAndHints()
{
    // Fonts, palettes and hints are set while the window is built, so this works on a window that
    // has not been shown.
    TForm_DoreRod& window = *window_;
    // The order matters: Qt tries the first family and falls back to the second where the first is
    // not installed. value() gives an empty string for a short list, so a missing family fails the
    // comparison and does not crash.
    QCOMPARE(window.font().families().value(0), QStringLiteral("微軟正黑體"));
    QCOMPARE(window.font().families().value(1), QStringLiteral("Noto Sans CJK TC"));
    QCOMPARE(window.font().pixelSize(), 15);
    // The spin edit has the window's 15 pixels, while the file type list has a smaller font of its
    // own.
    QCOMPARE(window.sed_W->font().pixelSize(), 15);
    QCOMPARE(window.cbx_Jpg->font().pixelSize(), 13);

    QCOMPARE(window.Panel3->color(), QColor(64, 128, 128));
    QCOMPARE(window.pBar_Tran->blockColor(), QColor(0, 207, 238));
    QCOMPARE(window.pBar_Tran->gap(), 4);
    QCOMPARE(window.pal_BGcolor->color(), QColor(Qt::white));
    QCOMPARE(window.pal_BGcolor->bevel(), Panel::Bevel::None);
    QCOMPARE(textColor(window.lbl_Filename), QColor(Qt::yellow));
    // With no fill of its own, the file name stands directly on the green of Panel3. The three
    // labels in the loop below must fill, or their black background would not be painted.
    QVERIFY(!window.lbl_Filename->autoFillBackground());
    for (QLabel* label : {window.lbl_Pixel, window.lbl_Date, window.lbl_Size}) {
        QCOMPARE(textColor(label), QColor(Qt::yellow));
        QCOMPARE(fillColor(label), QColor(Qt::black));
        QVERIFY(label->autoFillBackground());
        QCOMPARE(label->alignment(), Qt::AlignCenter);
    }
    QCOMPARE(textColor(window.Label2), QColor(Qt::white));
    QCOMPARE(textColor(window.Label3), QColor(Qt::white));
    QCOMPARE(textColor(window.Label5), QColor(Qt::black));
    QCOMPARE(window.lbl_NewPath->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);

    QCOMPARE(window.cbx_Fixed->toolTip(), QStringLiteral("固定尺寸可能會有變形的情況"));
    QVERIFY(window.btn_Start->toolTip().isEmpty());
    QVERIFY(window.btn_NewPath->toolTip().isEmpty());
    QVERIFY(window.dir_Source->toolTip().isEmpty());
    // The cast gives all entries of the braced list one type; without it the compiler could not
    // deduce the list's element type from a DriveList pointer beside QComboBox pointers.
    for (QComboBox* list : {static_cast<QComboBox*>(window.cbx_Driver), window.cbx_Jpg, window.cbx_Background, window.cbx_Rotate})
        QVERIFY(!list->isEditable());
}

void TestMainWindow::nonVisualParts()
{
    TForm_DoreRod& window = *window_;
    const QList<QAction*> items = window.PopupMenu1->actions();
    // Compares the actions as pointers, which fixes both their number and their order. The round
    // brackets around the braces keep the macro from reading the commas as separate arguments.
    QCOMPARE(items, QList<QAction*>({window.nDelete, window.N1, window.N2}));
    QCOMPARE(window.nDelete->text(), QStringLiteral("刪除"));
    QVERIFY(window.N1->isSeparator());
    QCOMPARE(window.N2->text(), QStringLiteral("全選"));
    QCOMPARE(window.ColorDialog1.color, QColor(Qt::white));
    QCOMPARE(window.FolderDialog1.caption, QStringLiteral("請選擇轉圖存入的路徑"));
    QCOMPARE(window.FolderDialog1.folder, QDir::toNativeSeparators(QDir::currentPath()));
    // Compares addresses, so the window must hold the very object the tests inspect, not a copy.
    // The cast brings both sides to the same pointer type.
    QCOMPARE(&window.dialogs(), static_cast<Dialogs*>(dialogs_));
}

// The busy indicator leaves the file name readable, the "%" after the quality does not touch
// the orientation box, and the designed "%" that labels nothing is not shown.
void TestMainWindow::neighboursKeepApart()
{
    TForm_DoreRod& window = shownWindow();
    QVERIFY(!window.pBar_Tran->geometry().intersects(window.lbl_Filename->geometry()));
    QVERIFY(window.pBar_Tran->geometry().bottom() < window.lbl_Progress->geometry().bottom());
    // right() is the last pixel inside, x + width - 1. With Label8 at 710 and the box at 728, the
    // "%" may be at most 14 pixels wide: 723 + 4 = 727 still passes.
    QVERIFY(window.Label8->geometry().right() + 4 < window.cbx_AutoOrient->x());
    QVERIFY(!window.Label10->isVisibleTo(&window));
    // At the designed size the list is 819 wide and Label10 sits at 834, beyond its edge. A
    // maximised window can uncover that place, so the label has to be hidden itself.
    window.showMaximized();
    QVERIFY(!window.Label10->isVisibleTo(&window));
}

void TestMainWindow::focusOrder()
{
    TForm_DoreRod& window = shownWindow();
    const QList<QWidget*> expected{
        window.simg_Jpg,   window.sed_Q,     window.cbx_Center, window.cbx_Square,     window.cbx_Fixed,
        window.cbx_Ratio,  window.sed_Ratio, window.cbx_Rotate, window.sed_H,          window.sed_W,
        window.cbx_AutoOrient, window.btn_Start,  window.cbx_Background, window.cbx_OrgW, window.cbx_OrgH,   window.btn_NewPath,
        window.cbx_Smooth, window.cbx_SkipErrors, window.sed_MaxKb,
        window.cbx_Driver, window.cbx_Jpg,   window.bar_Row,    window.bar_Col,        window.dir_Source,
    };
    // Walks the focus chain once round and notes each control the first time it or a part of
    // it (a spin edit's text field) comes up.
    QList<QWidget*> seen;
    // The walk must begin at simg_Jpg. Many of the other controls are its children, so it also
    // matches as their ancestor; noted first, it is already in seen when they come up and does not
    // disturb the order.
    QWidget* widget = window.simg_Jpg;
    do {
        for (QWidget* control : expected)
            if ((widget == control || control->isAncestorOf(widget)) && !seen.contains(control)
                && widget->focusPolicy() & Qt::TabFocus)
                seen << control;
        // The focus chain is a ring through all widgets of the window, labels and inner parts
        // included, so the loop ends when it is back at its start. The TabFocus test above drops
        // those the Tab key cannot reach.
        widget = widget->nextInFocusChain();
    } while (widget != window.simg_Jpg);
    QCOMPARE(seen, expected);
}

void TestMainWindow::startUpFields()
{
    TForm_DoreRod& window = *window_;
    // The global pointer must already lead to this window once construction is done.
    QCOMPARE(Form_DoreRod, &window);
    QCOMPARE(QByteArray(window.metaObject()->className()), QByteArray("TForm_DoreRod"));
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("岑霽開發 TX3920網拍商城 轉圖作業  V 13.04.002"));
    QCOMPARE(window.size(), QSize(984, 662));
    QCOMPARE(window.idx, 0);

    const QString programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QVERIFY(window.folderIn.endsWith(QDir::separator()));
    // The folder carries its trailing separator, which applicationDirPath does not have.
    QCOMPARE(window.folderIn, programFolder + QDir::separator());

    QVERIFY(window.myReg);
    QVERIFY(window.myReg->isOpen());

    QVERIFY(window.dirLabel1);
    QCOMPARE(window.dirLabel1->parentWidget(), &window);
    QCOMPARE(window.dirLabel1->pos(), QPoint(0, 0));
    // Beneath the left column, which covers it.
    const QObjectList children = window.children();
    // Siblings are painted in the order of the parent's child list, so a lower index means further
    // down.
    QVERIFY(children.indexOf(window.dirLabel1) < children.indexOf(window.pal_Left));

    QCOMPARE(window.dir_Source->folder(), QDir::toNativeSeparators(QDir::currentPath()));
    QCOMPARE(window.cbx_Driver->directoryTree(), window.dir_Source);
    QCOMPARE(window.cbx_Driver->drive(), drives::ofFolder(QDir::currentPath()));
}

void TestMainWindow::restoreSettingsRunsOnceAfterShow()
{
    TForm_DoreRod& window = *window_;
    QVERIFY(window.isRestoreSettingsInstalled());
    // Lets the event loop run idle once with the window still hidden. A restore tied to the first
    // idle moment alone would fire here, and the next check would fail.
    QCoreApplication::processEvents();
    QVERIFY(window.isRestoreSettingsInstalled());   // not before the window is shown

    shownWindow();
    // Runs the event loop until the restore has happened and taken itself out, or the macro's
    // timeout fails the test.
    QTRY_VERIFY(!window.isRestoreSettingsInstalled());
    window.hide();
    // A second show must not arm the restore again, or settings would overwrite what the user has
    // changed since. The check comes straight after show, before an idle moment could remove the
    // hook.
    shownWindow();
    QVERIFY(!window.isRestoreSettingsInstalled());
}

void TestMainWindow::footerOptions_data()
{
    QTest::addColumn<QSize>("clientSize");
    QTest::newRow("designed size") << QSize(984, 662);
    QTest::newRow("taller") << QSize(984, 900);
    QTest::newRow("wider") << QSize(1400, 662);
    // QSize(-1, -1) is not valid, and footerOptions takes that as the sign to widen the left
    // column and leave the window's size alone.
    QTest::newRow("left column at its widest") << QSize(-1, -1);
}

// In the footer band, left to right: the output folder, the smooth switch, the limit's caption and
// field, the navigator; each caption whole, nothing on top of another.
void TestMainWindow::footerOptions()
{
    QFETCH(QSize, clientSize);
    TForm_DoreRod& window = shownWindow();
    if (clientSize.isValid())
        window.resize(clientSize);
    else
        window.pal_Left->setFixedWidth(260);
    // Waits for the new layout to arrive, and also proves that the last field ends before the
    // navigator begins. The checks below need the settled positions.
    QTRY_VERIFY(window.simg_Jpg->navigatorLeft() > window.sed_MaxKb->geometry().right());

    // In list coordinates, like the controls' own geometry: 620 for a list 660 high with a
    // 40-pixel footer.
    const int footerTop = window.simg_Jpg->height() - ThumbnailList::kFooterHeight;
    const QList<QWidget*> row{window.btn_NewPath, window.lbl_NewPath, window.cbx_Smooth, window.lbl_sed_MaxKb,
                              window.sed_MaxKb};
    // The skip switch stands under the smooth one, neither covering the other.
    QCOMPARE(window.cbx_SkipErrors->x(), window.cbx_Smooth->x());
    QVERIFY(window.cbx_SkipErrors->y() > window.cbx_Smooth->geometry().bottom());
    QVERIFY(window.cbx_SkipErrors->geometry().right() < window.lbl_sed_MaxKb->x());
    QVERIFY(window.cbx_SkipErrors->y() >= footerTop);
    QVERIFY(window.cbx_SkipErrors->geometry().bottom() < window.simg_Jpg->height());
    for (qsizetype i = 1; i < row.size(); ++i)
        QVERIFY2(row[i - 1]->geometry().right() < row[i]->x(), qPrintable(row[i]->objectName()));
    // Leaves out the button and the path label, whose tops resizeKeepsBottomControlsInFooter
    // checks exactly.
    for (QWidget* control : row.mid(2)) {
        QVERIFY(control->y() >= footerTop);
        QVERIFY(control->geometry().bottom() < window.simg_Jpg->height());
    }
    QVERIFY(window.cbx_Smooth->width() >= window.cbx_Smooth->sizeHint().width());
    QVERIFY(window.cbx_SkipErrors->width() >= window.cbx_SkipErrors->sizeHint().width());
    QVERIFY(window.lbl_sed_MaxKb->width() >= window.lbl_sed_MaxKb->sizeHint().width());
    // The largest limit shows whole, with the line edit's frame and margins around it.
    const QLineEdit* edit = window.sed_MaxKb->lineEdit();
    QVERIFY(edit->width() - 6 >= edit->fontMetrics().horizontalAdvance(QStringLiteral("99999")));
    // The path label takes what space is left, and must keep enough to show part of a path even in
    // the narrowest row.
    QVERIFY(window.lbl_NewPath->width() > 100);
    // The header's controls stay where they were designed.
    QCOMPARE(window.cbx_AutoOrient->geometry(), QRect(728, 44, 97, 30));
}

void TestMainWindow::resizeKeepsBottomControlsInFooter_data()
{
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<int>("buttonTop");
    QTest::addColumn<int>("pathLabelTop");

    // The list is two pixels lower than the window; F is its height less the 40-pixel footer.
    QTest::newRow("designed size") << QSize(984, 662) << 624 << 632;
    QTest::newRow("taller") << QSize(984, 900) << 862 << 870;
    QTest::newRow("wider only") << QSize(1400, 662) << 624 << 632;
    QTest::newRow("low") << QSize(984, 300) << 262 << 270;
    // Here F is 18 - 40 = -22, so the tops come to -18 and -10. They are expected to go negative
    // and are not held at zero.
    QTest::newRow("lower than the footer band") << QSize(984, 20) << -18 << -10;
}

void TestMainWindow::resizeKeepsBottomControlsInFooter()
{
    QFETCH(QSize, clientSize);
    QFETCH(int, buttonTop);
    QFETCH(int, pathLabelTop);

    TForm_DoreRod& window = shownWindow();
    // Goes to another height first. Resizing to the size the window already has sends no resize
    // event, so without this the row for the designed size would test nothing.
    window.resize(984, 500);
    window.resize(clientSize);
    QTRY_COMPARE(window.simg_Jpg->height(), clientSize.height() - 2);
    QCOMPARE(window.btn_Start->geometry(), QRect(20, buttonTop, 129, 33));
    QCOMPARE(window.btn_NewPath->geometry(), QRect(155, buttonTop, 129, 33));
    // Only the position is compared, since the label's width is not fixed by this table.
    QCOMPARE(window.lbl_NewPath->pos(), QPoint(290, pathLabelTop));
    // Nothing else on the list moves.
    QCOMPARE(window.cbx_Center->geometry(), QRect(165, 0, 85, 24));
    QCOMPARE(window.sed_Q->geometry(), QRect(665, 41, 45, 29));
}

void TestMainWindow::closeReleasesKeyAndLabel()
{
    TForm_DoreRod& window = shownWindow();
    // Hands the tree the label, so that closing has a link to undo; otherwise the check of label()
    // below would prove nothing.
    window.dir_Source->setLabel(window.dirLabel1);
    // close() returns true only if the window accepted the close event. The window object itself
    // lives on in window_, which is why its members can still be read afterwards.
    QVERIFY(window.close());
    QVERIFY(!window.myReg);
    QVERIFY(!window.dirLabel1);
    QVERIFY(!window.dir_Source->label());
    // The label must also be gone from the window's children, not just from the two pointers.
    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("dirLabel1")));
    // The tree keeps working without its label.
    window.dir_Source->setFolder(QDir::rootPath());
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestMainWindow::checkBoxesReportOnlyUserClicks_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"cbx_Center", "cbx_Square", "cbx_Fixed", "cbx_Ratio", "cbx_OrgW", "cbx_OrgH", "cbx_AutoOrient"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMainWindow::checkBoxesReportOnlyUserClicks()
{
    QFETCH(QString, name);
    TForm_DoreRod& window = shownWindow();
    auto* box = window.findChild<QCheckBox*>(name);
    QVERIFY(box);
    // clicked, unlike toggled, stays silent when setChecked changes the state in code, so
    // restoring settings does not look like a user's choice.
    QSignalSpy clicked(box, &QCheckBox::clicked);

    const bool before = box->isChecked();
    box->setChecked(!before);
    box->setEnabled(false);
    box->setEnabled(true);
    QCOMPARE(clicked.count(), 0);

    // Aims 8 pixels from the left, at the tick mark: a check box reacts only over its mark and
    // caption, and the middle of a wide box with a short caption can miss both.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(clicked.count(), 1);
    // setChecked had turned the box over and the click turns it back, so a box that began
    // unchecked goes checked, then unchecked. The signal's argument carries the same new value.
    QCOMPARE(box->isChecked(), before);   // the handler sees the new state
    QCOMPARE(clicked.last().value(0).toBool(), before);

    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(box->isChecked(), !before);
}

void TestMainWindow::dropDownsReportOnlyUserPicks_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"cbx_Jpg", "cbx_Background", "cbx_Rotate"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMainWindow::dropDownsReportOnlyUserPicks()
{
    QFETCH(QString, name);
    TForm_DoreRod& window = shownWindow();
    auto* list = window.findChild<QComboBox*>(name);
    QVERIFY(list);
    QSignalSpy activated(list, &QComboBox::activated);

    list->setCurrentIndex(2);
    list->setCurrentIndex(-1);
    // Ends on the first item so that the key press below has a known start: Down moves from 0 to
    // 1. Setting -1 before it covers clearing the selection in code.
    list->setCurrentIndex(0);
    QCOMPARE(activated.count(), 0);

    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(list->currentIndex(), 1);
}

void TestMainWindow::trackBarsReportEveryMove_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bar_Row") << QStringLiteral("bar_Row");
    QTest::newRow("bar_Col") << QStringLiteral("bar_Col");
}

void TestMainWindow::trackBarsReportEveryMove()
{
    QFETCH(QString, name);
    TForm_DoreRod& window = shownWindow();
    auto* bar = window.findChild<QSlider*>(name);
    QVERIFY(bar);
    QSignalSpy changed(bar, &QSlider::valueChanged);

    // Setting the value it already has sends no signal. Any real change does, whether it comes
    // from code or from a key, which is where sliders differ from the check boxes and lists above.
    bar->setValue(bar->value());
    QCOMPARE(changed.count(), 0);
    bar->setValue(5);
    QCOMPARE(changed.count(), 1);
    // Values past the limit are cut to it: 25 becomes 10, the maximum, and counts as one change
    // from 5.
    bar->setValue(25);
    QCOMPARE(bar->value(), 10);
    QCOMPARE(changed.count(), 2);

    // Left takes off the single step, 10 - 1 = 9, and Page Down the page step, 9 - 2 = 7. With the
    // moves to 5 and 10 that makes the four signals checked at the end.
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(bar->value(), 9);
    QTest::keyClick(bar, Qt::Key_PageDown);
    QCOMPARE(bar->value(), 7);
    QCOMPARE(changed.count(), 4);
}

// Supplies main with an application object, which widgets need before they can be built. The moc
// include after it is required because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
