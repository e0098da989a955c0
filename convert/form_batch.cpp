#include "convert/batch_controller.h"
#include "convert/options_controller.h"
#include "system/application.h"

#include "convert/core/output_path.h"
#include "convert/failure_reason.h"
#include "widgets/busy_indicator.h"
#include "system/native_path.h"
#include "system/path_names.h"
#include "thumbnails/thumbnail_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <filesystem>
#include <optional>
#include <vector>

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
std::optional<QString> refusalOf(const BatchWidgets& window)
{
    if (window.cbx_Square->isChecked() && !window.cbx_Fixed->isChecked() && !window.cbx_Ratio->isChecked())
        return QStringLiteral("請選擇一種縮圖方式");
    if (window.simg_Jpg->selectedCount() == 0)
        return QStringLiteral("沒有任何圖檔被選擇");
    if (isBlankFolderText(window.lbl_NewPath->text()))
        return QStringLiteral("請選擇存圖路徑");
    return std::nullopt;
}

QString nameOf(const ThumbnailList& list, int index)
{
    return toDisplayPath(list.nativePath(index).filename());
}

// Why the outputs cannot be named as the pattern says, naming the first file at fault: an
// unknown field, an empty name, a character the file system refuses, two files given one name
// ("a.png" and "a.jpg" both become "NEW_a.jpg").
QString namingRefusal(const velmora::NamingProblem& problem, const ThumbnailList& list, const std::vector<int>& files,
                      const QString& pattern)
{
    using Kind = velmora::NamingProblem::Kind;
    switch (problem.kind) {
    case Kind::BadPattern:
        return QStringLiteral("檔名樣式「%1」中的「%2」無法辨識")
            .arg(pattern, QString::fromUtf8(problem.patternFault.data(), qsizetype(problem.patternFault.size())));
    case Kind::EmptyName:
        return QStringLiteral("「%1」依檔名樣式「%2」得到的檔名是空的").arg(nameOf(list, files[problem.first]), pattern);
    case Kind::RefusedName:
        return QStringLiteral("「%1」的新檔名「%2」含有檔案系統不接受的字元")
            .arg(nameOf(list, files[problem.first]), toDisplayPath(problem.name));
    case Kind::Clash:
        break;
    }
    return QStringLiteral("「%1」與「%2」會寫入同一個檔案「%3」")
        .arg(nameOf(list, files[problem.first]), nameOf(list, files[problem.second]), toDisplayPath(problem.name));
}

QString progressText(std::size_t written, std::size_t total)
{
    return QStringLiteral("%1 / %2").arg(written).arg(total);
}

// The files listed under a line of the closing message, one name a line: they all stand in the
// folder the list shows.
QString fileLines(const QStringList& sources)
{
    QString lines;
    for (const QString& source : sources)
        lines += u'\n' + fileNameOf(source);
    return lines;
}

// Under the closing message when some outputs are larger than the limit: each is written at the
// lowest quality all the same, and the user should know which ones to look at.
QString overLimitLines(const WindowBatchOutcome& outcome)
{
    if (outcome.overLimit == 0)
        return {};
    return QStringLiteral("\n%1 個檔案超過上限 %2 KB").arg(outcome.overLimit).arg(outcome.maxKb)
         + fileLines(outcome.overLimitSources);
}

// Under the closing message of a batch that passed over what it could not convert: how many,
// and each with its reason.
QString skippedLines(const WindowBatchOutcome& outcome)
{
    if (outcome.skipped.empty())
        return {};
    QString lines = QStringLiteral("\n%1 個檔案無法轉換：").arg(outcome.skipped.size());
    for (const WindowBatchFailure& failure : outcome.skipped)
        lines += u'\n' + sellerFailureLine(fileNameOf(failure.source), failure.message);
    return lines;
}

// Under the closing message when outputs already there were kept and their sources left alone.
QString keptExistingLine(const WindowBatchOutcome& outcome)
{
    if (outcome.keptExisting == 0)
        return {};
    return QStringLiteral("\n%1 個檔案的新圖已存在，略過未轉").arg(outcome.keptExisting);
}

} // namespace

BatchController::BatchController(const BatchWidgets& widgets, const OptionsController& options, Dialogs& dialogs)
    : BatchWidgets(widgets)
    , options_(options)
    , dialogs_(dialogs)
{
}

BatchController::~BatchController() = default;

void BatchController::bind()
{
    connect(btn_Start, &QPushButton::clicked, this, guardedHandler([this] { btn_StartClick(btn_Start); }));
    connect(btn_NewPath, &QPushButton::clicked, this, guardedHandler([this] { btn_NewPathClick(btn_NewPath); }));
    bindPreview();
}

void BatchController::btn_StartClick(QObject*)
{
    // Start takes no input during a batch; a press that still arrives starts nothing.
    if (batch_)
        return;
    if (const std::optional<QString> refusal = refusalOf(*this)) {
        dialogs().message(window, *refusal, QStringLiteral("錯誤"), Dialogs::Icon::Error);
        return;
    }
    const ThumbnailList& list = *simg_Jpg;
    const velmora::ConversionOptions options = options_.conversionOptions();
    const velmora::OutputNaming naming = options_.outputNaming();
    std::vector<int> files;
    std::vector<std::filesystem::path> sources;
    for (const int index : list.selection().filesToActOn()) {
        files.push_back(index);
        sources.push_back(list.nativePath(index));
    }
    // The names are worked out, and refused, before anything is written; each output goes under
    // the source's own name bytes, which differ from its shown name when the name is not UTF-8.
    const velmora::OutputPlan plan = velmora::planOutputs(toNativePath(lbl_NewPath->text()), sources, naming, options);
    if (plan.problem) {
        dialogs().message(window, namingRefusal(*plan.problem, list, files, edt_Name->text()), QStringLiteral("錯誤"),
                          Dialogs::Icon::Error);
        return;
    }
    QStringList shownSources;
    std::vector<velmora::BatchItem> items;
    for (std::size_t i = 0; i < files.size(); ++i) {
        shownSources << list.path(files[i]);
        items.push_back({sources[i], plan.destinations[i]});
    }
    startBatch(std::make_unique<WindowBatch>(shownSources, std::move(items), options, cbx_SkipErrors->isChecked()));
}

void BatchController::btn_NewPathClick(QObject*)
{
    if (!QDir(FolderDialog1.folder).exists())
        FolderDialog1.folder = QDir::toNativeSeparators(QDir::currentPath());
    const std::optional<QString> picked = dialogs().pickFolder(window, FolderDialog1.caption, FolderDialog1.folder);
    if (!picked || picked->isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(*picked));
    lbl_NewPath->setText(folder);
    FolderDialog1.folder = folder;
}

void BatchController::startBatch(std::unique_ptr<WindowBatch> batch)
{
    batch_ = std::move(batch);
    connect(batch_.get(), &WindowBatch::progressed, this,
            guardedHandler([this](std::size_t written, std::size_t total) { showBatchProgress(written, total); }));
    connect(batch_.get(), &WindowBatch::finished, this,
            guardedHandler([this](const WindowBatchOutcome& outcome) { batchFinished(outcome); }));
    lockForBatch(batch_->total());
    batch_->start();
}

void BatchController::lockForBatch(std::size_t total)
{
    focusBeforeBatch_ = QApplication::focusWidget();
    // The batch has the memory to itself; the preview is worked out again when it is over.
    preview_.cancel();
    simg_Jpg->setEnabled(false);
    pBar_Tran->show();
    pBar_Tran->setEnabled(true);
    showBatchProgress(0, total);
    lbl_Progress->show();
    // Esc: no further image starts; the batch then ends as usual and says how far it came.
    batchEscape_ = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Escape), window);
    batchEscape_->setContext(Qt::WindowShortcut);
    connect(batchEscape_.get(), &QShortcut::activated, this, guardedHandler([this] {
                if (batch_)
                    batch_->cancel();
            }));
}

void BatchController::unlockAfterBatch()
{
    batchEscape_.reset();
    pBar_Tran->setEnabled(false);
    pBar_Tran->hide();
    lbl_Progress->hide();
    simg_Jpg->setEnabled(true);
    if (focusBeforeBatch_ && focusBeforeBatch_->isEnabled())
        focusBeforeBatch_->setFocus();
    refreshPreview();
}

void BatchController::showBatchProgress(std::size_t written, std::size_t total)
{
    lbl_Progress->setText(progressText(written, total));
}

// The indicator stops before the closing message; the window may start the next batch from then on.
void BatchController::batchFinished(const WindowBatchOutcome& outcome)
{
    unlockAfterBatch();
    // Deleted once the signal that brought the outcome has returned, and with the window at the latest.
    WindowBatch* over = batch_.release();
    over->setParent(this);
    over->deleteLater();
    if (outcome.written > 0)
        emit outputsWritten(lbl_NewPath->text());
    reportBatchOutcome(outcome);
}

// The conversion's own text stays the first line; the line under it says in words which file
// it was and what is wrong with it, the full path follows.
void BatchController::reportBatchOutcome(const WindowBatchOutcome& outcome)
{
    if (outcome.failed) {
        const QString explained = QStringLiteral("無法轉換 ")
                                + sellerFailureLine(fileNameOf(outcome.failedSource), outcome.failureMessage.toStdString());
        dialogs().message(window, outcome.failureMessage + u'\n' + explained + u'\n' + outcome.failedSource,
                          QStringLiteral("錯誤"), Dialogs::Icon::Error);
    } else if (outcome.cancelled) {
        const QString text = QStringLiteral("轉換已取消\n已完成 ") + progressText(outcome.written, outcome.total)
                           + keptExistingLine(outcome) + skippedLines(outcome) + overLimitLines(outcome);
        dialogs().message(window, text, QStringLiteral("系統訊息"), Dialogs::Icon::Information);
    } else {
        dialogs().message(window,
                          QStringLiteral("轉換結束") + keptExistingLine(outcome) + skippedLines(outcome)
                              + overLimitLines(outcome),
                          QStringLiteral("系統訊息"), outcome.skipped.empty() ? Dialogs::Icon::Information
                                                                             : Dialogs::Icon::Warning);
    }
}

void BatchController::abandonBatch()
{
    if (!batch_)
        return;
    // Deleting the batch cancels it and waits for its workers; what they had posted is dropped with it.
    batch_.reset();
    unlockAfterBatch();
}
