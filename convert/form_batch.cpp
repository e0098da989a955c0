#include "app/main_window.h"
#include "platform/application.h"

#include "convert/core/conversion.h"
#include "convert/core/rotation.h"
#include "convert/output_path.h"
#include "platform/busy_indicator.h"
#include "platform/message_pump.h"
#include "platform/native_path.h"
#include "platform/panel.h"
#include "platform/spin_edit.h"
#include "platform/thumbnail_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <filesystem>
#include <optional>

namespace {

// The output folder counts as blank when nothing but control characters and spaces remain.
bool isBlankFolderText(const QString& text)
{
    for (const QChar character : text) {
        if (character.unicode() > 32)
            return false;
    }
    return true;
}

// The first check a batch fails, as the text the user is shown; nothing when it may start.
std::optional<QString> refusalOf(const TForm_DoreRod& window)
{
    if (window.cbx_Square->isChecked() && !window.cbx_Fixed->isChecked() && !window.cbx_Ratio->isChecked())
        return QStringLiteral("請選擇一種縮圖方式");
    if (window.simg_Jpg->selectedCount() == 0)
        return QStringLiteral("沒有任何圖檔被選擇");
    if (isBlankFolderText(window.lbl_NewPath->text()))
        return QStringLiteral("請選擇存圖路徑");
    return std::nullopt;
}

// The busy indicator runs for as long as this lives, so it also stops when a conversion fails.
class BusyIndicatorRun {
public:
    explicit BusyIndicatorRun(TForm_DoreRod& window)
        : window_(window)
    {
        window_.pBar_Tran->show();
        window_.pBar_Tran->setEnabled(true);
        // The first image may take a while without letting messages run; show the indicator now.
        window_.Panel3->repaint();
    }
    ~BusyIndicatorRun()
    {
        window_.pBar_Tran->setEnabled(false);
        window_.pBar_Tran->hide();
    }
    BusyIndicatorRun(const BusyIndicatorRun&) = delete;
    BusyIndicatorRun& operator=(const BusyIndicatorRun&) = delete;

private:
    TForm_DoreRod& window_;
};

// Where an entry's output goes: the path outputPathFor makes of the shown paths, with the
// source's own name bytes in place of its shown name, which differ when the name is not UTF-8.
std::filesystem::path destinationFor(const QString& outputFolder, const ThumbnailList& list, int index)
{
    const QString shownSource = list.path(index);
    const QString shownDestination = velmora::outputPathFor(outputFolder, shownSource);
    const QString folderAndPrefix = shownDestination.chopped(fileNameOf(shownSource).size());
    return toNativePath(folderAndPrefix).native() + list.nativePath(index).filename().native();
}

velmora::Rgb toRgb(const QColor& colour)
{
    return {std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())};
}

// The options ConvertImage reads from the controls itself, beside the four it is handed.
velmora::ConversionOptions conversionOptionsOf(const TForm_DoreRod& window, int width, int height, int quality,
                                               bool centre)
{
    velmora::ConversionOptions options;
    options.mode = velmora::sizingModeOf(window.cbx_Fixed->isChecked(), window.cbx_OrgW->isChecked(),
                                         window.cbx_OrgH->isChecked());
    options.width = width;
    options.height = height;
    options.percent = window.sed_Ratio->value();
    options.quality = quality;
    options.square = window.cbx_Square->isChecked();
    options.centre = centre;
    options.rotation = velmora::parseRotation(window.cbx_Rotate->currentText().toStdString());
    options.background = toRgb(window.pal_BGcolor->color());
    return options;
}

} // namespace

void TForm_DoreRod::bindConversionHandlers()
{
    connect(btn_Start, &QPushButton::clicked, this, guardedHandler([this] { btn_StartClick(btn_Start); }));
    connect(btn_NewPath, &QPushButton::clicked, this, guardedHandler([this] { btn_NewPathClick(btn_NewPath); }));
}

void TForm_DoreRod::btn_StartClick(QObject*)
{
    // Messages run while an image is rotated, so the button can be pressed again mid-batch.
    if (batchRunning_)
        return;
    if (const std::optional<QString> refusal = refusalOf(*this)) {
        dialogs().message(this, *refusal, QStringLiteral("錯誤"), Dialogs::Icon::Error);
        return;
    }
    {
        const QScopedValueRollback running(batchRunning_, true);
        const BusyIndicatorRun indicator(*this);
        // Messages run during a conversion, and the list may be refilled or shortened meanwhile:
        // each entry is looked up when its turn comes, and one past the end is skipped.
        for (const int index : simg_Jpg->selection().filesToActOn()) {
            if (index < simg_Jpg->count())
                ConvertImage(simg_Jpg->nativePath(index), destinationFor(lbl_NewPath->text(), *simg_Jpg, index),
                             sed_W->value(), sed_H->value(), sed_Q->value(), cbx_Center->isChecked());
        }
    }
    dialogs().message(this, QStringLiteral("轉換結束"), QStringLiteral("系統訊息"), Dialogs::Icon::Information);
}

void TForm_DoreRod::ConvertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                                 int width, int height, int quality, bool centre)
{
    velmora::convertImage(source, destination, conversionOptionsOf(*this, width, height, quality, centre),
                          processPendingMessages);
}

void TForm_DoreRod::btn_NewPathClick(QObject*)
{
    if (!QDir(FolderDialog1.folder).exists())
        FolderDialog1.folder = QDir::toNativeSeparators(QDir::currentPath());
    const std::optional<QString> picked = dialogs().pickFolder(this, FolderDialog1.caption, FolderDialog1.folder);
    if (!picked || picked->isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(*picked));
    lbl_NewPath->setText(folder);
    FolderDialog1.folder = folder;
}
