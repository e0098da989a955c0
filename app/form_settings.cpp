#include "app/main_window.h"
#include "convert/core/options.h"

#include "platform/directory_tree.h"
#include "platform/drive_list.h"
#include "platform/message_pump.h"
#include "platform/panel.h"
#include "platform/spin_edit.h"
#include "platform/thumbnail_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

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

// Reads the stored values. Without an open key every value reads as missing, so the window
// comes up with the defaults.
class StoredValues {
public:
    explicit StoredValues(const SettingsStore* store)
        : store_(store && store->isOpen() ? store : nullptr)
    {
    }

    QString text(const char* name) const
    {
        return store_ ? store_->readString(QLatin1String(name)) : QString();
    }

    qint32 textNumber(const char* name, qint32 defaultValue) const
    {
        return parseTextNumber(text(name), defaultValue);
    }

    qint32 clampedTextNumber(const char* name, qint32 defaultValue, velmora::IntRange range) const
    {
        return range.clamp(textNumber(name, defaultValue));
    }

    std::optional<qint32> number(const char* name) const
    {
        const QString valueName = QLatin1String(name);
        if (!store_ || !store_->valueExists(valueName))
            return std::nullopt;
        return store_->readInteger(valueName);
    }

    // A missing flag, or one stored as text, leaves its box unchecked.
    bool flag(const char* name) const
    {
        return number(name).value_or(0) != 0;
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
    chooseItem(window.cbx_Background, values.textNumber("CBX_BACKGROUND", 4));
    window.cbx_BackgroundChange(&window);
    window.pal_BGcolor->setColor(colorFromNumber(values.textNumber("PAL_BGCOLOR", 16777215)));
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

void restoreSourceFolder(TForm_DoreRod& window, const StoredValues& values)
{
    QString drive = values.text("CBX_DRIVER");
    if (drive.isEmpty())
        drive = QStringLiteral("C");
    skipIfNotEnterable([&] { window.cbx_Driver->setDrive(drive); });
    window.dir_Source->setLabel(window.dirLabel1);
    const QString folder = window.startFolder().isEmpty() ? values.text("DIR_SOURCE") : window.startFolder();
    if (!folder.isEmpty())
        skipIfNotEnterable([&] { window.dir_Source->setFolder(folder); });
}

void restoreLeftColumnAndOutput(TForm_DoreRod& window, const StoredValues& values)
{
    // Written as "PAL_LEFT_Width"; the store finds it under either case.
    window.pal_Left->setFixedWidth(values.number("PAL_LEFT_WIDTH").value_or(160));
    window.lbl_NewPath->setText(values.text("LBL_NEWPATH"));
}

void restoreRowsAndColumns(TForm_DoreRod& window, const StoredValues& values)
{
    window.bar_Row->setValue(values.clampedTextNumber("BAR_ROW", 3, {0, 10}));
    window.bar_Col->setValue(values.clampedTextNumber("BAR_COL", 0, {0, 10}));
    window.simg_Jpg->setRowCount(window.bar_Row->value());
}

// The stored bounds are the outer (frame) bounds; resize() works on the client area, so the
// frame's share is taken off first.
void restoreWindowBounds(TForm_DoreRod& window, const StoredValues& values)
{
    const int outerWidth = values.textNumber("FORM_WIDTH", 1000);
    window.resize(outerWidth - (window.frameGeometry().width() - window.width()), window.height());
    const int outerHeight = values.textNumber("FORM_HEIGHT", 700);
    window.resize(window.width(), outerHeight - (window.frameGeometry().height() - window.height()));
    window.move(window.frameGeometry().left(), values.textNumber("FORM_TOP", 0));
    window.move(values.textNumber("FORM_LEFT", 0), window.frameGeometry().top());
}

void restoreWindowState(TForm_DoreRod& window, const StoredValues& values)
{
    const QString stored = values.text("FORM_MAX");
    const Qt::WindowStates others =
        window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (stored == QLatin1String("wsMinimized"))
        window.setWindowState(others | Qt::WindowMinimized);
    else if (stored == QLatin1String("wsMaximized"))
        window.setWindowState(others | Qt::WindowMaximized);
    else
        window.setWindowState(others);
}

struct BySideChoice {
    bool width = false;
    bool height = false;
};

// The option controls as stored; the spin edits' change handlers may switch the mode boxes on
// the way. Returns the by-side choice as stored, which the mode step brings back.
BySideChoice restoreSizingOptions(TForm_DoreRod& window, const StoredValues& values)
{
    window.cbx_Center->setChecked(values.flag("CBX_CENTER"));
    window.cbx_Square->setChecked(values.flag("CBX_SQUARE"));
    window.cbx_Fixed->setChecked(values.flag("CBX_FIXED"));
    window.sed_W->setValue(values.clampedTextNumber("SED_W", 320, velmora::kSideRange));
    window.sed_H->setValue(values.clampedTextNumber("SED_H", 200, velmora::kSideRange));
    const BySideChoice bySide{values.flag("CBX_ORGW"), values.flag("CBX_ORGH")};
    window.cbx_OrgW->setChecked(bySide.width);
    window.cbx_OrgH->setChecked(bySide.height);
    window.sed_Ratio->setValue(values.clampedTextNumber("SED_RATIO", 50, velmora::kPercentRange));
    chooseItem(window.cbx_Rotate, values.textNumber("CBX_ROTATE", 0));
    window.sed_Q->setValue(values.clampedTextNumber("SED_Q", 90, velmora::kQualityRange));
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

void restoreCurrentEntry(TForm_DoreRod& window, const StoredValues& values)
{
    window.idx = values.textNumber("IDX", 0);
    window.simg_Jpg->setCurrentIndex(window.idx);
}

void writeTextNumber(SettingsStore& store, const char* name, qint64 value)
{
    store.writeString(QLatin1String(name), QString::number(value));
}

void writeFlag(SettingsStore& store, const char* name, const QCheckBox* box)
{
    store.writeInteger(QLatin1String(name), box->isChecked() ? 1 : 0);
}

QString windowStateWord(const QWidget& window)
{
    if (window.isMinimized())
        return QStringLiteral("wsMinimized");
    if (window.isMaximized())
        return QStringLiteral("wsMaximized");
    return QStringLiteral("wsNormal");
}

// Each write stands on its own: one the store refuses does not keep the others from trying.
void saveBrowserValues(const TForm_DoreRod& window, SettingsStore& store)
{
    writeTextNumber(store, "PAL_BGCOLOR", numberFromColor(window.pal_BGcolor->color()));
    writeTextNumber(store, "CBX_BACKGROUND", window.cbx_Background->currentIndex());
    store.writeString(QStringLiteral("CBX_DRIVER"), window.cbx_Driver->drive());
    store.writeString(QStringLiteral("DIR_SOURCE"), window.dir_Source->folder());
    store.writeString(QStringLiteral("LBL_NEWPATH"), window.lbl_NewPath->text());
    store.writeInteger(QStringLiteral("PAL_LEFT_Width"), window.pal_Left->width());
    writeTextNumber(store, "BAR_ROW", window.bar_Row->value());
    writeTextNumber(store, "BAR_COL", window.bar_Col->value());
}

// Spin values go out as their shown text read as a number, so a number typed outside the
// limits is kept as typed.
void saveOptionValues(const TForm_DoreRod& window, SettingsStore& store)
{
    writeFlag(store, "CBX_CENTER", window.cbx_Center);
    writeFlag(store, "CBX_SQUARE", window.cbx_Square);
    writeFlag(store, "CBX_FIXED", window.cbx_Fixed);
    writeTextNumber(store, "SED_W", window.sed_W->value());
    writeTextNumber(store, "SED_H", window.sed_H->value());
    writeFlag(store, "CBX_ORGW", window.cbx_OrgW);
    writeFlag(store, "CBX_ORGH", window.cbx_OrgH);
    writeTextNumber(store, "SED_RATIO", window.sed_Ratio->value());
    writeTextNumber(store, "CBX_ROTATE", window.cbx_Rotate->currentIndex());
    writeTextNumber(store, "SED_Q", window.sed_Q->value());
}

void saveWindowValues(const TForm_DoreRod& window, SettingsStore& store)
{
    const QRect outer = window.frameGeometry();
    writeTextNumber(store, "FORM_WIDTH", outer.width());
    writeTextNumber(store, "FORM_HEIGHT", outer.height());
    writeTextNumber(store, "FORM_TOP", outer.top());
    writeTextNumber(store, "FORM_LEFT", outer.left());
    writeTextNumber(store, "IDX", window.idx);
    store.writeString(QStringLiteral("FORM_MAX"), windowStateWord(window));
}

} // namespace

void TForm_DoreRod::RestoreSettings()
{
    if (!mainWindowExists()) {
        idleTimer_.start();   // asks again at the next idle moment
        return;
    }
    processPendingMessages();
    disconnect(std::exchange(restoreSettingsConnection_, {}));

    // Read after the pending messages ran: a window closed meanwhile has released its key.
    const StoredValues values(myReg.get());
    restoreColours(*this, values);
    restoreSourceFolder(*this, values);
    restoreLeftColumnAndOutput(*this, values);
    restoreRowsAndColumns(*this, values);
    restoreWindowBounds(*this, values);
    restoreWindowState(*this, values);
    restoreMode(*this, restoreSizingOptions(*this, values));
    restoreCurrentEntry(*this, values);
}

void TForm_DoreRod::SaveSettings()
{
    if (!myReg)
        return;
    saveBrowserValues(*this, *myReg);
    saveOptionValues(*this, *myReg);
    saveWindowValues(*this, *myReg);
}
