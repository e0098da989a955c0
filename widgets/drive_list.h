#pragma once

#include <QComboBox>
#include <QPointer>
#include <QStringList>

class DirectoryTree;

// What a "drive" is on this system. On Windows a drive is its upper-case letter ("C"); elsewhere
// it is the root folder of a mounted volume ("/", "/media/usb"), the root first.
namespace drives {
QStringList available();
// The drive that holds the folder (a native or Qt path).
QString ofFolder(const QString& folder);
// The drive a stored or typed text names: on Windows its first letter in upper case; elsewhere
// the volume root it names, or "/" when it names none (the Windows default "C" included).
QString named(const QString& text);
// The drive's root folder: C:\ for "C"; a volume root is its own.
QString rootFolder(const QString& drive);
// The folder the directory tree enters when the drive is chosen.
QString startFolder(const QString& drive);
// How the drive list shows a drive.
QString displayText(const QString& drive);
}

// The drive list: one item per drive, nothing to type. Linked to a directory tree, the user's
// choice of a drive moves the tree there, and the tree keeps the list showing its own drive.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    void setDirectoryTree(DirectoryTree* tree);
    DirectoryTree* directoryTree() const;

    // The drive shown, in the form drives::available() uses.
    QString drive() const { return drive_; }
    // Shows the drive that `text` names (see drives::named) and moves the linked tree to it;
    // nothing happens when that drive is already shown. Throws FolderNotEnterable when the
    // tree cannot enter the drive.
    void setDrive(const QString& text);
    // Shows the drive without moving the tree; the tree calls this when it changes drive.
    void showDrive(const QString& drive);

private:
    void onUserPick(int index);

    QPointer<DirectoryTree> tree_;
    QString drive_;
};
