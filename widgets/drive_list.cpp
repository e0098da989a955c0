#include "widgets/drive_list.h"

#include "widgets/directory_tree.h"

DriveList::DriveList(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
    for (const QString& drive : drives::available())
        addItem(drives::displayText(drive), drive);
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, &DriveList::onUserPick);
}

void DriveList::setDirectoryTree(DirectoryTree* tree)
{
    tree_ = tree;
    if (tree) {
        tree->setDriveList(this);
        showDrive(drives::ofFolder(tree->folder()));
    }
}

DirectoryTree* DriveList::directoryTree() const
{
    return tree_;
}

void DriveList::setDrive(const QString& text)
{
    const QString wanted = drives::named(text);
    if (wanted.compare(drive_, Qt::CaseInsensitive) == 0)
        return;
    if (tree_)
        tree_->openFolder(drives::startFolder(wanted));   // the tree shows its new drive here
    else
        showDrive(wanted);
}

void DriveList::showDrive(const QString& drive)
{
    drive_ = drive;
    setCurrentIndex(findData(drive));
}

void DriveList::onUserPick(int index)
{
    const QString wanted = itemData(index).toString();
    // Until the tree has entered the new drive the list keeps showing the old one, so that a
    // drive that cannot be entered leaves list and tree in agreement.
    showDrive(drive_);
    setDrive(wanted);
}
