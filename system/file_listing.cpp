#include "system/file_listing.h"

#include "system/native_path.h"

#include <algorithm>

namespace {

QChar folded(QChar c)
{
    return c.toUpper();
}

} // namespace

bool matchesAnyWildcard(const QString& name, const QString& patterns)
{
    if (!patterns.contains(u';'))
        return matchesWildcard(name, patterns);
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts))
        if (matchesAnyWildcard(name, pattern))
            return true;
    return false;
}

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

std::vector<ListedFile> listMatchingFiles(const std::filesystem::path& folder, const QString& pattern)
{
    // Listed through std::filesystem rather than QDir: Qt turns a name into text before it
    // asks what the name is, and a name that is not UTF-8 then names nothing and drops out.
    std::vector<ListedFile> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // Symbolic links to files count as files; dangling links and special files do not.
        if (!it->is_regular_file(typeError))
            continue;
        const std::filesystem::path nativeName = it->path().filename();
        const QString name = toDisplayPath(nativeName);
        if (matchesAnyWildcard(name, pattern))
            files.push_back({name, nativeName});
    }
    std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
        // Two names may show alike when their bytes are not UTF-8; their bytes then decide.
        if (a.name == b.name)
            return a.nativeName < b.nativeName;
        return listsBefore(a.name, b.name);
    });
    return files;
}
