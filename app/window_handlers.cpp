/*
 * Makes the window's controllers, joins them by signals, and passes the window's own handlers on
 * to them. The forwarding functions go through the controller pointers without testing them, so
 * makeControllers has to run before the first handler, query or settings call. Afterwards control
 * takes two paths: a handler calls straight into one controller, and that controller's signals
 * carry the effect to the others. Changed options and a newly shown entry both end in the batch
 * controller, which keeps the preview, while written outputs are reported back to the browser. The
 * controllers share widgets such as lbl_NewPath and simg_Jpg, so a change made by one is seen by
 * the others.
 */
#include "app/main_window.h"

#include "system/application.h"

// The window's handlers keep their names; the controllers own the state and do the work.

void TForm_DoreRod::makeControllers()
{
    // Made first, because the batch controller below is given *options_. The widgets are matched
    // by position alone: exchanging two of the same type would still compile and would tie the
    // wrong control to an option. dialogs_ is dereferenced here, so it has to be set before this
    // function is called.
    options_ = std::make_unique<OptionsController>(
        OptionsWidgets{this,       ColorDialog1, cbx_Center,    cbx_Square, pal_BGcolor,    cbx_Fixed,
                       cbx_Ratio,  lbl_sed_W,    sed_W,         lbl_sed_H,  sed_H,          cbx_OrgW,
                       cbx_OrgH,   sed_Ratio,    cbx_Rotate,    sed_Q,      cbx_AutoOrient, cbx_Smooth,
                       sed_MaxKb,  lbl_NewPath,  btn_Naming,    dlg_Naming, edt_Name,       sed_NameStart,
                       cbx_Existing, cbx_Outline, cbx_Preset,   btn_PresetSave, btn_PresetDelete},
        *dialogs_);
    // Takes the same lbl_NewPath as the options and the batch, so the three work on one output
    // folder label rather than on copies of its text.
    browser_ = std::make_unique<BrowserController>(
        BrowserWidgets{this,           designTitle(), folderIn, idx,          dir_Source, cbx_Jpg,
                       bar_Row,        bar_Col,       cbx_Background, simg_Jpg, lbl_Filename, lbl_Pixel,
                       lbl_Date,       lbl_Size,      lbl_NewPath,    PopupMenu1, nDelete,  N2},
        *dialogs_);
    // Dereferences options_, so this line cannot move above the one that makes the options
    // controller.
    batch_ = std::make_unique<BatchController>(
        BatchWidgets{this, FolderDialog1, simg_Jpg, pBar_Tran, lbl_Progress, lbl_Preview, lbl_NewPath, edt_Name,
                     cbx_Square, cbx_Fixed, cbx_Ratio, cbx_SkipErrors, btn_Start, btn_NewPath},
        *options_, *dialogs_);
    // Gets the whole window instead of a list of widgets, since it stores and restores the state
    // of every control.
    settings_ = std::make_unique<SettingsController>(*this);
    // In the order the handlers were always connected: the batch's buttons, the options, the
    // browser, then the preview.
    batch_->bind();
    options_->bind();
    browser_->bind();

    // Direct, so that each runs inside the call that set it off, as one handler calling the next.
    BatchController* batch = batch_.get();
    // Plain pointers serve for connecting only; the unique_ptr members keep the ownership. Qt
    // drops a connection by itself when either end is destroyed.
    BrowserController* browser = browser_.get();
    // A direct slot runs in the thread that emits, so these signals belong in the window's thread:
    // the receivers work on its widgets.
    connect(options_.get(), &OptionsController::optionsChanged, batch, &BatchController::refreshPreview,
            Qt::DirectConnection);
    connect(options_.get(), &OptionsController::autoOrientChanged, browser, &BrowserController::followAutoOrient,
            Qt::DirectConnection);
    // This and the next connection are a pair: the browser reports either an entry to describe or
    // that there is none, and the preview follows.
    connect(browser, &BrowserController::entryShown, batch, &BatchController::describe, Qt::DirectConnection);
    connect(browser, &BrowserController::entryCleared, batch, &BatchController::clearPreview, Qt::DirectConnection);
    // The one connection that leads from the batch back to the browser. If the browser shows an
    // entry while handling it, entryShown calls describe before this emission has returned, so the
    // batch must be in a consistent state when it emits.
    connect(batch, &BatchController::outputsWritten, browser, &BrowserController::outputsWritten,
            Qt::DirectConnection);
}

velmora::ConversionOptions TForm_DoreRod::conversionOptions() const { return options_->conversionOptions(); }

// Calling this has the same effect as a click that reaches the handler, so a program can start a
// batch without the button; the batch benchmark does so.
void TForm_DoreRod::btn_StartClick(QObject* sender) { batch_->btn_StartClick(sender); }
void TForm_DoreRod::btn_NewPathClick(QObject* sender) { batch_->btn_NewPathClick(sender); }
void TForm_DoreRod::abandonBatch() { batch_->abandonBatch(); }
void TForm_DoreRod::refreshPreview() { batch_->refreshPreview(); }

void TForm_DoreRod::cbx_FixedClick(QObject* sender) { options_->cbx_FixedClick(sender); }
void TForm_DoreRod::cbx_OrgWClick(QObject* sender) { options_->cbx_OrgWClick(sender); }
void TForm_DoreRod::cbx_OrgHClick(QObject* sender) { options_->cbx_OrgHClick(sender); }
void TForm_DoreRod::cbx_RatioClick(QObject* sender) { options_->cbx_RatioClick(sender); }
void TForm_DoreRod::cbx_SquareClick(QObject* sender) { options_->cbx_SquareClick(sender); }
void TForm_DoreRod::sed_WChange(QObject* sender) { options_->sed_WChange(sender); }
void TForm_DoreRod::sed_HChange(QObject* sender) { options_->sed_HChange(sender); }
void TForm_DoreRod::sed_RatioChange(QObject* sender) { options_->sed_RatioChange(sender); }
void TForm_DoreRod::pal_BGcolorClick(QObject* sender) { options_->pal_BGcolorClick(sender); }
void TForm_DoreRod::cbx_AutoOrientClick(QObject* sender) { options_->cbx_AutoOrientClick(sender); }
void TForm_DoreRod::applySizingMode(velmora::SizingMode mode) { options_->applySizingMode(mode); }

void TForm_DoreRod::btn_NamingClick(QObject* sender) { options_->btn_NamingClick(sender); }
void TForm_DoreRod::cbx_PresetChange(QObject* sender) { options_->cbx_PresetChange(sender); }
void TForm_DoreRod::btn_PresetSaveClick(QObject* sender) { options_->btn_PresetSaveClick(sender); }
void TForm_DoreRod::btn_PresetDeleteClick(QObject* sender) { options_->btn_PresetDeleteClick(sender); }
velmora::OutputNaming TForm_DoreRod::outputNaming() const { return options_->outputNaming(); }
velmora::OptionSet TForm_DoreRod::currentOptionSet(const QString& name) const { return options_->currentOptionSet(name); }
void TForm_DoreRod::applyOptionSet(const velmora::OptionSet& set) { options_->applyOptionSet(set); }
// The sets are taken by value and moved on, so a caller that hands over a temporary or moves its
// vector pays for no copy of the elements.
void TForm_DoreRod::setOptionSets(std::vector<velmora::OptionSet> sets) { options_->setOptionSets(std::move(sets)); }

void TForm_DoreRod::dir_SourceChange(QObject* sender) { browser_->dir_SourceChange(sender); }
void TForm_DoreRod::cbx_JpgChange(QObject* sender) { browser_->cbx_JpgChange(sender); }
void TForm_DoreRod::LoadImages() { browser_->LoadImages(); }
void TForm_DoreRod::LoadTextFromImages() { browser_->LoadTextFromImages(); }
void TForm_DoreRod::bar_RowChange(QObject* sender) { browser_->bar_RowChange(sender); }
void TForm_DoreRod::bar_ColChange(QObject* sender) { browser_->bar_ColChange(sender); }
void TForm_DoreRod::cbx_BackgroundChange(QObject* sender) { browser_->cbx_BackgroundChange(sender); }
void TForm_DoreRod::dropPaths(const QStringList& paths, bool onOutputFolder) { browser_->dropPaths(paths, onOutputFolder); }
void TForm_DoreRod::ShowSelectedInTopLayer(qint32 itemindex) { browser_->ShowSelectedInTopLayer(itemindex); }
void TForm_DoreRod::simg_JpgItemSelect(QObject* sender, qint32 itemindex) { browser_->simg_JpgItemSelect(sender, itemindex); }
// hint is passed on by reference, so whatever text the controller puts there reaches the caller.
// The key of simg_JpgKeyUp travels in the same way.
void TForm_DoreRod::simg_JpgItemHint(QObject* sender, qint32 itemindex, QString& hint) { browser_->simg_JpgItemHint(sender, itemindex, hint); }
void TForm_DoreRod::simg_JpgKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift) { browser_->simg_JpgKeyUp(sender, key, shift); }
void TForm_DoreRod::N2Click(QObject* sender) { browser_->N2Click(sender); }
void TForm_DoreRod::nDeleteClick(QObject* sender) { browser_->nDeleteClick(sender); }
void TForm_DoreRod::showCurrentEntry() { browser_->showCurrentEntry(); }

// Restores at once when called directly; waiting for the idle moment is the business of
// installRestoreSettings.
void TForm_DoreRod::RestoreSettings() { settings_->RestoreSettings(); }
void TForm_DoreRod::SaveSettings() { settings_->SaveSettings(); }
