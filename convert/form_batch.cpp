#include "app/main_window.h"
#include "platform/application.h"

#include "convert/core/conversion.h"
#include "convert/core/rotation.h"
#include "convert/output_path.h"
#include "platform/busy_indicator.h"
#include "platform/message_pump.h"
#include "platform/panel.h"
#include "platform/spin_edit.h"
#include "platform/thumbnail_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

std::filesystem::path toFilesystemPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    // The inverse of how Qt decoded the name, so names that are not UTF-8 still open.
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), std::size_t(encoded.size())));
#endif
}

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

// The files to act on, as the batch meets them. With two or more flagged entries the count of
// entries is fixed first and each index is looked at only when its turn comes: messages run
// during a conversion, and the list may be refilled or shortened meanwhile.
void forEachFileToActOn(const TForm_DoreRod& window, const std::function<void(const QString& source)>& convert)
{
    const ThumbnailList& list = *window.simg_Jpg;
    if (list.selectedCount() < 2) {
        const int current = list.currentIndex();
        if (current >= 0 && current < list.count())
            convert(list.path(current));
        return;
    }
    const int entryCount = list.count();
    for (int index = 0; index < entryCount && index < list.count(); ++index) {
        if (list.isSelected(index))
            convert(list.path(index));
    }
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
        forEachFileToActOn(*this, [this](const QString& source) {
            ConvertImage(source, velmora::outputPathFor(lbl_NewPath->text(), source), sed_W->value(),
                         sed_H->value(), sed_Q->value(), cbx_Center->isChecked());
        });
    }
    dialogs().message(this, QStringLiteral("轉換結束"), QStringLiteral("系統訊息"), Dialogs::Icon::Information);
}

void TForm_DoreRod::ConvertImage(const QString& source, const QString& destination, int width, int height,
                                 int quality, bool centre)
{
    velmora::convertImage(toFilesystemPath(source), toFilesystemPath(destination),
                          conversionOptionsOf(*this, width, height, quality, centre), processPendingMessages);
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
