#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings_controller.h"
#include "browser/browser_controller.h"
#include "convert/batch_controller.h"
#include "convert/core/option_set.h"
#include "convert/core/options.h"
#include "convert/core/output_path.h"
#include "convert/options_controller.h"
#include "widgets/dialogs.h"
#include "system/settings_store.h"

class BusyIndicator;
class DirectoryTree;
class DriveList;
class Panel;
class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QSlider;
class SpinEdit;
class Splitter;
class ThumbnailList;
class WindowPlace;

// The program's one window. Its controls carry their design names; their states are the
// program's state. It makes and lays out the controls; the browser, the options and the batch
// each have a controller of their own, to which the window's handlers pass on.
class TForm_DoreRod : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 984;
    static constexpr int kClientHeight = 662;
    // The positions of bar_Row and bar_Col.
    static constexpr velmora::IntRange kTrackBarRange{0, 10};
    // cbx_Jpg's last item: every file of a format the program reads, whatever its extension's case.
    static inline const QString kAllPicturesItem = BrowserController::kAllPicturesItem;

    explicit TForm_DoreRod(std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>());
    ~TForm_DoreRod() override;
    TForm_DoreRod(const TForm_DoreRod&) = delete;
    TForm_DoreRod& operator=(const TForm_DoreRod&) = delete;

    // The title the window carries before a folder is shown; the browser adds the folder to it.
    static QString designTitle();

    Dialogs& dialogs() { return *dialogs_; }
    bool isBatchRunning() const { return batch_->isBatchRunning(); }
    // Every option a conversion reads, as the controls hold them now.
    velmora::ConversionOptions conversionOptions() const;
    // The preview the details panel shows now; nothing while it is being worked out.
    const std::optional<ConversionPreviewResult>& shownPreview() const { return batch_->shownPreview(); }
    // The window's outer bounds and state as the settings store them (app/window_place.h).
    WindowPlace& windowPlace() { return *windowPlace_; }
    const WindowPlace& windowPlace() const { return *windowPlace_; }
    // A folder to start in, in place of the stored one: the program was opened on it or on a
    // file in it. Set before the window is shown.
    void setStartFolder(const QString& folder) { startFolder_ = folder; }
    const QString& startFolder() const { return startFolder_; }
    // A file to make the current entry in place of the stored one: the program was opened on it.
    void setStartFile(const QString& file) { startFile_ = file; }
    const QString& startFile() const { return startFile_; }

    // True until RestoreSettings has run and removed itself.
    bool isRestoreSettingsInstalled() const { return settings_->isRestoreSettingsInstalled(); }

    qint32 idx = 0;
    QString folderIn;
    std::unique_ptr<SettingsStore> myReg;
    QLabel* dirLabel1 = nullptr;

    // Left column.
    Panel* pal_Left = nullptr;
    DriveList* cbx_Driver = nullptr;
    DirectoryTree* dir_Source = nullptr;
    Panel* Panel3 = nullptr;
    QLabel* lbl_Filename = nullptr;
    QLabel* lbl_Pixel = nullptr;
    QLabel* lbl_Date = nullptr;
    QLabel* lbl_Size = nullptr;
    QLabel* Label2 = nullptr;
    QSlider* bar_Row = nullptr;
    QLabel* Label3 = nullptr;
    QSlider* bar_Col = nullptr;
    QComboBox* cbx_Jpg = nullptr;
    BusyIndicator* pBar_Tran = nullptr;
    QLabel* lbl_Progress = nullptr;      // "n / N" below pBar_Tran while a batch runs
    QLabel* lbl_Preview = nullptr;       // what the shown image becomes with the options as set

    Splitter* AdvSplitter1 = nullptr;

    // Right area: the list and the controls standing on its header and footer bands.
    Panel* Panel1 = nullptr;
    ThumbnailList* simg_Jpg = nullptr;
    QCheckBox* cbx_Center = nullptr;
    QCheckBox* cbx_Square = nullptr;
    Panel* pal_BGcolor = nullptr;
    QComboBox* cbx_Background = nullptr;
    QCheckBox* cbx_Fixed = nullptr;
    QCheckBox* cbx_Ratio = nullptr;
    QLabel* lbl_sed_W = nullptr;
    SpinEdit* sed_W = nullptr;
    QLabel* lbl_sed_H = nullptr;
    SpinEdit* sed_H = nullptr;
    QCheckBox* cbx_OrgW = nullptr;
    QCheckBox* cbx_OrgH = nullptr;
    QLabel* Label10 = nullptr;
    SpinEdit* sed_Ratio = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cbx_Rotate = nullptr;
    QLabel* Label7 = nullptr;
    SpinEdit* sed_Q = nullptr;
    QLabel* Label8 = nullptr;
    QCheckBox* cbx_AutoOrient = nullptr;   // turn photos upright by their EXIF orientation
    // In the header band's free corner, right of 依高度固定: opens dlg_Naming.
    QPushButton* btn_Naming = nullptr;
    QPushButton* btn_Start = nullptr;
    QPushButton* btn_NewPath = nullptr;
    QLabel* lbl_NewPath = nullptr;
    // On the footer band between the output folder and the navigator, where the header band has
    // no room left at the window's designed width.
    QCheckBox* cbx_Smooth = nullptr;       // resample pictures drawn smaller instead of picking pixels
    QLabel* lbl_sed_MaxKb = nullptr;
    SpinEdit* sed_MaxKb = nullptr;         // the largest output in KB, 0 for no limit
    QCheckBox* cbx_SkipErrors = nullptr;   // a file that cannot be converted does not end the batch

    // A small dialog opened from btn_Naming, without room for it in the bands. Its controls are
    // options like the others: read by the batch, stored with the settings.
    QDialog* dlg_Naming = nullptr;
    QLineEdit* edt_Name = nullptr;         // the output file-name pattern
    SpinEdit* sed_NameStart = nullptr;     // where its counter {n} starts
    QComboBox* cbx_Existing = nullptr;     // an output already there: replace, skip, number
    QCheckBox* cbx_Outline = nullptr;      // the black line along the square canvas's border
    QComboBox* cbx_Preset = nullptr;       // the saved sets of options; choosing one applies it
    QPushButton* btn_PresetSave = nullptr;
    QPushButton* btn_PresetDelete = nullptr;

    // The list's popup menu.
    QMenu* PopupMenu1 = nullptr;
    QAction* nDelete = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;

    ColorDialogState ColorDialog1;
    FolderDialogState FolderDialog1;

    void FormCreate(QObject* sender);
    void FormResize(QObject* sender);
    void FormClose(QObject* sender);

    // The handlers below pass on to the controllers: the batch and the preview (BatchController),
    // the options, names and saved sets (OptionsController), the folder, list, details and
    // selection (BrowserController).
    void btn_StartClick(QObject* sender);
    void btn_NewPathClick(QObject* sender);
    void cbx_FixedClick(QObject* sender);
    void cbx_OrgWClick(QObject* sender);
    void cbx_OrgHClick(QObject* sender);
    void cbx_RatioClick(QObject* sender);
    void cbx_SquareClick(QObject* sender);
    void sed_WChange(QObject* sender);
    void sed_HChange(QObject* sender);
    void sed_RatioChange(QObject* sender);
    void pal_BGcolorClick(QObject* sender);
    void cbx_AutoOrientClick(QObject* sender);
    // The sizing mode as the user sets it by clicking its box, through the handlers above.
    void applySizingMode(velmora::SizingMode mode);

    void btn_NamingClick(QObject* sender);
    void cbx_PresetChange(QObject* sender);
    void btn_PresetSaveClick(QObject* sender);
    void btn_PresetDeleteClick(QObject* sender);
    velmora::OutputNaming outputNaming() const;
    // Every option of the window as a set of that name, and the controls set from a set.
    velmora::OptionSet currentOptionSet(const QString& name) const;
    void applyOptionSet(const velmora::OptionSet& set);
    const std::vector<velmora::OptionSet>& optionSets() const { return options_->optionSets(); }
    // Replaces the saved sets (as restored from the settings) and lists them in cbx_Preset.
    void setOptionSets(std::vector<velmora::OptionSet> sets);

    void dir_SourceChange(QObject* sender);
    void cbx_JpgChange(QObject* sender);
    void LoadImages();
    void LoadTextFromImages();
    void bar_RowChange(QObject* sender);
    void bar_ColChange(QObject* sender);
    void cbx_BackgroundChange(QObject* sender);
    // Files and folders dropped on the window: a folder is opened, files open their folder with
    // them selected, either dropped on lbl_NewPath sets the output folder.
    void dropPaths(const QStringList& paths, bool onOutputFolder);
    void ShowSelectedInTopLayer(qint32 itemindex);
    void simg_JpgItemSelect(QObject* sender, qint32 itemindex);
    void simg_JpgItemHint(QObject* sender, qint32 itemindex, QString& hint);
    // Works out again what the shown image becomes, a moment after the last change.
    void refreshPreview();
    // The details panel and the preview describe the list's current entry, or nothing.
    void showCurrentEntry();

    void simg_JpgKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void N2Click(QObject* sender);
    void nDeleteClick(QObject* sender);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildLeftColumn(QWidget* parent);
    void buildDetailsPanel();
    void buildListArea(QWidget* parent);
    void buildOptionControls();
    void buildFooterControls();
    void buildPopupMenu();
    void buildNamingDialog();
    void nameForScreenReaders();
    void setFocusOrder();

    void RestoreSettings();              // SettingsController, at the first idle moment
    void SaveSettings();                 // SettingsController, called by FormClose
    // The controllers, made once the controls are, each given the controls it works on; they
    // talk to one another through the signals connected here.
    void makeControllers();
    // A batch still running ends first at closing: cancelled, waited for, no message.
    void abandonBatch();
    void placeFooterOptions(int footerTop);

    std::unique_ptr<Dialogs> dialogs_;
    WindowPlace* windowPlace_ = nullptr;
    QString startFolder_;
    QString startFile_;
    std::unique_ptr<OptionsController> options_;
    std::unique_ptr<BrowserController> browser_;
    std::unique_ptr<BatchController> batch_;
    std::unique_ptr<SettingsController> settings_;
};

// The main window, set as soon as it is being built, so that code running during its creation
// can already reach it.
extern TForm_DoreRod* Form_DoreRod;
