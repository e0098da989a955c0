#include "system/file_deletion.h"
#include "system/native_path.h"

#include <QFile>

bool isReadOnlyFile(const std::filesystem::path& path)
{
    // The bits for everyone, not the current user's right: root may write anything.
    using std::filesystem::perms;
    constexpr perms anyoneMayWrite = perms::owner_write | perms::group_write | perms::others_write;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && (status.permissions() & anyoneMayWrite) == perms::none;
}

bool deleteFilePermanently(const std::filesystem::path& path)
{
    // Removing a file depends on its folder, not on the file's own bits, so a read-only file
    // has to be spared here.
    if (isReadOnlyFile(path))
        return false;
    std::error_code error;
    return std::filesystem::remove(path, error);
}

bool moveFileToTrash(const std::filesystem::path& path)
{
    if (isReadOnlyFile(path))
        return false;
    return QFile::moveToTrash(toDisplayPath(path));
}
