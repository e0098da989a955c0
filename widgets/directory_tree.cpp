/*
 * Shows one folder as a tree: the chain from the drive's root down to it, with its direct
 * subfolders beneath. Clicks, the Enter key and calls from outside all lead to enter, which checks
 * the folder, stores it in folder_, tells the drive list, rebuilds the items and refreshes the
 * label. The tree is rebuilt whole each time, so item pointers do not survive a folder change;
 * paths are kept instead.
 */
#include "widgets/directory_tree.h"

#include "system/application.h"
#include "widgets/drive_list.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <stdexcept>

namespace {

// Brings a path to the one form in which folders are stored and compared: absolute, without "..",
// with native separators.
QString nativeFolder(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// The folders from the drive's root down to `folder`, each as a native path.
QStringList chainFromRoot(const QString& folder)
{
    // The root's length is cut off the front of `folder`, so both must be in the same native form.
    // With root "/", "/usr/share" yields "/", "/usr" and "/usr/share"; the separator check avoids
    // "//usr".
    const QString root = nativeFolder(drives::rootFolder(drives::ofFolder(folder)));
    QStringList chain{root};
    const QString below = folder.mid(root.size());
    QString path = root;
    for (const QString& name : below.split(QDir::separator(), Qt::SkipEmptyParts)) {
        if (!path.endsWith(QDir::separator()))
            path += QDir::separator();
        path += name;
        chain << path;
    }
    return chain;
}

} // namespace

DirectoryTree::DirectoryTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setIndentation(10);
    setExpandsOnDoubleClick(false);
    try {
        enter(nativeFolder(QDir::currentPath()));
    } catch (const FolderNotEnterable&) {
        // A current folder that has been removed or locked: start at the top instead.
        enter(nativeFolder(QDir::rootPath()));
    }
}

// Ignores case when deciding that the folder is already shown, whereas openFolder compares
// exactly. Throws FolderNotEnterable on failure, and `changed` is then not emitted.
void DirectoryTree::setFolder(const QString& path)
{
    const QString target = nativeFolder(path);
    if (target.compare(folder_, Qt::CaseInsensitive) == 0)
        return;
    enterOrStay(target);
    emit changed();
}

void DirectoryTree::openFolder(const QString& path)
{
    const QString target = nativeFolder(path);
    if (target == folder_)
        return;
    enterOrStay(target);
    emit changed();
}

// For the event handlers, since an exception must not escape into Qt's event loop.
void DirectoryTree::openFolderReportingFailure(const QString& path)
{
    try {
        openFolder(path);
    } catch (const FolderNotEnterable& error) {
        reportApplicationError(QString::fromStdString(error.what()));
    }
}

void DirectoryTree::enterOrStay(const QString& nativePath)
{
    try {
        enter(nativePath);
    } catch (const FolderNotEnterable&) {
        // The click or key that chose the folder has already moved the highlight onto it; it goes
        // back to the folder shown, whose listing is read again since it proved out of date.
        rebuildItems();
        throw;
    }
}

void DirectoryTree::enter(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    // Checked before any member changes, so a throw leaves the previous folder in place, which
    // enterOrStay relies on.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        throw FolderNotEnterable(QStringLiteral("無法進入資料夾：%1").arg(nativePath).toStdString());
    folder_ = nativePath;
    if (driveList_)
        driveList_->showDrive(drives::ofFolder(folder_));
    rebuildItems();
    updateLabel();
}

QTreeWidgetItem* DirectoryTree::addItem(QTreeWidgetItem* parent, const QString& text, const QString& path, bool open)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, path);
    item->setIcon(0, style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
    item->setSizeHint(0, QSize(0, kItemHeight));
    return item;
}

void DirectoryTree::rebuildItems()
{
    clear();
    QTreeWidgetItem* current = nullptr;
    for (const QString& path : chainFromRoot(folder_)) {
        // A root has no file name, so the first item shows its whole path. The chain always holds
        // the root, so `current` ends as the item of folder_.
        const QString name = current ? QFileInfo(path).fileName() : path;
        current = addItem(current, name, path, true);
    }
    for (const QString& name : subfolderNames()) {
        const QString path = QDir(folder_).filePath(name);
        addItem(current, name, QDir::toNativeSeparators(path), false);
    }
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
}

QStringList DirectoryTree::subfolderNames() const
{
    // Hidden folders are left out, as QDir lists them only when asked to.
    return QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QString DirectoryTree::pathOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void DirectoryTree::mousePressEvent(QMouseEvent* event)
{
    // Remembers the path, not the item, which a rebuild before the release would delete.
    pressedPath_ = event->button() == Qt::LeftButton ? pathOf(itemAt(event->position().toPoint())) : QString();
    QTreeWidget::mousePressEvent(event);
}

void DirectoryTree::mouseReleaseEvent(QMouseEvent* event)
{
    const QString releasedPath = pathOf(itemAt(event->position().toPoint()));
    // A click counts only if press and release hit the same folder; on empty space both paths are
    // empty and nothing opens.
    const QString clickedPath = event->button() == Qt::LeftButton && releasedPath == pressedPath_ ? releasedPath : QString();
    pressedPath_.clear();
    QTreeWidget::mouseReleaseEvent(event);
    // Entered only after the view has finished with the click, because entering rebuilds the items.
    if (!clickedPath.isEmpty())
        openFolderReportingFailure(clickedPath);
}

void DirectoryTree::keyPressEvent(QKeyEvent* event)
{
    const bool enterKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enterKey && currentItem()) {
        openFolderReportingFailure(pathOf(currentItem()));
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void DirectoryTree::setLabel(QLabel* label)
{
    label_ = label;
    updateLabel();
}

QLabel* DirectoryTree::label() const
{
    return label_;
}

void DirectoryTree::setDriveList(DriveList* driveList)
{
    // The list is not told the drive here, only at the next enter.
    driveList_ = driveList;
}

DriveList* DirectoryTree::driveList() const
{
    return driveList_;
}

void DirectoryTree::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    updateLabel();
}

void DirectoryTree::updateLabel()
{
    if (!label_)
        return;
    // Elided to the tree's width, not the label's, so resizeEvent has to run this again.
    label_->setText(label_->fontMetrics().elidedText(folder_, Qt::ElideMiddle, width()));
    label_->adjustSize();
}
