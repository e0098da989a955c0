#include "app/main_window.h"
#include "browser/file_info.h"
#include "convert/failure_reason.h"
#include "system/application.h"
#include "system/path_names.h"
#include "widgets/spin_edit.h"

#include "thumbnails/thumbnail_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <cmath>

namespace {

// Rounded up to a tenth, so that an output over the limit never reads as the limit itself.
QString kilobytes(std::uint64_t bytes)
{
    const double tenths = std::ceil(double(bytes) * 10.0 / 1024.0);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(tenths / 10.0, 'f', 1) + QStringLiteral(" KB");
}

QString previewText(const ConversionPreviewResult& result)
{
    if (!result.converted)
        return QStringLiteral("無法轉換");
    QString sizeLine = kilobytes(result.bytes);
    if (result.overLimit)
        sizeLine += QStringLiteral(" 超過上限");
    else if (result.quality < result.chosenQuality)
        sizeLine += QStringLiteral(" 畫質 %1").arg(result.quality);
    return QStringLiteral("→ %1 x %2\n").arg(result.width).arg(result.height) + sizeLine;
}

QString previewToolTip(const ConversionPreviewResult& result)
{
    if (!result.converted)
        return result.failure + u'\n' + sellerReason(result.failure.toStdString());
    return QStringLiteral("轉出 %1 x %2，%3 bytes，畫質 %4")
        .arg(result.width)
        .arg(result.height)
        .arg(result.bytes)
        .arg(result.quality);
}

// Dim while the figures shown are being worked out again.
void setPreviewCurrent(QLabel* label, bool current)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, current ? QColor(Qt::yellow) : QColor(Qt::darkGray));
    label->setPalette(palette);
}

} // namespace

void TForm_DoreRod::ShowSelectedInTopLayer(qint32 itemindex)
{
    TFileInfo info;
    const QString path = simg_Jpg->path(itemindex);
    ReadFileInfo(simg_Jpg->nativePath(itemindex), info);
    lbl_Filename->setText(fileNameOf(path));
    detailsIndex_ = itemindex;
    showPixelSize(itemindex);
    lbl_Date->setText(formatDetailsDate(info.DateTime));
    lbl_Size->setText(FormatFileSize(info.Size));

    const std::filesystem::path source = simg_Jpg->nativePath(itemindex);
    if (source != previewSource_) {
        // Another image's figures never stand under this one's name.
        previewSource_ = source;
        shownPreview_.reset();
        lbl_Preview->clear();
        lbl_Preview->setToolTip({});
    }
    refreshPreview();
}

// The size is known once the list has read the image's header, which it does when it decodes the
// thumbnail; until then it reads 0 x 0, and the panel follows as soon as it is known.
void TForm_DoreRod::showPixelSize(int itemindex)
{
    const QSize pixels = simg_Jpg->pixelSize(itemindex);
    lbl_Pixel->setText(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height()));
}

void TForm_DoreRod::showCurrentEntry()
{
    const int current = simg_Jpg->currentIndex();
    if (current >= 0 && current < simg_Jpg->count()) {
        ShowSelectedInTopLayer(current);
        return;
    }
    // Nothing is current: no other file's details or figures stay on screen.
    detailsIndex_ = -1;
    for (QLabel* label : {lbl_Filename, lbl_Pixel, lbl_Date, lbl_Size, lbl_Preview})
        label->clear();
    lbl_Preview->setToolTip({});
    previewSource_.clear();
    shownPreview_.reset();
    preview_.cancel();
}

void TForm_DoreRod::simg_JpgItemSelect(QObject*, qint32 itemindex)
{
    ShowSelectedInTopLayer(itemindex);
    idx = itemindex;
}

void TForm_DoreRod::simg_JpgItemHint(QObject*, qint32 itemindex, QString& hint)
{
    hint = simg_Jpg->caption(itemindex);
}

// Every change of an option control, by the user or from code, asks again; the preview itself
// waits for the changes to settle and converts nothing when the answer is already shown.
void TForm_DoreRod::bindPreview()
{
    connect(&preview_, &ConversionPreview::ready, this,
            guardedHandler([this](const ConversionPreviewResult& result) { showPreview(result); }));
    const auto refresh = guardedHandler([this] { refreshPreview(); });
    for (QCheckBox* box : {cbx_Center, cbx_Square, cbx_Fixed, cbx_OrgW, cbx_OrgH, cbx_AutoOrient, cbx_Smooth})
        connect(box, &QCheckBox::toggled, this, refresh);
    for (SpinEdit* edit : {sed_W, sed_H, sed_Ratio, sed_Q, sed_MaxKb})
        connect(edit, &SpinEdit::changed, this, refresh);
    connect(cbx_Rotate, &QComboBox::currentIndexChanged, this, refresh);
    connect(simg_Jpg, &ThumbnailList::entryDecoded, this, guardedHandler([this](int index) {
                if (index == detailsIndex_)
                    showPixelSize(index);
            }));
}

void TForm_DoreRod::refreshPreview()
{
    if (previewSource_.empty() || batch_)
        return;
    shownPreview_.reset();
    setPreviewCurrent(lbl_Preview, false);
    preview_.request(previewSource_, conversionOptions());
}

void TForm_DoreRod::showPreview(const ConversionPreviewResult& result)
{
    shownPreview_ = result;
    lbl_Preview->setText(previewText(result));
    lbl_Preview->setToolTip(previewToolTip(result));
    setPreviewCurrent(lbl_Preview, true);
}
