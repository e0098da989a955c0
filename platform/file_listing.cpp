#include "platform/file_listing.h"

#include <QDirIterator>
#include <algorithm>

namespace {

QChar folded(QChar c)
{
    return c.toUpper();
}

} // namespace

bool matchesWildcard(const QString& name, const QString& pattern)
{
    // Iterative matching with one back-tracking point per '*': linear enough for file names
    // and free of the regular-expression set-up that would dominate a 10,000-file listing.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || folded(pattern[p]) == folded(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool listsBefore(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = folded(a[i]).unicode();
        const char16_t y = folded(b[i]).unicode();
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Names that differ only in case can coexist off Windows; keep their order stable.
    return a < b;
}

QStringList listMatchingFiles(const QString& folder, const QString& pattern)
{
    QDir::Filters filters = QDir::Files | QDir::Hidden;
#ifdef Q_OS_WIN
    filters |= QDir::System;
#endif
    QStringList names;
    QDirIterator it(folder, filters);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (matchesWildcard(name, pattern))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), listsBefore);
    return names;
}
