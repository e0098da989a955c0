#include "app/main_window.h"
#include "browser/file_info.h"
#include "platform/path_names.h"

#include "platform/thumbnail_list.h"

#include <QLabel>

void TForm_DoreRod::ShowSelectedInTopLayer(qint32 itemindex)
{
    TFileInfo info;
    const QString path = simg_Jpg->path(itemindex);
    ReadFileInfo(simg_Jpg->nativePath(itemindex), info);
    lbl_Filename->setText(fileNameOf(path));
    // Read once: a thumbnail decoded later does not refresh the panel.
    const QSize pixels = simg_Jpg->pixelSize(itemindex);
    lbl_Pixel->setText(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height()));
    lbl_Date->setText(formatDetailsDate(info.DateTime));
    lbl_Size->setText(FormatFileSize(info.Size));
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
