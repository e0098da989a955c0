#include "widgets/drive_list.h"

#include <QDir>
#include <QFileInfo>

namespace drives {

QStringList available()
{
    QStringList letters;
    for (const QFileInfo& drive : QDir::drives())
        letters << drive.absoluteFilePath().left(1).toUpper();
    return letters;
}

QString ofFolder(const QString& folder)
{
    return QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()).left(1).toUpper();
}

QString named(const QString& text)
{
    return text.left(1).toUpper();
}

QString rootFolder(const QString& drive)
{
    return drive + QStringLiteral(":\\");
}

QString startFolder(const QString& drive)
{
    // "D:" without a separator is the folder Windows remembers as current on that drive.
    return QFileInfo(drive + QLatin1Char(':')).absoluteFilePath();
}

QString displayText(const QString& drive)
{
    return drive + QLatin1Char(':');
}

} // namespace drives
