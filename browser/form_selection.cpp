#include "app/main_window.h"
#include "system/application.h"

#include "system/file_deletion.h"
#include "thumbnails/thumbnail_list.h"

#include <QAction>
#include <filesystem>
#include <vector>

void TForm_DoreRod::bindSelectionHandlers()
{
    // Direct: the handler may change the key code it is handed.
    connect(simg_Jpg, &ThumbnailList::keyUp, this,
            guardedHandler([this](int& key, Qt::KeyboardModifiers modifiers) {
                simg_JpgKeyUp(simg_Jpg, key, modifiers);
            }),
            Qt::DirectConnection);
    connect(N2, &QAction::triggered, this, guardedHandler([this] { N2Click(N2); }));
    connect(nDelete, &QAction::triggered, this, guardedHandler([this] { nDeleteClick(nDelete); }));
    simg_Jpg->setPopupMenu(PopupMenu1);
}

void TForm_DoreRod::simg_JpgKeyUp(QObject*, int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_A && shift.testFlag(Qt::ControlModifier))
        simg_Jpg->selectAll();
}

void TForm_DoreRod::N2Click(QObject*)
{
    simg_Jpg->selectAll();
}

void TForm_DoreRod::nDeleteClick(QObject*)
{
    std::vector<std::filesystem::path> files;
    for (const int index : simg_Jpg->selection().filesToActOn())
        files.push_back(simg_Jpg->nativePath(index));
    const QString question = QStringLiteral("是否刪除? 共") + QString::number(files.size()) + QStringLiteral(" 張圖片");
    if (!dialogs().question(this, question, QStringLiteral("警告"), Dialogs::Icon::Warning))
        return;
    // A file that cannot go (read-only, in use, already gone) stays and is listed again.
    for (const std::filesystem::path& file : files)
        deleteFilePermanently(file);
    LoadImages();
}
