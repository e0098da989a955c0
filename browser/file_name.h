#pragma once

#include <QString>

#include <algorithm>

// The file-name part of a path: the text after its last separator and, on Windows, after a
// drive colon ("C:a.jpg" names a.jpg). Elsewhere a colon is an ordinary character of a name.
inline QString fileNamePart(const QString& path)
{
#ifdef Q_OS_WIN
    const qsizetype cut = std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
#else
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    return path.mid(cut + 1);
}
