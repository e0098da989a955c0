#include "app/main_window.h"
#include "app/window_place.h"
#include "convert/core/options.h"
#include "velmora_version.h"

#include "system/application.h"
#include "widgets/accessible_widgets.h"
#include "widgets/busy_indicator.h"
#include "widgets/directory_tree.h"
#include "widgets/drive_list.h"
#include "widgets/elided_label.h"
#include "widgets/panel.h"
#include "system/settings_store.h"
#include "widgets/spin_edit.h"
#include "widgets/splitter.h"
#include "thumbnails/thumbnail_list.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QMimeData>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <utility>

TForm_DoreRod* Form_DoreRod = nullptr;

namespace {

constexpr int kLeftColumnWidth = 160;
constexpr int kSplitterWidth = 3;
constexpr int kDriveListHeight = 22;
constexpr int kDetailsLabelHeight = 19;
// Two lines for the preview above the file type list, beyond the designed 169 pixels, so that
// every designed control of the panel keeps its place.
constexpr int kPreviewLines = 2;
constexpr int kDetailsPanelHeight = 169 + kPreviewLines * kDetailsLabelHeight;
constexpr int kFileTypeListHeight = 25;
constexpr int kButtonTopInFooter = 4;
constexpr int kPathLabelTopInFooter = 12;
constexpr int kPathLabelGapToNavigator = 6;
constexpr int kSpinTopInFooter = 6;
constexpr int kFooterOptionGap = 12;
constexpr int kStackedBoxTopInFooter = 1;
constexpr int kStackedBoxHeight = 19;
constexpr int kLabelGapToSpin = 4;
constexpr QRect kBusyIndicatorPlace{53, 21, 44, 44};
// Room between the "%" after the quality and the orientation box, which the designed 722 left out.
constexpr int kAutoOrientLeft = 728;
// The header band's top row ends with 依高度固定 at 755; the list is 821 wide as designed.
constexpr QRect kNamingButtonPlace{759, 8, 58, 29};


QFont captionFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("微軟正黑體"), QStringLiteral("Noto Sans CJK TC")});
    font.setPixelSize(pixelSize);
    return font;
}

template <class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Explicit, because a widget whose background role is inherited from a panel draws its
    // text in the role that contrasts with that background, not in WindowText.
    widget->setForegroundRole(QPalette::WindowText);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Labels size themselves to their text.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint topLeft)
{
    auto* label = named(new QLabel(text, parent), name);
    label->move(topLeft);
    label->adjustSize();
    return label;
}

QLabel* makeDetailsLabel(QWidget* parent, const char* name, bool onBlack, QLabel* made = nullptr)
{
    auto* label = named(made ? made : new QLabel(parent), name);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(kDetailsLabelHeight);
    setTextColor(label, Qt::yellow);
    if (onBlack) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::black);
        label->setPalette(palette);
        // Set explicitly: a child otherwise fills with its parent's role, the panel's face colour.
        label->setBackgroundRole(QPalette::Window);
        label->setAutoFillBackground(true);
    }
    return label;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, const QRect& geometry, bool checked)
{
    auto* box = named(new QCheckBox(caption, parent), name);
    box->setGeometry(geometry);
    box->setChecked(checked);
    return box;
}

QComboBox* makeDropDown(QWidget* parent, const char* name, const QStringList& items, int chosen)
{
    auto* list = named(new QComboBox(parent), name);
    list->setEditable(false);
    list->addItems(items);
    list->setCurrentIndex(chosen);
    return list;
}

SpinEdit* makeSpinEdit(QWidget* parent, const char* name, const QRect& geometry, velmora::IntRange range,
                       int increment, int maxLength, int value)
{
    auto* edit = named(new SpinEdit(parent), name);
    edit->setGeometry(geometry);
    edit->setRange(range.low, range.high);
    edit->setIncrement(increment);
    edit->setMaxLength(maxLength);
    edit->setValue(value);
    return edit;
}

QSlider* makeTrackBar(QWidget* parent, const char* name, const QRect& geometry, int position)
{
    auto* bar = named(new QSlider(Qt::Horizontal, parent), name);
    bar->setGeometry(geometry);
    bar->setRange(TForm_DoreRod::kTrackBarRange.low, TForm_DoreRod::kTrackBarRange.high);
    bar->setSingleStep(1);
    bar->setPageStep(2);
    bar->setTickInterval(1);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setValue(position);
    return bar;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = named(new QPushButton(caption, parent), name);
    button->setGeometry(geometry);
    return button;
}

// Aligned children fill the panel edge to edge inside its bevel.
template <class Layout>
Layout* tightLayout(QWidget* owner)
{
    auto* layout = new Layout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

QString TForm_DoreRod::designTitle()
{
    return QStringLiteral("岑霽開發 TX3920網拍商城 轉圖作業  V ") + QString::fromLatin1(velmora::kVersion);
}

TForm_DoreRod::TForm_DoreRod(std::unique_ptr<Dialogs> dialogs)
    : dialogs_(std::move(dialogs))
    , windowPlace_(new WindowPlace(*this))
{
    Form_DoreRod = this;
    buildWindow();
    makeControllers();
    FormCreate(this);
}

TForm_DoreRod::~TForm_DoreRod()
{
    if (Form_DoreRod == this)
        Form_DoreRod = nullptr;
}

void TForm_DoreRod::buildWindow()
{
    installAccessibleWidgets();
    setObjectName(QStringLiteral("Form_DoreRod"));
    setWindowTitle(designTitle());
    setFont(captionFont(15));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Folders and files dropped from a file manager (dropEvent).
    setAcceptDrops(true);
    resize(kClientWidth, kClientHeight);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    QGuiApplication::primaryScreen()->geometry()));

    auto* columns = tightLayout<QHBoxLayout>(this);
    // The window may be made lower than its columns need; the bottom controls then move above
    // the list's top rather than the window refusing the size.
    columns->setSizeConstraint(QLayout::SetNoConstraint);
    buildLeftColumn(this);
    AdvSplitter1 = named(new Splitter(this), "AdvSplitter1");
    AdvSplitter1->setFixedWidth(kSplitterWidth);
    AdvSplitter1->setControlled(pal_Left);
    buildListArea(this);
    columns->addWidget(pal_Left);
    columns->addWidget(AdvSplitter1);
    columns->addWidget(Panel1, 1);

    buildPopupMenu();
    buildNamingDialog();
    nameForScreenReaders();
    setFocusOrder();
    // The window's first focus goes to the list, the head of the focus order, rather than to
    // the first control made.
    simg_Jpg->setFocus();

    FolderDialog1.caption = QStringLiteral("請選擇轉圖存入的路徑");
    FolderDialog1.folder = QDir::toNativeSeparators(QDir::currentPath());
}

void TForm_DoreRod::buildLeftColumn(QWidget* parent)
{
    pal_Left = named(new Panel(parent), "pal_Left");
    pal_Left->setFixedWidth(kLeftColumnWidth);

    cbx_Driver = named(new DriveList(pal_Left), "cbx_Driver");
    cbx_Driver->setFixedHeight(kDriveListHeight);
    dir_Source = named(new DirectoryTree(pal_Left), "dir_Source");
    cbx_Driver->setDirectoryTree(dir_Source);
    Panel3 = named(new Panel(pal_Left), "Panel3");
    Panel3->setFixedHeight(kDetailsPanelHeight);
    Panel3->setColor(colorFromNumber(8421440));
    buildDetailsPanel();

    auto* rows = tightLayout<QVBoxLayout>(pal_Left);
    rows->addWidget(cbx_Driver);
    rows->addWidget(dir_Source, 1);
    rows->addWidget(Panel3);
}

void TForm_DoreRod::buildDetailsPanel()
{
    // A phone's long file name keeps its start and its end, the whole name in the tooltip.
    lbl_Filename = makeDetailsLabel(Panel3, "lbl_Filename", false, new ElidedLabel(Panel3, ElidedLabel::Clicks::Taken));
    lbl_Pixel = makeDetailsLabel(Panel3, "lbl_Pixel", true);
    lbl_Date = makeDetailsLabel(Panel3, "lbl_Date", true);
    lbl_Size = makeDetailsLabel(Panel3, "lbl_Size", true);
    Label2 = makeLabel(Panel3, "Label2", QStringLiteral("列數"), {3, 82});
    setTextColor(Label2, Qt::white);
    bar_Row = makeTrackBar(Panel3, "bar_Row", {30, 82, 120, 32}, 3);
    Label3 = makeLabel(Panel3, "Label3", QStringLiteral("欄數"), {3, 117});
    setTextColor(Label3, Qt::white);
    bar_Col = makeTrackBar(Panel3, "bar_Col", {30, 112, 120, 32}, 0);
    cbx_Jpg = makeDropDown(Panel3, "cbx_Jpg",
                           {QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                            QStringLiteral("*.png"), QStringLiteral("*.gif"), QStringLiteral("*.tiff"),
                            QStringLiteral("*.tif"), QStringLiteral("*.webp"), QStringLiteral("*.heic"),
                            kAllPicturesItem},
                           1);
    cbx_Jpg->setFont(captionFont(13));
    cbx_Jpg->setFixedHeight(kFileTypeListHeight);

    // Made last so that it stands above the details labels it overlaps.
    pBar_Tran = named(new BusyIndicator(Panel3), "pBar_Tran");
    // Below the file name, which stays readable during the batch; the designed 49, 16 covered
    // its lower part.
    pBar_Tran->setGeometry(kBusyIndicatorPlace);
    pBar_Tran->setBlockColor(colorFromNumber(15650560));
    pBar_Tran->setGap(4);
    pBar_Tran->setEnabled(false);
    pBar_Tran->hide();
    // While a batch runs it covers the black detail lines, so that the indicator animates over
    // plain black, and shows its text in the window's font in the band between the indicator's
    // bottom and the track bars, where nothing is drawn over it.
    const int top = kDetailsLabelHeight + 1;                 // lbl_Pixel's top
    const int indicatorBottom = pBar_Tran->geometry().bottom() + 1;
    lbl_Progress = makeDetailsLabel(Panel3, "lbl_Progress", true);
    lbl_Progress->setFixedSize(kLeftColumnWidth, Label2->y() - top);
    lbl_Progress->move(0, top);
    lbl_Progress->setContentsMargins(0, indicatorBottom - top, 0, 0);
    lbl_Progress->setAlignment(Qt::AlignCenter);
    lbl_Progress->stackUnder(pBar_Tran);
    lbl_Progress->hide();

    lbl_Preview = makeDetailsLabel(Panel3, "lbl_Preview", true);
    lbl_Preview->setFixedHeight(kPreviewLines * kDetailsLabelHeight);

    auto* rows = tightLayout<QVBoxLayout>(Panel3);
    for (QLabel* label : {lbl_Filename, lbl_Pixel, lbl_Date, lbl_Size})
        rows->addWidget(label);
    rows->addStretch(1);
    rows->addWidget(lbl_Preview);
    rows->addWidget(cbx_Jpg);
}

void TForm_DoreRod::buildListArea(QWidget* parent)
{
    Panel1 = named(new Panel(parent), "Panel1");
    Panel1->setCaption(QStringLiteral("Panel1"));
    simg_Jpg = named(new ThumbnailList(Panel1), "simg_Jpg");
    tightLayout<QVBoxLayout>(Panel1)->addWidget(simg_Jpg);
    simg_Jpg->installEventFilter(this);
    buildOptionControls();
    buildFooterControls();
}

void TForm_DoreRod::buildOptionControls()
{
    QWidget* list = simg_Jpg;
    cbx_Center = makeCheckBox(list, "cbx_Center", QStringLiteral("圖片罝中"), {165, 0, 85, 24}, true);
    cbx_Square = makeCheckBox(list, "cbx_Square", QStringLiteral("網拍用圖"), {165, 23, 85, 24}, false);

    pal_BGcolor = named(new Panel(list), "pal_BGcolor");
    pal_BGcolor->setGeometry(167, 50, 73, 27);
    pal_BGcolor->setCaption(QStringLiteral("背景色"));
    pal_BGcolor->setColor(Qt::white);
    pal_BGcolor->setBevel(Panel::Bevel::None);
    pal_BGcolor->hide();

    cbx_Background = makeDropDown(list, "cbx_Background",
                                  {QStringLiteral("Office 2003 Blue"), QStringLiteral("Office 2003 Silver"),
                                   QStringLiteral("Office 2003 Olive"), QStringLiteral("Office 2003 Classic"),
                                   QStringLiteral("Office 2007 Luna"), QStringLiteral("Office 2007 Obsidian"),
                                   QStringLiteral("Office 2007 Silver")},
                                  4);
    cbx_Background->setGeometry(11, 53, 150, 27);

    cbx_Fixed = makeCheckBox(list, "cbx_Fixed", QStringLiteral("固定尺寸"), {295, 8, 80, 30}, false);
    cbx_Fixed->setToolTip(QStringLiteral("固定尺寸可能會有變形的情況"));
    cbx_Ratio = makeCheckBox(list, "cbx_Ratio", QStringLiteral("縮放比例"), {295, 44, 80, 30}, false);

    lbl_sed_W = makeLabel(list, "lbl_sed_W", QStringLiteral("寬"), {380, 13});
    sed_W = makeSpinEdit(list, "sed_W", {400, 8, 60, 29}, velmora::kSideRange, 10, 4, 320);
    lbl_sed_H = makeLabel(list, "lbl_sed_H", QStringLiteral("高"), {470, 13});
    sed_H = makeSpinEdit(list, "sed_H", {490, 8, 60, 29}, velmora::kSideRange, 10, 4, 240);
    cbx_OrgW = makeCheckBox(list, "cbx_OrgW", QStringLiteral("依寬度固定"), {560, 7, 95, 30}, false);
    cbx_OrgH = makeCheckBox(list, "cbx_OrgH", QStringLiteral("依高度固定"), {660, 7, 95, 30}, false);
    // Designed beside a field that is no longer there: a "%" of nothing, hidden.
    Label10 = makeLabel(list, "Label10", QStringLiteral("%"), {834, 9});
    Label10->hide();

    sed_Ratio = makeSpinEdit(list, "sed_Ratio", {400, 43, 60, 29}, velmora::kPercentRange, 5, 3, 50);
    Label4 = makeLabel(list, "Label4", QStringLiteral("%"), {460, 47});
    Label5 = makeLabel(list, "Label5", QStringLiteral("旋轉"), {490, 46});
    setTextColor(Label5, Qt::black);
    QStringList turns;
    for (const std::string_view turn : velmora::kRotationChoices)
        turns << QString::fromLatin1(turn.data(), qsizetype(turn.size()));
    cbx_Rotate = makeDropDown(list, "cbx_Rotate", turns, 0);
    cbx_Rotate->setGeometry(526, 43, 60, 27);
    Label7 = makeLabel(list, "Label7", QStringLiteral("圖片畫質"), {600, 47});
    sed_Q = makeSpinEdit(list, "sed_Q", {665, 41, 45, 29}, velmora::kQualityRange, 1, 3, 90);
    Label8 = makeLabel(list, "Label8", QStringLiteral("%"), {710, 47});
    // Off: a photo's EXIF orientation tag is ignored, and outputs stay exactly as they were.
    cbx_AutoOrient = makeCheckBox(list, "cbx_AutoOrient", QStringLiteral("依方向轉正"), {kAutoOrientLeft, 44, 97, 30}, false);
    cbx_AutoOrient->setToolTip(QStringLiteral("依相片的 EXIF 方向轉正後再縮圖、旋轉"));
    btn_Naming = makeButton(list, "btn_Naming", QStringLiteral("檔名…"), kNamingButtonPlace);
    btn_Naming->setToolTip(QStringLiteral("新圖檔名、檔案已存在時的處理、外框線與設定組"));
}

void TForm_DoreRod::buildNamingDialog()
{
    dlg_Naming = named(new QDialog(this), "dlg_Naming");
    dlg_Naming->setWindowTitle(QStringLiteral("檔名與設定組"));
    edt_Name = named(new QLineEdit(QString::fromUtf8(velmora::kDefaultNamePattern), dlg_Naming), "edt_Name");
    edt_Name->setMinimumWidth(260);
    edt_Name->setToolTip(QStringLiteral("{name} 原檔名　{ext} 副檔名　{n} 編號　{n:3} 三位數編號　"
                                        "{w} {h} 新圖寬高　{date} 檔案日期"));
    sed_NameStart = makeSpinEdit(dlg_Naming, "sed_NameStart", {0, 0, 90, 29}, velmora::kNameStartRange, 1, 6, 1);
    sed_NameStart->setFixedWidth(90);
    auto* fields = named(new QLabel(edt_Name->toolTip(), dlg_Naming), "lbl_NameFields");
    fields->setWordWrap(true);
    cbx_Existing = makeDropDown(dlg_Naming, "cbx_Existing",
                                {QStringLiteral("取代舊檔"), QStringLiteral("略過不轉"),
                                 QStringLiteral("保留舊檔，新檔加編號 (2)")},
                                0);
    // Checked: the square's black border line stays as it always was.
    cbx_Outline = makeCheckBox(dlg_Naming, "cbx_Outline", QStringLiteral("網拍用圖加黑色外框線"), {}, true);
    cbx_Preset = makeDropDown(dlg_Naming, "cbx_Preset", {}, -1);
    cbx_Preset->setMinimumWidth(180);
    btn_PresetSave = makeButton(dlg_Naming, "btn_PresetSave", QStringLiteral("儲存目前設定…"), {});
    btn_PresetDelete = makeButton(dlg_Naming, "btn_PresetDelete", QStringLiteral("刪除"), {});
    btn_PresetDelete->setEnabled(false);

    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(cbx_Preset, 1);
    presetRow->addWidget(btn_PresetSave);
    presetRow->addWidget(btn_PresetDelete);
    auto* form = new QFormLayout(dlg_Naming);
    form->addRow(QStringLiteral("檔名樣式"), edt_Name);
    form->addRow(QString(), fields);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(sed_NameStart);
    startRow->addStretch(1);
    form->addRow(QStringLiteral("起始編號"), startRow);
    form->addRow(QStringLiteral("檔案已存在"), cbx_Existing);
    form->addRow(QString(), cbx_Outline);
    form->addRow(QStringLiteral("設定組"), presetRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dlg_Naming);
    connect(buttons, &QDialogButtonBox::rejected, dlg_Naming, &QDialog::hide);
    form->addRow(buttons);
}

void TForm_DoreRod::buildFooterControls()
{
    QWidget* list = simg_Jpg;
    btn_Start = makeButton(list, "btn_Start", QStringLiteral("轉  圖"), {20, 626, 129, 33});
    btn_NewPath = makeButton(list, "btn_NewPath", QStringLiteral("新圖路徑"), {155, 626, 129, 33});
    // Takes the pointer itself, so that its tooltip shows the whole path; a click on it is no
    // click on the footer band.
    lbl_NewPath = named(new ElidedLabel(list, ElidedLabel::Clicks::Taken), "lbl_NewPath");
    lbl_NewPath->setGeometry(290, 632, 480, 20);
    lbl_NewPath->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Off and 0: outputs stay exactly what they are without these two.
    cbx_Smooth = makeCheckBox(list, "cbx_Smooth", QStringLiteral("平滑縮圖"), {}, false);
    cbx_Smooth->resize(cbx_Smooth->sizeHint().width(), kStackedBoxHeight);
    cbx_Smooth->setToolTip(QStringLiteral("縮小時以 Lanczos 濾波重新取樣，邊緣平順、檔案較小"));
    lbl_sed_MaxKb = makeLabel(list, "lbl_sed_MaxKb", QStringLiteral("上限 KB"), {});
    sed_MaxKb = makeSpinEdit(list, "sed_MaxKb", {0, 0, 66, 29}, velmora::kMaxKbRange, 10, 5, 0);
    sed_MaxKb->setToolTip(QStringLiteral("每個輸出檔的大小上限（KB）：超過時降低畫質；0 為不限"));
    // Off: the batch stops at the first file it cannot convert, as it always did.
    cbx_SkipErrors = makeCheckBox(list, "cbx_SkipErrors", QStringLiteral("略過錯誤"), {}, false);
    cbx_SkipErrors->resize(cbx_SkipErrors->sizeHint().width(), kStackedBoxHeight);
    cbx_SkipErrors->setToolTip(QStringLiteral("無法轉換的檔案跳過，其餘照常轉換，結束時列出跳過的檔案"));
}

// Right to left from the navigator, so that the output folder keeps all the room that is left.
void TForm_DoreRod::placeFooterOptions(int footerTop)
{
    const int right = simg_Jpg->navigatorLeft() - kPathLabelGapToNavigator;
    sed_MaxKb->move(right - sed_MaxKb->width(), footerTop + kSpinTopInFooter);
    const int labelTop = sed_MaxKb->y() + (sed_MaxKb->height() - lbl_sed_MaxKb->height()) / 2;
    lbl_sed_MaxKb->move(sed_MaxKb->x() - kLabelGapToSpin - lbl_sed_MaxKb->width(), labelTop);
    // The two switches stand one above the other, so that the output folder keeps its room.
    const int boxesLeft = lbl_sed_MaxKb->x() - kFooterOptionGap - std::max(cbx_Smooth->width(), cbx_SkipErrors->width());
    cbx_Smooth->move(boxesLeft, footerTop + kStackedBoxTopInFooter);
    cbx_SkipErrors->move(boxesLeft, cbx_Smooth->geometry().bottom() + 1);
}

void TForm_DoreRod::buildPopupMenu()
{
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    nDelete = named(PopupMenu1->addAction(QStringLiteral("刪除")), "nDelete");
    N1 = named(PopupMenu1->addSeparator(), "N1");
    N2 = named(PopupMenu1->addAction(QStringLiteral("全選")), "N2");
}

// Controls without a caption of their own get a short name for screen readers and automation;
// the labels beside them are tied to them as well, so that a reader says which label is whose.
void TForm_DoreRod::nameForScreenReaders()
{
    const auto name = [](QWidget* control, const QString& text) { control->setAccessibleName(text); };
    // The spin edit's text field takes the focus, so it carries the name too.
    const auto nameSpin = [](SpinEdit* edit, const QString& text) {
        edit->setAccessibleName(text);
        edit->lineEdit()->setAccessibleName(text);
    };
    name(pal_Left, QStringLiteral("來源"));
    name(cbx_Driver, QStringLiteral("磁碟機"));
    name(dir_Source, QStringLiteral("資料夾"));
    name(Panel3, QStringLiteral("圖片資訊"));
    name(bar_Row, QStringLiteral("列數"));
    name(bar_Col, QStringLiteral("欄數"));
    name(cbx_Jpg, QStringLiteral("檔案類型"));
    name(pBar_Tran, QStringLiteral("轉圖進度"));
    name(AdvSplitter1, QStringLiteral("左欄寬度"));
    name(Panel1, QStringLiteral("轉圖"));
    name(simg_Jpg, QStringLiteral("圖片清單"));
    name(cbx_Background, QStringLiteral("配色"));
    nameSpin(sed_W, QStringLiteral("寬"));
    nameSpin(sed_H, QStringLiteral("高"));
    nameSpin(sed_Ratio, QStringLiteral("縮放比例 %"));
    name(cbx_Rotate, QStringLiteral("旋轉"));
    nameSpin(sed_Q, QStringLiteral("圖片畫質"));
    nameSpin(sed_MaxKb, QStringLiteral("上限 KB"));
    name(edt_Name, QStringLiteral("檔名樣式"));
    nameSpin(sed_NameStart, QStringLiteral("起始編號"));
    name(cbx_Existing, QStringLiteral("檔案已存在"));
    name(cbx_Preset, QStringLiteral("設定組"));
    lbl_NewPath->setAccessibleDescription(QStringLiteral("新圖路徑"));
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {Label2, bar_Row}, {Label3, bar_Col}, {lbl_sed_W, sed_W}, {lbl_sed_H, sed_H},
        {Label5, cbx_Rotate}, {Label7, sed_Q}, {lbl_sed_MaxKb, sed_MaxKb},
    };
    for (const auto& [label, control] : buddies)
        label->setBuddy(control);
}

void TForm_DoreRod::setFocusOrder()
{
    const QList<QWidget*> order{
        simg_Jpg,   sed_Q,          cbx_Center, cbx_Square, cbx_Fixed,   cbx_Ratio, sed_Ratio, cbx_Rotate,
        sed_H,      sed_W,          cbx_AutoOrient, btn_Naming, btn_Start, cbx_Background, cbx_OrgW, cbx_OrgH, pal_BGcolor, btn_NewPath,
        cbx_Smooth, cbx_SkipErrors, sed_MaxKb,
        cbx_Driver, cbx_Jpg,        bar_Row,    bar_Col,    dir_Source,
    };
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TForm_DoreRod::FormCreate(QObject*)
{
    myReg = std::make_unique<SettingsStore>();
    // Not checked on purpose: without the key every value reads as missing and the defaults apply.
    myReg->openKey(QString::fromLatin1(kProgramSettingsKey), true);

    folderIn = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!folderIn.endsWith(QDir::separator()))
        folderIn += QDir::separator();

    dirLabel1 = named(new QLabel(this), "dirLabel1");
    dirLabel1->move(0, 0);
    dirLabel1->adjustSize();
    dirLabel1->stackUnder(pal_Left);

    settings_->installRestoreSettings();
}

void TForm_DoreRod::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    settings_->windowShowing();
}

// Files and folders from a file manager; anything else is no drop here.
void TForm_DoreRod::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && !isBatchRunning())
        event->acceptProposedAction();
}

void TForm_DoreRod::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    if (paths.isEmpty() || isBatchRunning())
        return;
    event->acceptProposedAction();
    const QPoint onLabel = lbl_NewPath->mapFrom(this, event->position().toPoint());
    guardedHandler([&] { dropPaths(paths, lbl_NewPath->rect().contains(onLabel)); })();
}

bool TForm_DoreRod::eventFilter(QObject* watched, QEvent* event)
{
    // The list is the last control to take its new size when the window is resized.
    if (watched == simg_Jpg && event->type() == QEvent::Resize)
        FormResize(this);
    return QWidget::eventFilter(watched, event);
}

void TForm_DoreRod::FormResize(QObject*)
{
    const int footerTop = simg_Jpg->height() - ThumbnailList::kFooterHeight;
    btn_Start->move(btn_Start->x(), footerTop + kButtonTopInFooter);
    btn_NewPath->move(btn_NewPath->x(), footerTop + kButtonTopInFooter);
    placeFooterOptions(footerTop);
    // The path ends before the footer's options and navigator, so that it never covers them.
    const int pathRoom = cbx_Smooth->x() - kPathLabelGapToNavigator - lbl_NewPath->x();
    lbl_NewPath->setGeometry(lbl_NewPath->x(), footerTop + kPathLabelTopInFooter, std::max(0, pathRoom),
                             lbl_NewPath->height());
}

void TForm_DoreRod::closeEvent(QCloseEvent* event)
{
    // A batch still running ends first, so that the settings are saved with no worker left behind.
    abandonBatch();
    // The key is released by the first close; a window closed again has nothing left to release.
    if (myReg)
        FormClose(this);
    QWidget::closeEvent(event);
}

void TForm_DoreRod::FormClose(QObject*)
{
    SaveSettings();
    myReg->closeKey();
    myReg.reset();
    // The directory tree holds the label through a guarded pointer and forgets it here.
    delete std::exchange(dirLabel1, nullptr);
}
