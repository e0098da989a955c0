#pragma once
// How paths are cut into folder and file name: "/" on Linux; on Windows "\" and "/", and after a
// drive colon ("C:a.jpg" names a.jpg). Elsewhere a colon or backslash is part of a name.

#include <QChar>
#include <QString>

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
