#include "app/settings_controller.h"
#include "app/main_window.h"
#include "app/window_place.h"
#include "convert/core/option_set.h"
#include "convert/core/options.h"

#include "widgets/directory_tree.h"
#include "widgets/drive_list.h"
#include "system/application.h"
#include "system/message_pump.h"
#include "widgets/panel.h"
#include "widgets/spin_edit.h"
#include "thumbnails/thumbnail_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace {

bool mainWindowExists()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return qstrcmp(window->metaObject()->className(), "TForm_DoreRod") == 0;
    });
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The base announced at `pos`, moving `pos` past the prefix: "$", "x", "X", "0x" or "0X" for
// hexadecimal, nothing for decimal.
int takeBasePrefix(QStringView text, qsizetype& pos)
{
    const QStringView rest = text.sliced(pos);
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
        pos += 1;
        return 16;
    }
    if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
        pos += 2;
        return 16;
    }
    return 10;
}

// A stored text number: leading blanks, one sign, then decimal digits or a hexadecimal number
// after its prefix. Anything else, trailing blanks included, and anything outside the signed
// 32-bit range is no number at all.
std::optional<qint32> textNumber(QStringView text)
{
    constexpr qint64 kLargestMagnitude = qint64(std::numeric_limits<qint32>::max()) + 1;
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        negative = text[pos++] == u'-';
    const int base = takeBasePrefix(text, pos);
    if (pos == text.size())
        return std::nullopt;
    qint64 magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = hexDigitValue(text[pos]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > kLargestMagnitude)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 parseTextNumber(const QString& text, qint32 defaultValue)
{
    return textNumber(text).value_or(defaultValue);
}

// How a value is stored: a text number, a text, a 32-bit number value or a flag (a number
// value, non-zero for a checked box).
enum class StoredType { TextNumber, Text, Number, Flag };

using StoredData = std::variant<QString, qint32>;

struct StoredSetting {
    const char* name;
    StoredType type;
    qint32 defaultNumber = 0;
    const char* defaultText = "";
    std::optional<velmora::IntRange> range;   // a restored number is clamped into it
    StoredData (*current)(const TForm_DoreRod&);   // what closing writes
};

QString windowStateWord(Qt::WindowStates state)
{
    if (state & Qt::WindowMinimized)
        return QStringLiteral("wsMinimized");
    if (state & Qt::WindowMaximized)
        return QStringLiteral("wsMaximized");
    return QStringLiteral("wsNormal");
}

// What closing writes for a value: the state of a control or field now.
template <QCheckBox* TForm_DoreRod::*box>
StoredData checkedOf(const TForm_DoreRod& window)
{
    return (window.*box)->isChecked() ? 1 : 0;
}

// A spin value goes out as its shown text read as a number, so a number typed outside the
// limits is kept as typed.
template <SpinEdit* TForm_DoreRod::*edit>
StoredData spinValueOf(const TForm_DoreRod& window)
{
    return (window.*edit)->value();
}

template <QSlider* TForm_DoreRod::*bar>
StoredData positionOf(const TForm_DoreRod& window)
{
    return (window.*bar)->value();
}

template <QComboBox* TForm_DoreRod::*list>
StoredData chosenItemOf(const TForm_DoreRod& window)
{
    return (window.*list)->currentIndex();
}

// The window's place is its outer frame, in whatever state the window is.
template <int (QRect::*side)() const>
StoredData outerBoundOf(const TForm_DoreRod& window)
{
    return (window.windowPlace().outerBounds().*side)();
}

StoredData backgroundColourOf(const TForm_DoreRod& window)
{
    return numberFromColor(window.pal_BGcolor->color());
}

StoredData driveOf(const TForm_DoreRod& window)
{
    return window.cbx_Driver->drive();
}

StoredData folderOf(const TForm_DoreRod& window)
{
    return window.dir_Source->folder();
}

StoredData outputFolderOf(const TForm_DoreRod& window)
{
    return window.lbl_NewPath->text();
}

StoredData namePatternOf(const TForm_DoreRod& window)
{
    return window.edt_Name->text();
}

StoredData leftColumnWidthOf(const TForm_DoreRod& window)
{
    return window.pal_Left->width();
}

StoredData idxOf(const TForm_DoreRod& window)
{
    return window.idx;
}

StoredData windowStateOf(const TForm_DoreRod& window)
{
    return windowStateWord(window.windowPlace().state());
}

// The sizing mode in effect, as the numbers the stored value holds.
enum class StoredMode : qint32 { Percentage = 0, FixedSize = 1, FitWidth = 2, FitHeight = 3 };

StoredData sizingModeOf(const TForm_DoreRod& window)
{
    switch (window.conversionOptions().mode) {
    case velmora::SizingMode::FixedSize: return qint32(StoredMode::FixedSize);
    case velmora::SizingMode::FitWidth: return qint32(StoredMode::FitWidth);
    case velmora::SizingMode::FitHeight: return qint32(StoredMode::FitHeight);
    case velmora::SizingMode::Percentage: break;
    }
    return qint32(StoredMode::Percentage);
}

using velmora::kPercentRange;
using velmora::kQualityRange;
using velmora::kSideRange;
constexpr velmora::IntRange kBarRange = TForm_DoreRod::kTrackBarRange;
constexpr StoredType kTextNumber = StoredType::TextNumber;
constexpr StoredType kText = StoredType::Text;
constexpr StoredType kFlag = StoredType::Flag;

// The stored values in the order in which closing writes them. Restoring reads them
// in the order of its steps, each through its entry here.
const StoredSetting kPalBgColor{"PAL_BGCOLOR", kTextNumber, 16777215, "", {}, backgroundColourOf};
const StoredSetting kCbxBackground{"CBX_BACKGROUND", kTextNumber, 4, "", {},
                                   chosenItemOf<&TForm_DoreRod::cbx_Background>};
const StoredSetting kCbxDriver{"CBX_DRIVER", kText, 0, "C", {}, driveOf};
const StoredSetting kDirSource{"DIR_SOURCE", kText, 0, "", {}, folderOf};
const StoredSetting kLblNewPath{"LBL_NEWPATH", kText, 0, "", {}, outputFolderOf};
// Written under this name; the store finds it under any case, as the "PAL_LEFT_WIDTH" read.
const StoredSetting kPalLeftWidth{"PAL_LEFT_Width", StoredType::Number, 160, "", {}, leftColumnWidthOf};
const StoredSetting kBarRow{"BAR_ROW", kTextNumber, 3, "", kBarRange, positionOf<&TForm_DoreRod::bar_Row>};
const StoredSetting kBarCol{"BAR_COL", kTextNumber, 0, "", kBarRange, positionOf<&TForm_DoreRod::bar_Col>};
const StoredSetting kCbxCenter{"CBX_CENTER", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_Center>};
const StoredSetting kCbxSquare{"CBX_SQUARE", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_Square>};
const StoredSetting kCbxFixed{"CBX_FIXED", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_Fixed>};
const StoredSetting kSedW{"SED_W", kTextNumber, 320, "", kSideRange, spinValueOf<&TForm_DoreRod::sed_W>};
const StoredSetting kSedH{"SED_H", kTextNumber, 200, "", kSideRange, spinValueOf<&TForm_DoreRod::sed_H>};
const StoredSetting kCbxOrgW{"CBX_ORGW", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_OrgW>};
const StoredSetting kCbxOrgH{"CBX_ORGH", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_OrgH>};
const StoredSetting kSedRatio{"SED_RATIO", kTextNumber, 50, "", kPercentRange, spinValueOf<&TForm_DoreRod::sed_Ratio>};
const StoredSetting kCbxRotate{"CBX_ROTATE", kTextNumber, 0, "", {}, chosenItemOf<&TForm_DoreRod::cbx_Rotate>};
const StoredSetting kSedQ{"SED_Q", kTextNumber, 90, "", kQualityRange, spinValueOf<&TForm_DoreRod::sed_Q>};
const StoredSetting kFormWidth{"FORM_WIDTH", kTextNumber, 1000, "", {}, outerBoundOf<&QRect::width>};
const StoredSetting kFormHeight{"FORM_HEIGHT", kTextNumber, 700, "", {}, outerBoundOf<&QRect::height>};
const StoredSetting kFormTop{"FORM_TOP", kTextNumber, 0, "", {}, outerBoundOf<&QRect::top>};
const StoredSetting kFormLeft{"FORM_LEFT", kTextNumber, 0, "", {}, outerBoundOf<&QRect::left>};
const StoredSetting kIdx{"IDX", kTextNumber, 0, "", {}, idxOf};
const StoredSetting kFormMax{"FORM_MAX", kText, 0, "wsNormal", {}, windowStateOf};
// Added after the first twenty-four: settings written before it simply lack it, which reads as off.
const StoredSetting kCbxAutoOrient{"CBX_AUTOORIENT", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_AutoOrient>};

// Added later still, in the same way: missing, they read as off and as no limit.
const StoredSetting kCbxSmooth{"CBX_SMOOTH", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_Smooth>};
const StoredSetting kSedMaxKb{"SED_MAXKB", kTextNumber, 0, "", velmora::kMaxKbRange,
                              spinValueOf<&TForm_DoreRod::sed_MaxKb>};

// The mode in effect at closing, so that the mode and the fields come back as they were left,
// which the boxes alone cannot say once the spin edits' handlers have run. Missing (written
// before it existed) or not one of the modes: the mode follows from the boxes as it always did.
const StoredSetting kSizingMode{"SIZING_MODE", kTextNumber, -1, "", {}, sizingModeOf};

// Missing (written before it existed), the batch stops at the first failure, as it always did.
const StoredSetting kCbxSkipErrors{"CBX_SKIPERRORS", kFlag, 0, "", {}, checkedOf<&TForm_DoreRod::cbx_SkipErrors>};

// The output names, what becomes of outputs already there, the square's outline: missing
// (written before they existed) or unreadable, each is what outputs always were.
const StoredSetting kEdtName{"EDT_NAME", kText, 0, velmora::kDefaultNamePattern, {}, namePatternOf};
const StoredSetting kSedNameStart{"SED_NAMESTART", kTextNumber, 1, "", velmora::kNameStartRange,
                                  spinValueOf<&TForm_DoreRod::sed_NameStart>};
const StoredSetting kCbxExisting{"CBX_EXISTING", kTextNumber, 0, "", {}, chosenItemOf<&TForm_DoreRod::cbx_Existing>};
const StoredSetting kCbxOutline{"CBX_OUTLINE", kFlag, 1, "", {}, checkedOf<&TForm_DoreRod::cbx_Outline>};

const std::array<const StoredSetting*, 33> kStoredSettings{
    &kPalBgColor, &kCbxBackground, &kCbxDriver, &kDirSource, &kLblNewPath, &kPalLeftWidth,
    &kBarRow,     &kBarCol,        &kCbxCenter, &kCbxSquare, &kCbxFixed,   &kSedW,
    &kSedH,       &kCbxOrgW,       &kCbxOrgH,   &kSedRatio,  &kCbxRotate,  &kSedQ,
    &kFormWidth,  &kFormHeight,    &kFormTop,   &kFormLeft,  &kIdx,        &kFormMax,
    &kCbxAutoOrient, &kCbxSmooth, &kSedMaxKb, &kSizingMode, &kCbxSkipErrors,
    &kEdtName, &kSedNameStart, &kCbxExisting, &kCbxOutline,
};
// The saved sets of options follow these, one text value each (PRESET_1, PRESET_2, ...).

// Reads the stored values. Without an open key every value reads as missing, so the window
// comes up with the defaults.
class StoredValues {
public:
    explicit StoredValues(const SettingsStore* store)
        : store_(store && store->isOpen() ? store : nullptr)
    {
    }

    // A missing or empty text gives the default.
    QString text(const StoredSetting& setting) const
    {
        const QString stored = store_ ? store_->readString(QLatin1String(setting.name)) : QString();
        return stored.isEmpty() ? QString::fromUtf8(setting.defaultText) : stored;
    }

    // The default when it is no number; clamped into the setting's range where it has one.
    qint32 textNumber(const StoredSetting& setting) const
    {
        const QString stored = store_ ? store_->readString(QLatin1String(setting.name)) : QString();
        const qint32 number = parseTextNumber(stored, setting.defaultNumber);
        return setting.range ? setting.range->clamp(number) : number;
    }

    // A number value is read only after it was found to exist.
    qint32 number(const StoredSetting& setting) const
    {
        const QString name = QLatin1String(setting.name);
        if (!store_ || !store_->valueExists(name))
            return setting.defaultNumber;
        return store_->readInteger(name).value_or(setting.defaultNumber);
    }

    // A missing flag, or one stored as text, leaves its box unchecked, unless the box was
    // added checked: then it stays as outputs always were.
    bool flag(const StoredSetting& setting) const
    {
        return number(setting) != 0;
    }

    // The saved sets in the order of their numbers; a damaged one is passed over alone, its
    // text kept in `unreadable`.
    std::vector<velmora::OptionSet> optionSets(QStringList& unreadable) const
    {
        std::vector<velmora::OptionSet> sets;
        for (int number = 1; store_ && number <= velmora::kMaxOptionSets; ++number) {
            const QString name = QString::fromStdString(velmora::optionSetValueName(number));
            if (!store_->valueExists(name))
                continue;
            const QString text = store_->readString(name);
            if (auto set = velmora::parseOptionSet(text.toUtf8().toStdString()))
                sets.push_back(std::move(*set));
            else
                unreadable << text;
        }
        return sets;
    }

private:
    const SettingsStore* store_;
};

// An index outside the items leaves the list with none chosen.
void chooseItem(QComboBox* list, int index)
{
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void restoreColours(TForm_DoreRod& window, const StoredValues& values)
{
    chooseItem(window.cbx_Background, values.textNumber(kCbxBackground));
    window.cbx_BackgroundChange(&window);
    window.pal_BGcolor->setColor(colorFromNumber(values.textNumber(kPalBgColor)));
}

// A drive or folder that can no longer be entered (a removed stick, a deleted folder) is
// passed over: the tree stays where it is and the other settings still come back.
template <class Step>
void skipIfNotEnterable(Step&& step)
{
    try {
        std::forward<Step>(step)();
    } catch (const FolderNotEnterable&) {
    }
}

// Before the folder fills the list, so its thumbnails are decoded the chosen way from the start.
void restoreOrientationChoice(TForm_DoreRod& window, const StoredValues& values)
{
    window.cbx_AutoOrient->setChecked(values.flag(kCbxAutoOrient));
    window.cbx_AutoOrientClick(&window);
}

void restoreSourceFolder(TForm_DoreRod& window, const StoredValues& values)
{
    bool listRefilled = false;
    const QMetaObject::Connection refill =
        QObject::connect(window.dir_Source, &DirectoryTree::changed, [&listRefilled] { listRefilled = true; });
    const QString drive = values.text(kCbxDriver);
    try {
        window.cbx_Driver->setDrive(drive);
    } catch (const FolderNotEnterable&) {
        // A drive that is gone (a card or stick taken out) starts on the first start's drive.
        skipIfNotEnterable([&] { window.cbx_Driver->setDrive(QString::fromUtf8(kCbxDriver.defaultText)); });
    }
    window.dir_Source->setLabel(window.dirLabel1);
    const QString folder = window.startFolder().isEmpty() ? values.text(kDirSource) : window.startFolder();
    if (!folder.isEmpty())
        skipIfNotEnterable([&] { window.dir_Source->setFolder(folder); });
    QObject::disconnect(refill);
    // The folder the tree highlights is shown even when the tree already stood in it (a first
    // start, or started from the folder the program was opened on): that leaves the tree
    // unchanged and so would leave the list empty, with no click on the folder able to fill it.
    if (!listRefilled)
        window.dir_SourceChange(&window);
}

// A width or height of zero or less would leave a window that never appears and so can never
// be closed; it takes the first start's size instead.
QRect storedOuterBounds(const StoredValues& values)
{
    const auto positiveOr = [](qint32 stored, qint32 fallback) { return stored > 0 ? stored : fallback; };
    return QRect(values.textNumber(kFormLeft), values.textNumber(kFormTop),
                 positiveOr(values.textNumber(kFormWidth), kFormWidth.defaultNumber),
                 positiveOr(values.textNumber(kFormHeight), kFormHeight.defaultNumber));
}

// The left column never gets wider than the window it stands in: a huge stored width would
// otherwise become a widget of millions of pixels.
void restoreLeftColumnAndOutput(TForm_DoreRod& window, const StoredValues& values)
{
    const int clientWidth = window.windowPlace().clientWidthOf(storedOuterBounds(values));
    window.pal_Left->setFixedWidth(std::clamp(values.number(kPalLeftWidth), 0, std::max(clientWidth, 0)));
    window.lbl_NewPath->setText(values.text(kLblNewPath));
}

void restoreRowsAndColumns(TForm_DoreRod& window, const StoredValues& values)
{
    window.bar_Row->setValue(values.textNumber(kBarRow));
    window.bar_Col->setValue(values.textNumber(kBarCol));
    window.simg_Jpg->setRowCount(window.bar_Row->value());
}

// Exact words only: any other text, as an empty or missing one, is the normal state.
Qt::WindowStates storedWindowState(const StoredValues& values)
{
    const QString stored = values.text(kFormMax);
    if (stored == QLatin1String("wsMinimized"))
        return Qt::WindowMinimized;
    if (stored == QLatin1String("wsMaximized"))
        return Qt::WindowMaximized;
    return Qt::WindowNoState;
}

struct BySideChoice {
    bool width = false;
    bool height = false;
};

// The option controls as stored; the spin edits' change handlers may switch the mode boxes on
// the way. Returns the by-side choice as stored, which the mode step brings back.
BySideChoice restoreSizingOptions(TForm_DoreRod& window, const StoredValues& values)
{
    window.cbx_Center->setChecked(values.flag(kCbxCenter));
    window.cbx_Square->setChecked(values.flag(kCbxSquare));
    window.cbx_Fixed->setChecked(values.flag(kCbxFixed));
    window.sed_W->setValue(values.textNumber(kSedW));
    window.sed_H->setValue(values.textNumber(kSedH));
    const BySideChoice bySide{values.flag(kCbxOrgW), values.flag(kCbxOrgH)};
    window.cbx_OrgW->setChecked(bySide.width);
    window.cbx_OrgH->setChecked(bySide.height);
    window.sed_Ratio->setValue(values.textNumber(kSedRatio));
    chooseItem(window.cbx_Rotate, values.textNumber(kCbxRotate));
    window.sed_Q->setValue(values.textNumber(kSedQ));
    window.cbx_Smooth->setChecked(values.flag(kCbxSmooth));
    window.sed_MaxKb->setValue(values.textNumber(kSedMaxKb));
    window.cbx_SkipErrors->setChecked(values.flag(kCbxSkipErrors));
    // A pattern that cannot be read (edited by hand) is the default one, as a damaged number is.
    const QString pattern = values.text(kEdtName);
    const auto parsed = velmora::NamePattern::parse(pattern.toUtf8().toStdString());
    window.edt_Name->setText(std::holds_alternative<velmora::NamePattern>(parsed) ? pattern
                                                                                 : QString::fromUtf8(kEdtName.defaultText));
    window.sed_NameStart->setValue(values.textNumber(kSedNameStart));
    const int existing = values.textNumber(kCbxExisting);
    window.cbx_Existing->setCurrentIndex(existing >= 0 && existing < window.cbx_Existing->count() ? existing
                                                                                                : kCbxExisting.defaultNumber);
    window.cbx_Outline->setChecked(values.flag(kCbxOutline));
    return bySide;
}

// Runs the mode's click handler so that the boxes and fields agree with each other again.
void restoreMode(TForm_DoreRod& window, BySideChoice bySide)
{
    if (window.cbx_Square->isChecked()) {
        window.cbx_SquareClick(&window);
    } else if (window.cbx_Fixed->isChecked()) {
        window.cbx_FixedClick(&window);
        if (bySide.width) {
            window.cbx_OrgW->setChecked(true);
            window.cbx_OrgWClick(&window);
        } else if (bySide.height) {
            window.cbx_OrgH->setChecked(true);
            window.cbx_OrgHClick(&window);
        }
    } else {
        window.cbx_RatioClick(&window);
    }
}

std::optional<StoredMode> storedMode(const StoredValues& values)
{
    const qint32 stored = values.textNumber(kSizingMode);
    if (stored < qint32(StoredMode::Percentage) || stored > qint32(StoredMode::FitHeight))
        return std::nullopt;
    return StoredMode(stored);
}

velmora::SizingMode sizingModeOfStored(StoredMode mode)
{
    switch (mode) {
    case StoredMode::FixedSize: return velmora::SizingMode::FixedSize;
    case StoredMode::FitWidth: return velmora::SizingMode::FitWidth;
    case StoredMode::FitHeight: return velmora::SizingMode::FitHeight;
    case StoredMode::Percentage: break;
    }
    return velmora::SizingMode::Percentage;
}

// The entry listed for `file`, or -1; compared as full paths, so the folder's spelling counts.
int entryOfFile(const ThumbnailList& list, const QString& file)
{
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(file));
    for (int i = 0; i < list.count(); ++i) {
        if (QDir::cleanPath(QDir::fromNativeSeparators(list.path(i))) == wanted)
            return i;
    }
    return -1;
}

// The entry of the file the program was opened on; when the chosen file type hides it (a PNG
// opened while "*.jpg" is chosen), the list turns to 所有圖片, and back when that hides it too.
int openedEntry(TForm_DoreRod& window, const QString& startFile)
{
    if (const int opened = entryOfFile(*window.simg_Jpg, startFile); opened >= 0)
        return opened;
    const int chosen = window.cbx_Jpg->currentIndex();
    const int allPictures = window.cbx_Jpg->findText(TForm_DoreRod::kAllPicturesItem);
    if (allPictures < 0 || chosen == allPictures)
        return -1;
    window.cbx_Jpg->setCurrentIndex(allPictures);
    window.cbx_JpgChange(&window);
    if (const int opened = entryOfFile(*window.simg_Jpg, startFile); opened >= 0)
        return opened;
    window.cbx_Jpg->setCurrentIndex(chosen);
    window.cbx_JpgChange(&window);
    return -1;
}

// A file the program was opened on becomes the current entry as if the user had picked it; one
// the list cannot show (no picture the program reads) leaves the stored entry.
void restoreCurrentEntry(TForm_DoreRod& window, const StoredValues& values, const QString& startFile)
{
    window.idx = values.textNumber(kIdx);
    if (!startFile.isEmpty()) {
        if (const int opened = openedEntry(window, startFile); opened >= 0)
            window.idx = opened;
    }
    window.simg_Jpg->setCurrentIndex(window.idx);
}

void writeSetting(SettingsStore& store, const StoredSetting& setting, const StoredData& data)
{
    const QString name = QLatin1String(setting.name);
    switch (setting.type) {
    case StoredType::TextNumber:
        store.writeString(name, QString::number(std::get<qint32>(data)));
        break;
    case StoredType::Text:
        store.writeString(name, std::get<QString>(data));
        break;
    case StoredType::Number:
    case StoredType::Flag:
        store.writeInteger(name, std::get<qint32>(data));
        break;
    }
}

} // namespace

SettingsController::SettingsController(TForm_DoreRod& window)
    : window_(window)
{
}

void SettingsController::installRestoreSettings()
{
    // The idle handler: a zero-time timer fires once the event loop has worked off what is
    // pending, which is the loop's first idle moment after the window has been shown.
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(0);
    restoreSettingsConnection_ =
        connect(&idleTimer_, &QTimer::timeout, this, guardedHandler([this] { RestoreSettings(); }));
}

void SettingsController::windowShowing()
{
    if (isRestoreSettingsInstalled()) {
        // Before the window is first mapped: it appears once, at its stored place.
        placeAsStored();
        idleTimer_.start();
    }
}

void SettingsController::RestoreSettings()
{
    if (!mainWindowExists()) {
        idleTimer_.start();   // asks again at the next idle moment
        return;
    }
    processPendingMessages();
    disconnect(std::exchange(restoreSettingsConnection_, {}));

    // Read after the pending messages ran: a window closed meanwhile has released its key.
    const StoredValues values(window_.myReg.get());
    restoreColours(window_, values);
    restoreOrientationChoice(window_, values);
    restoreSourceFolder(window_, values);
    restoreLeftColumnAndOutput(window_, values);
    restoreRowsAndColumns(window_, values);
    window_.windowPlace().restore(storedOuterBounds(values), storedWindowState(values));
    restoreMode(window_, restoreSizingOptions(window_, values));
    if (const std::optional<StoredMode> mode = storedMode(values))
        window_.applySizingMode(sizingModeOfStored(*mode));
    unreadableOptionSets_.clear();
    window_.setOptionSets(values.optionSets(unreadableOptionSets_));
    restoreCurrentEntry(window_, values, window_.startFile());
    // The restored entry is the one a batch converts, so it is the one the panel describes.
    window_.showCurrentEntry();
}

// Only the window's position, read ahead of the restore so that the window is mapped there
// rather than centred and moved a moment later; the restore then gives it its size and state.
// A position is the frame's, so it needs no frame to be known.
void SettingsController::placeAsStored()
{
    window_.move(storedOuterBounds(StoredValues(window_.myReg.get())).topLeft());
}

// The values are set first and then saved in one go; a save the store refuses is reported, and
// the window closes all the same.
void SettingsController::SaveSettings()
{
    std::unique_ptr<SettingsStore>& myReg = window_.myReg;
    if (!myReg)
        return;
    for (const StoredSetting* setting : kStoredSettings)
        writeSetting(*myReg, *setting, setting->current(window_));
    // The sets as listed now, then the unreadable ones as found; numbers left over from more
    // sets before are removed.
    int number = 1;
    const auto writeSet = [&](const QString& text) {
        myReg->writeString(QString::fromStdString(velmora::optionSetValueName(number++)), text);
    };
    for (const velmora::OptionSet& set : window_.optionSets())
        writeSet(QString::fromStdString(velmora::serialiseOptionSet(set)));
    for (const QString& text : unreadableOptionSets_)
        writeSet(text);
    for (; number <= velmora::kMaxOptionSets; ++number)
        myReg->removeValue(QString::fromStdString(velmora::optionSetValueName(number)));
    if (!myReg->save()) {
        const QString text = QStringLiteral("設定無法存入 %1：%2").arg(myReg->location(), myReg->errorString());
        window_.dialogs().message(&window_, text, QStringLiteral("錯誤"), Dialogs::Icon::Error);
    }
}
