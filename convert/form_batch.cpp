#include "app/main_window.h"
#include "platform/application.h"

#include "convert/core/batch_memory.h"
#include "jpeg/memory_bound.h"
#include "convert/core/rotation.h"
#include "convert/output_path.h"
#include "convert/window_batch.h"
#include "platform/busy_indicator.h"
#include "platform/native_path.h"
#include "platform/panel.h"
#include "platform/spin_edit.h"
#include "platform/thumbnail_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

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

// Every option a conversion reads, as the controls hold them at this moment.
velmora::ConversionOptions conversionOptionsOf(const TForm_DoreRod& window)
{
    velmora::ConversionOptions options;
    options.mode = velmora::sizingModeOf(window.cbx_Fixed->isChecked(), window.cbx_OrgW->isChecked(),
                                         window.cbx_OrgH->isChecked());
    options.width = window.sed_W->value();
    options.height = window.sed_H->value();
    options.percent = window.sed_Ratio->value();
    options.quality = window.sed_Q->value();
    options.square = window.cbx_Square->isChecked();
    options.centre = window.cbx_Center->isChecked();
    options.rotation = velmora::parseRotation(window.cbx_Rotate->currentText().toStdString());
    options.background = toRgb(window.pal_BGcolor->color());
    return options;
}

// As many conversions at once as the machine has cores, within a quarter of its memory.
velmora::BatchLimits windowBatchLimits()
{
    return {std::max(1u, std::thread::hardware_concurrency()), velmora::conversionMemoryBound(),
            velmora::conversionMemoryOfFile};
}

QString progressText(std::size_t written, std::size_t total)
{
    return QStringLiteral("%1 / %2").arg(written).arg(total);
}

} // namespace

void TForm_DoreRod::bindConversionHandlers()
{
    connect(btn_Start, &QPushButton::clicked, this, guardedHandler([this] { btn_StartClick(btn_Start); }));
    connect(btn_NewPath, &QPushButton::clicked, this, guardedHandler([this] { btn_NewPathClick(btn_NewPath); }));
}

void TForm_DoreRod::btn_StartClick(QObject*)
{
    // Start takes no input during a batch; a press that still arrives starts nothing.
    if (batch_)
        return;
    if (const std::optional<QString> refusal = refusalOf(*this)) {
        dialogs().message(this, *refusal, QStringLiteral("錯誤"), Dialogs::Icon::Error);
        return;
    }
    const ThumbnailList& list = *simg_Jpg;
    const QString outputFolder = lbl_NewPath->text();
    QStringList shownSources;
    std::vector<velmora::BatchItem> items;
    for (const int index : list.selection().filesToActOn()) {
        shownSources << list.path(index);
        items.push_back({list.nativePath(index), destinationFor(outputFolder, list, index)});
    }
    batch_.reset(new WindowBatch(*this, shownSources, std::move(items), conversionOptionsOf(*this)));
    batch_->start();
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

WindowBatch::WindowBatch(TForm_DoreRod& window, QStringList sources, std::vector<velmora::BatchItem> items,
                         const velmora::ConversionOptions& options)
    : window_(window)
    , sources_(std::move(sources))
    , engine_(std::move(items), options, windowBatchLimits(), true, eventsForTheWindow())
{
}

// The engine reports on its worker threads; the window hears of it on its own thread.
velmora::BatchEvents WindowBatch::eventsForTheWindow()
{
    velmora::BatchEvents events;
    events.written = [this](std::size_t written, std::size_t) {
        QMetaObject::invokeMethod(this, [this, written] { showProgress(written); }, Qt::QueuedConnection);
    };
    events.finished = [this] {
        QMetaObject::invokeMethod(this, guardedHandler([this] { finish(); }), Qt::QueuedConnection);
    };
    return events;
}

// The workers are done before the queued calls they posted are dropped with this object.
WindowBatch::~WindowBatch()
{
    engine_.cancel();
    engine_.wait();
}

void WindowBatch::start()
{
    lockWindow();
    escape_ = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Escape), &window_);
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_.get(), &QShortcut::activated, this, guardedHandler([this] { cancel(); }));
    engine_.start();
}

void WindowBatch::cancel()
{
    engine_.cancel();
}

void WindowBatch::abandon()
{
    engine_.cancel();
    engine_.wait();
    unlockWindow();
}

void WindowBatch::lockWindow()
{
    focusBefore_ = QApplication::focusWidget();
    window_.simg_Jpg->setEnabled(false);
    window_.pBar_Tran->show();
    window_.pBar_Tran->setEnabled(true);
    showProgress(0);
    window_.lbl_Progress->show();
    windowLocked_ = true;
}

void WindowBatch::unlockWindow()
{
    if (!windowLocked_)
        return;
    windowLocked_ = false;
    escape_.reset();
    window_.pBar_Tran->setEnabled(false);
    window_.pBar_Tran->hide();
    window_.lbl_Progress->hide();
    window_.simg_Jpg->setEnabled(true);
    if (focusBefore_ && focusBefore_->isEnabled())
        focusBefore_->setFocus();
}

void WindowBatch::showProgress(std::size_t written)
{
    window_.lbl_Progress->setText(progressText(written, std::size_t(sources_.size())));
}

// The indicator stops before the closing message; the window may start the next batch from then on.
void WindowBatch::finish()
{
    const velmora::BatchOutcome outcome = engine_.wait();
    unlockWindow();
    window_.batch_.release()->deleteLater();
    report(outcome);
}

void WindowBatch::report(const velmora::BatchOutcome& outcome)
{
    if (!outcome.failures.empty()) {
        const velmora::BatchFailure& failure = outcome.failures.front();
        const QString text = QString::fromUtf8(failure.message) + u'\n'
                             + QDir::toNativeSeparators(sources_.at(qsizetype(failure.index)));
        window_.dialogs().message(&window_, text, QStringLiteral("錯誤"), Dialogs::Icon::Error);
    } else if (outcome.cancelled) {
        const QString text = QStringLiteral("轉換已取消\n已完成 ") + progressText(outcome.written, outcome.total);
        window_.dialogs().message(&window_, text, QStringLiteral("系統訊息"), Dialogs::Icon::Information);
    } else {
        window_.dialogs().message(&window_, QStringLiteral("轉換結束"), QStringLiteral("系統訊息"),
                                  Dialogs::Icon::Information);
    }
}

void TForm_DoreRod::WindowBatchDeleter::operator()(WindowBatch* batch) const
{
    delete batch;
}

void TForm_DoreRod::abandonBatch()
{
    if (!batch_)
        return;
    batch_->abandon();
    batch_.reset();
}
