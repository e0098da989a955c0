#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>

#include "widgets/dialogs.h"

class DirectoryTree;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QWidget;
class ThumbnailList;

// The window's controls and fields the browser works on. They stay the window's; the window
// fills this in once its controls are made.
struct BrowserWidgets {
    QWidget* window;            // its title names the folder; the owner of the browser's dialogs
    QString designTitle;        // the title before the folder
    QString& folderIn;
    qint32& idx;
    DirectoryTree* dir_Source;
    QComboBox* cbx_Jpg;
    QSlider* bar_Row;
    QSlider* bar_Col;
    QComboBox* cbx_Background;
    ThumbnailList* simg_Jpg;
    QLabel* lbl_Filename;
    QLabel* lbl_Pixel;
    QLabel* lbl_Date;
    QLabel* lbl_Size;
    QLabel* lbl_NewPath;
    QMenu* PopupMenu1;
    QAction* nDelete;
    QAction* N2;
};

// The source folder, the thumbnail list, the details panel, the selection and deletion. The
// details of the current entry are its own; what the entry becomes is told by the signals below
// to whoever works it out.
class BrowserController : public QObject, private BrowserWidgets {
    Q_OBJECT
public:
    // cbx_Jpg's last item: every file of a format the program reads, whatever its extension's case.
    static inline const QString kAllPicturesItem = QStringLiteral("所有圖片");

    BrowserController(const BrowserWidgets& widgets, Dialogs& dialogs);

    // Connects the controls' events to the handlers below (browser/form_browser.cpp,
    // browser/form_selection.cpp, browser/form_details.cpp).
    void bind();

    void dir_SourceChange(QObject* sender);
    void cbx_JpgChange(QObject* sender);
    void LoadImages();
    void LoadTextFromImages();
    void bar_RowChange(QObject* sender);
    void bar_ColChange(QObject* sender);
    void cbx_BackgroundChange(QObject* sender);
    void dropPaths(const QStringList& paths, bool onOutputFolder);
    void ShowSelectedInTopLayer(qint32 itemindex);
    void simg_JpgItemSelect(QObject* sender, qint32 itemindex);
    void simg_JpgItemHint(QObject* sender, qint32 itemindex, QString& hint);
    void simg_JpgKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void N2Click(QObject* sender);
    void nDeleteClick(QObject* sender);

    // The details panel and the preview describe the list's current entry, or nothing when
    // there is none.
    void showCurrentEntry();
    // The thumbnails, the enlarged view and the pixel sizes follow 依方向轉正.
    void followAutoOrient(bool autoOrient);
    // Outputs were written into `outputFolder`: when the list shows it, it is listed again.
    void outputsWritten(const QString& outputFolder);

signals:
    // The details panel describes `source` now; what it becomes is to be shown under it.
    void entryShown(const std::filesystem::path& source);
    // Nothing is current: no figures of another file may stay on screen.
    void entryCleared();

private:
    void bindSelectionHandlers();
    void bindDetails();
    Dialogs& dialogs() { return dialogs_; }
    void showPixelSize(int itemindex);
    void refillKeepingCurrentEntry();

    Dialogs& dialogs_;
    int detailsIndex_ = -1;                  // the entry the details panel describes
};
