/*
 * Converts between Qt text and native paths and opens files by native path; off Windows the name's
 * bytes reach the system unconverted.
 */
#include "platform/native_path.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

std::filesystem::path toNativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), std::size_t(encoded.size())));
#endif
}

QString toDisplayPath(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    // Bytes that do not decode are replaced, so toNativePath() on this text may name no existing
    // file; keep the original path for opening.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

bool openForReading(QFile& file, const std::filesystem::path& path, QIODevice::OpenMode extraMode)
{
#ifdef Q_OS_WIN
    file.setFileName(toDisplayPath(path));
    return file.open(QIODevice::ReadOnly | extraMode);
#else
    // Qt would open the name through its text form, which may no longer be the same bytes.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // AutoCloseHandle makes the file own the descriptor only once open succeeds; after a failure
    // it must be closed here or it leaks.
    if (!file.open(descriptor, QIODevice::ReadOnly | extraMode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
#endif
}
