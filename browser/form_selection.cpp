#include "browser/browser_controller.h"
#include "system/application.h"

#include "system/file_deletion.h"
#include "thumbnails/thumbnail_list.h"

#include <QAction>
#include <filesystem>
#include <vector>

void BrowserController::bindSelectionHandlers()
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

void BrowserController::simg_JpgKeyUp(QObject*, int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_A && shift.testFlag(Qt::ControlModifier))
        simg_Jpg->selectAll();
}

void BrowserController::N2Click(QObject*)
{
    simg_Jpg->selectAll();
}

void BrowserController::nDeleteClick(QObject*)
{
    std::vector<std::filesystem::path> files;
    for (const int index : simg_Jpg->selection().filesToActOn())
        files.push_back(simg_Jpg->nativePath(index));
    const QString question = QStringLiteral("是否刪除? 共") + QString::number(files.size()) + QStringLiteral(" 張圖片");
    if (!dialogs().question(window, question, QStringLiteral("警告"), Dialogs::Icon::Warning))
        return;
    // Into the trash, so that a wrong click can be undone. A file that cannot go (read-only, in
    // use, already gone) stays and is listed again.
    std::vector<std::filesystem::path> notTrashed;
    for (const std::filesystem::path& file : files) {
        if (!moveFileToTrash(file) && !isReadOnlyFile(file) && std::filesystem::exists(file))
            notTrashed.push_back(file);
    }
    // A volume without a trash (a memory card, a network share): gone for good only when the
    // user says so knowing it.
    if (!notTrashed.empty()) {
        const QString permanently = QStringLiteral("%1 張圖片無法移到回收筒，是否永久刪除?\n永久刪除後無法復原。")
                                        .arg(notTrashed.size());
        if (dialogs().question(window, permanently, QStringLiteral("警告"), Dialogs::Icon::Warning)) {
            for (const std::filesystem::path& file : notTrashed)
                deleteFilePermanently(file);
        }
    }
    LoadImages();
}
