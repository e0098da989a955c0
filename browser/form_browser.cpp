#include "browser/browser_controller.h"
#include "system/application.h"
#include "system/path_names.h"

#include "widgets/directory_tree.h"
#include "thumbnails/thumbnail_list.h"
#include "picture/picture_decoder.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>
#include <QSlider>
#include <algorithm>
#include <vector>

namespace {

// Ends the list's update however the refill leaves, so that an error raised while listing
// cannot leave the list frozen without layout and decoding.
class ListUpdate {
public:
    explicit ListUpdate(ThumbnailList& list) : list_(list) { list_.beginUpdate(); }
    ~ListUpdate() { list_.endUpdate(); }
    ListUpdate(const ListUpdate&) = delete;
    ListUpdate& operator=(const ListUpdate&) = delete;

private:
    ThumbnailList& list_;
};

// A resize makes the bar lay itself out and paint again; the width ends as it was.
void nudgeWidth(QSlider& bar)
{
    bar.resize(bar.width() + 1, bar.height());
    bar.resize(bar.width() - 1, bar.height());
}

} // namespace

BrowserController::BrowserController(const BrowserWidgets& widgets, Dialogs& dialogs)
    : BrowserWidgets(widgets)
    , dialogs_(dialogs)
{
}

void BrowserController::bind()
{
    connect(dir_Source, &DirectoryTree::changed, this, guardedHandler([this] { dir_SourceChange(dir_Source); }));
    connect(cbx_Jpg, &QComboBox::activated, this, guardedHandler([this] { cbx_JpgChange(cbx_Jpg); }));
    connect(bar_Row, &QSlider::valueChanged, this, guardedHandler([this] { bar_RowChange(bar_Row); }));
    connect(bar_Col, &QSlider::valueChanged, this, guardedHandler([this] { bar_ColChange(bar_Col); }));
    connect(cbx_Background, &QComboBox::activated, this,
            guardedHandler([this] { cbx_BackgroundChange(cbx_Background); }));
    connect(simg_Jpg, &ThumbnailList::itemSelect, this,
            guardedHandler([this](int index) { simg_JpgItemSelect(simg_Jpg, index); }), Qt::DirectConnection);
    // The list shows each entry's caption as its tooltip itself; it offers no hint event that
    // simg_JpgItemHint could serve.
    bindSelectionHandlers();
    bindDetails();
}

void BrowserController::dir_SourceChange(QObject*)
{
    folderIn = dir_Source->folder();
    // A drive root already ends with its separator.
    if (!folderIn.endsWith(QDir::separator()))
        folderIn += QDir::separator();
    LoadImages();
}

void BrowserController::cbx_JpgChange(QObject*)
{
    LoadImages();
}

namespace {

// The patterns of every format this build reads, for the file-type list's last item.
QString allPicturesPattern()
{
    using velmora::PictureFormat;
    const struct {
        PictureFormat format;
        const char* patterns;
    } kPatterns[] = {
        {PictureFormat::Jpeg, "*.jpg;*.jpeg;*.jpe;*.jfif"}, {PictureFormat::Png, "*.png"},
        {PictureFormat::WebP, "*.webp"},  {PictureFormat::Heic, "*.heic;*.heif"},
        {PictureFormat::Gif, "*.gif"},    {PictureFormat::Tiff, "*.tif;*.tiff"},
        {PictureFormat::Bmp, "*.bmp"},
    };
    QStringList patterns;
    for (const auto& entry : kPatterns)
        if (velmora::pictureFormatReadable(entry.format))
            patterns << QString::fromLatin1(entry.patterns);
    return patterns.join(u';');
}

} // namespace

void BrowserController::LoadImages()
{
    {
        const ListUpdate update(*simg_Jpg);
        const QString chosen = cbx_Jpg->currentText();
        // Every other item is its own pattern, used as it stands.
        const QString pattern = chosen == kAllPicturesItem ? allPicturesPattern() : chosen;
        simg_Jpg->clear();
        simg_Jpg->addMatchingFiles(folderIn + pattern);
        window->setWindowTitle(designTitle + QStringLiteral("   [") + folderIn + chosen + QLatin1Char(']'));
        LoadTextFromImages();
    }
    if (simg_Jpg->count() > 0)
        simg_Jpg->setCurrentIndex(0);
    showCurrentEntry();
    simg_Jpg->takeFocus();
}

void BrowserController::LoadTextFromImages()
{
    for (int i = 0; i < simg_Jpg->count(); ++i)
        simg_Jpg->setCaption(i, fileNameOf(simg_Jpg->path(i)), Qt::AlignCenter);
}

// Each bar zeroes the other; the handler that runs for that reset finds its own bar at 0 and
// leaves the bar that started the sequence where the user put it.
void BrowserController::bar_RowChange(QObject*)
{
    simg_Jpg->setRowCount(bar_Row->value());
    if (bar_Row->value() != 0)
        bar_Col->setValue(0);
}

void BrowserController::bar_ColChange(QObject*)
{
    simg_Jpg->setColumnCount(bar_Col->value());
    if (bar_Col->value() != 0)
        bar_Row->setValue(0);
}

void BrowserController::cbx_BackgroundChange(QObject*)
{
    const int scheme = cbx_Background->currentIndex();
    if (scheme >= 0)
        simg_Jpg->setColourScheme(scheme);
    nudgeWidth(*bar_Col);
    nudgeWidth(*bar_Row);
}

namespace {

// The entry listed for `file`, or -1; compared as full paths, so the folder's spelling counts.
int listedEntry(const ThumbnailList& list, const QString& file)
{
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(file));
    for (int i = 0; i < list.count(); ++i)
        if (QDir::cleanPath(QDir::fromNativeSeparators(list.path(i))) == wanted)
            return i;
    return -1;
}

} // namespace

void BrowserController::dropPaths(const QStringList& paths, bool onOutputFolder)
{
    const QFileInfo first(paths.front());
    const QString folder = QDir::toNativeSeparators(first.isDir() ? first.absoluteFilePath() : first.absolutePath());
    if (onOutputFolder) {
        lbl_NewPath->setText(folder);
        return;
    }
    if (QDir::cleanPath(QDir::fromNativeSeparators(dir_Source->folder())) == QDir::cleanPath(QDir::fromNativeSeparators(folder)))
        dir_SourceChange(window);
    else
        dir_Source->setFolder(folder);
    if (first.isDir())
        return;
    // Dropped files the chosen file type hides (PNGs under "*.jpg") turn the list to 所有圖片.
    const bool allListed = std::all_of(paths.begin(), paths.end(), [&](const QString& path) {
        return !QFileInfo(path).isFile() || listedEntry(*simg_Jpg, path) >= 0;
    });
    const int allPictures = cbx_Jpg->findText(kAllPicturesItem);
    if (!allListed && allPictures >= 0 && cbx_Jpg->currentIndex() != allPictures) {
        cbx_Jpg->setCurrentIndex(allPictures);
        cbx_JpgChange(window);
    }
    std::vector<int> entries;
    for (const QString& path : paths)
        if (const int entry = listedEntry(*simg_Jpg, path); entry >= 0)
            entries.push_back(entry);
    if (entries.empty())
        return;
    // The first dropped file becomes current as a click makes it, then the others join it.
    idx = entries.front();
    simg_Jpg->setCurrentIndex(idx);
    for (const int entry : entries)
        simg_Jpg->setSelected(entry, true);
    showCurrentEntry();
}

namespace {

// Whether the output folder is the folder the list shows, however either is spelt.
bool isShownFolder(const QString& outputFolder, const QString& shownFolder)
{
    const QString output = QFileInfo(outputFolder).canonicalFilePath();
    return !output.isEmpty() && output == QFileInfo(shownFolder).canonicalFilePath();
}

} // namespace

void BrowserController::outputsWritten(const QString& outputFolder)
{
    if (isShownFolder(outputFolder, folderIn))
        refillKeepingCurrentEntry();
}

// The outputs went into the folder on show: list them, so that what the seller sees is what is
// there and the next select-all does not take the new files for sources.
void BrowserController::refillKeepingCurrentEntry()
{
    const int current = simg_Jpg->currentIndex();
    const bool hadCurrent = current >= 0 && current < simg_Jpg->count();
    const QString currentPath = hadCurrent ? simg_Jpg->path(current) : QString();
    LoadImages();
    for (int index = 0; hadCurrent && index < simg_Jpg->count(); ++index) {
        if (simg_Jpg->path(index) == currentPath) {
            simg_Jpg->setCurrentIndex(index);
            if (idx == current)
                idx = index;
            showCurrentEntry();
            break;
        }
    }
}
