#pragma once
// Where the batch writes each converted image.

#include <QDir>
#include <QString>

namespace velmora {

inline bool isDirectorySeparator(QChar character)
{
#ifdef Q_OS_WIN
    return character == QLatin1Char('\\') || character == QLatin1Char('/');
#else
    return character == QLatin1Char('/');
#endif
}

inline bool endsFolderPart(QChar character)
{
#ifdef Q_OS_WIN
    if (character == QLatin1Char(':'))
        return true;
#endif
    return isDirectorySeparator(character);
}

// The text after the path's last separator (on Windows, also after a drive colon).
inline QString fileNameOf(const QString& path)
{
    qsizetype start = path.size();
    while (start > 0 && !endsFolderPart(path.at(start - 1)))
        --start;
    return path.mid(start);
}

// The output file for a source: "NEW_" and the source's name inside the output folder. A folder
// text that already ends in a separator (a root such as "/" or "C:\") gets no second one.
inline QString outputPathFor(const QString& outputFolder, const QString& sourcePath)
{
    QString destination = outputFolder;
    if (destination.isEmpty() || !isDirectorySeparator(destination.back()))
        destination += QDir::separator();
    return destination + QStringLiteral("NEW_") + fileNameOf(sourcePath);
}

} // namespace velmora
