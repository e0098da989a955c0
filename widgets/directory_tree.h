#pragma once

#include <QPointer>
#include <QTreeWidget>
#include <stdexcept>

class DriveList;
class QLabel;

// A folder that cannot be entered (removed, locked, not a folder); what() is the user's message.
class FolderNotEnterable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder chooser: the current folder's path from its drive's root down, one level per
// ancestor, and under it the current folder's subfolders. A single click on any of them opens
// it. Paths are native, without a trailing separator except for a root.
class DirectoryTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 19;

    // Starts at the process's current folder.
    explicit DirectoryTree(QWidget* parent = nullptr);

    QString folder() const { return folder_; }
    // Enters the folder unless it is the one shown (compared without regard to case), switching
    // the linked drive list along without moving the tree twice, and reports the change.
    // Throws FolderNotEnterable when the folder cannot be entered; the tree then stays put.
    void setFolder(const QString& path);
    // Enters the folder unless it is exactly the one shown, and reports the change. Throws as
    // setFolder does.
    void openFolder(const QString& path);

    // The label then shows the folder path, shortened to the tree's width. The tree forgets a
    // label that is destroyed.
    void setLabel(QLabel* label);
    QLabel* label() const;

    // Called by DriveList::setDirectoryTree.
    void setDriveList(DriveList* driveList);
    DriveList* driveList() const;

    // The folders listed below the current one, in the order shown.
    QStringList subfolderNames() const;

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tree's own clicks and keys report a folder that cannot be entered instead of letting
    // the error cross Qt's event delivery.
    void openFolderReportingFailure(const QString& path);
    void enterOrStay(const QString& nativePath);
    void enter(const QString& nativePath);
    void rebuildItems();
    QTreeWidgetItem* addItem(QTreeWidgetItem* parent, const QString& text, const QString& path, bool open);
    void updateLabel();
    static QString pathOf(const QTreeWidgetItem* item);

    QString folder_;
    QString pressedPath_;
    QPointer<QLabel> label_;
    QPointer<DriveList> driveList_;
};
