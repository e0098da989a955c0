#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "convert/conversion_preview.h"
#include "convert/window_batch.h"
#include "widgets/dialogs.h"

class BusyIndicator;
class OptionsController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QWidget;
class ThumbnailList;

// The window's controls and fields the batch and the preview work on. They stay the window's;
// the window fills this in once its controls are made.
struct BatchWidgets {
    QWidget* window;            // locked during a batch; the owner of the batch's dialogs
    FolderDialogState& FolderDialog1;
    ThumbnailList* simg_Jpg;
    BusyIndicator* pBar_Tran;
    QLabel* lbl_Progress;
    QLabel* lbl_Preview;
    QLabel* lbl_NewPath;
    QLineEdit* edt_Name;
    QCheckBox* cbx_Square;
    QCheckBox* cbx_Fixed;
    QCheckBox* cbx_Ratio;
    QCheckBox* cbx_SkipErrors;
    QPushButton* btn_Start;
    QPushButton* btn_NewPath;
};

// The batch running in the background and what the window does about it, and the preview of
// what the shown image becomes, which runs the batch's very conversion and pauses for a batch.
// The options are read from `options` as they are when a batch starts or the preview is asked.
class BatchController : public QObject, private BatchWidgets {
    Q_OBJECT
public:
    BatchController(const BatchWidgets& widgets, const OptionsController& options, Dialogs& dialogs);
    ~BatchController() override;

    // Connects the controls' events to the handlers below (convert/form_batch.cpp).
    void bind();

    void btn_StartClick(QObject* sender);
    void btn_NewPathClick(QObject* sender);
    bool isBatchRunning() const { return batch_ != nullptr; }
    // A batch still running ends first at closing: cancelled, waited for, no message.
    void abandonBatch();

    // The details panel describes `source` now, or nothing (convert/form_preview.cpp).
    void describe(const std::filesystem::path& source);
    void clearPreview();
    // Works out again what the shown image becomes, a moment after the last change.
    void refreshPreview();
    // The preview the details panel shows now; nothing while it is being worked out.
    const std::optional<ConversionPreviewResult>& shownPreview() const { return shownPreview_; }

signals:
    // A batch wrote outputs into `outputFolder`; emitted before its closing message.
    void outputsWritten(const QString& outputFolder);

private:
    Dialogs& dialogs() { return dialogs_; }
    void bindPreview();
    void startBatch(std::unique_ptr<WindowBatch> batch);
    void lockForBatch(std::size_t total);
    void unlockAfterBatch();
    void showBatchProgress(std::size_t written, std::size_t total);
    void batchFinished(const WindowBatchOutcome& outcome);
    void reportBatchOutcome(const WindowBatchOutcome& outcome);
    void showPreview(const ConversionPreviewResult& result);

    const OptionsController& options_;
    Dialogs& dialogs_;
    std::unique_ptr<WindowBatch> batch_;       // the batch running in the background
    std::unique_ptr<QShortcut> batchEscape_;   // Esc cancels it
    QPointer<QWidget> focusBeforeBatch_;
    ConversionPreview preview_;
    std::filesystem::path previewSource_;    // the image the details panel describes
    std::optional<ConversionPreviewResult> shownPreview_;
};
