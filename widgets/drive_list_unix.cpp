#include "widgets/drive_list.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace drives {

QStringList available()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // Containers mount single files (/etc/hosts) as volumes; only folders can be browsed.
        if (volume.isValid() && volume.isReady() && QFileInfo(root).isDir() && !roots.contains(root))
            roots << root;
    }
    roots.removeAll(QStringLiteral("/"));
    roots.sort();
    roots.prepend(QStringLiteral("/"));
    return roots;
}

QString ofFolder(const QString& folder)
{
    const QString root = QStorageInfo(folder).rootPath();
    return root.isEmpty() ? QStringLiteral("/") : root;
}

QString named(const QString& text)
{
    return available().contains(text) ? text : QStringLiteral("/");
}

QString rootFolder(const QString& drive)
{
    return drive;
}

QString startFolder(const QString& drive)
{
    // The root volume keeps the process's current folder when that lies on it; any other
    // volume opens at its root.
    const QString current = QDir::currentPath();
    if (drive == QLatin1String("/") && ofFolder(current) == drive)
        return current;
    return drive;
}

QString displayText(const QString& drive)
{
    return drive;
}

} // namespace drives
