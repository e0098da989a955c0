#include "platform/file_deletion.h"

#include <QFile>
#include <QFileInfo>

bool isReadOnlyFile(const QString& path)
{
    // WriteUser is left out: it answers for the current user, and root may write anything.
    constexpr QFileDevice::Permissions anyoneMayWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(QFileInfo(path).permissions() & anyoneMayWrite);
}

bool deleteFilePermanently(const QString& path)
{
    // Removing a file depends on its folder, not on the file's own bits, so a read-only file
    // has to be spared here.
    if (isReadOnlyFile(path))
        return false;
    return QFile::remove(path);
}
