/*
 * Shows the size, file size and quality the selected image would have after conversion. The source
 * given to describe is remembered in previewSource_, and refreshPreview sends it with the current
 * options to preview_. The answer returns through `ready` to showPreview, which fills the label
 * and its tooltip. Between request and answer shownPreview_ is empty and the label is dim.
 */
#include "convert/batch_controller.h"
#include "convert/failure_reason.h"
#include "convert/options_controller.h"
#include "system/application.h"

#include <QLabel>
#include <QLocale>
#include <cmath>

namespace {

// Rounded up to a tenth, so that an output over the limit never reads as the limit itself.
QString kilobytes(std::uint64_t bytes)
{
    // For example, 102400 bytes read 100.0 KB, while 102401 give 1000.01 tenths, rounded up to
    // 1001, and read 100.1 KB.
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
    // Being over the limit takes precedence; a quality below the chosen one is mentioned only for
    // an output that is not over it.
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

void BatchController::describe(const std::filesystem::path& source)
{
    // The same source keeps its old figures, dimmed, until the new ones arrive.
    if (source != previewSource_) {
        // Another image's figures never stand under this one's name.
        previewSource_ = source;
        shownPreview_.reset();
        lbl_Preview->clear();
        lbl_Preview->setToolTip({});
    }
    refreshPreview();
}

void BatchController::clearPreview()
{
    lbl_Preview->clear();
    lbl_Preview->setToolTip({});
    // With no source, refreshPreview returns early, so option changes ask for nothing until
    // describe names an image again.
    previewSource_.clear();
    shownPreview_.reset();
    preview_.cancel();
}

// The options ask again themselves on every change (OptionsController::optionsChanged).
void BatchController::bindPreview()
{
    connect(&preview_, &ConversionPreview::ready, this,
            guardedHandler([this](const ConversionPreviewResult& result) { showPreview(result); }));
}

void BatchController::refreshPreview()
{
    // No preview is requested while a batch exists.
    if (previewSource_.empty() || batch_)
        return;
    shownPreview_.reset();
    setPreviewCurrent(lbl_Preview, false);
    preview_.request(previewSource_, options_.conversionOptions());
}

void BatchController::showPreview(const ConversionPreviewResult& result)
{
    shownPreview_ = result;
    lbl_Preview->setText(previewText(result));
    lbl_Preview->setToolTip(previewToolTip(result));
    setPreviewCurrent(lbl_Preview, true);
}
