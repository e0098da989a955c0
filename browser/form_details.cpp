#include "browser/browser_controller.h"
#include "browser/file_info.h"
#include "system/application.h"
#include "system/path_names.h"

#include "thumbnails/thumbnail_list.h"

#include <QLabel>

void BrowserController::ShowSelectedInTopLayer(qint32 itemindex)
{
    TFileInfo info;
    const QString path = simg_Jpg->path(itemindex);
    ReadFileInfo(simg_Jpg->nativePath(itemindex), info);
    lbl_Filename->setText(fileNameOf(path));
    detailsIndex_ = itemindex;
    showPixelSize(itemindex);
    lbl_Date->setText(formatDetailsDate(info.DateTime));
    lbl_Size->setText(FormatFileSize(info.Size));

    emit entryShown(simg_Jpg->nativePath(itemindex));
}

// The size is known once the list has read the image's header, which it does when it decodes the
// thumbnail; until then it reads 0 x 0, and the panel follows as soon as it is known.
void BrowserController::showPixelSize(int itemindex)
{
    const QSize pixels = simg_Jpg->pixelSize(itemindex);
    lbl_Pixel->setText(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height()));
}

void BrowserController::showCurrentEntry()
{
    const int current = simg_Jpg->currentIndex();
    if (current >= 0 && current < simg_Jpg->count()) {
        ShowSelectedInTopLayer(current);
        return;
    }
    // Nothing is current: no other file's details or figures stay on screen.
    detailsIndex_ = -1;
    for (QLabel* label : {lbl_Filename, lbl_Pixel, lbl_Date, lbl_Size})
        label->clear();
    emit entryCleared();
}

void BrowserController::simg_JpgItemSelect(QObject*, qint32 itemindex)
{
    ShowSelectedInTopLayer(itemindex);
    idx = itemindex;
}

void BrowserController::simg_JpgItemHint(QObject*, qint32 itemindex, QString& hint)
{
    hint = simg_Jpg->caption(itemindex);
}

void BrowserController::bindDetails()
{
    connect(simg_Jpg, &ThumbnailList::entryDecoded, this, guardedHandler([this](int index) {
                if (index == detailsIndex_)
                    showPixelSize(index);
            }));
}

// The thumbnails, the enlarged view and the pixel sizes show the photos the way they will be converted.
void BrowserController::followAutoOrient(bool autoOrient)
{
    simg_Jpg->setAutoOrient(autoOrient);
    // The size the other way round is no longer true; the decoder brings the new one.
    if (detailsIndex_ >= 0)
        showPixelSize(detailsIndex_);
}
