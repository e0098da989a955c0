#pragma once

#include <QString>
#include <filesystem>
#include <vector>

// One file found in a folder: its name as text to show and match, and its exact name.
struct ListedFile {
    QString name;
    std::filesystem::path nativeName;
};

// The files (never directories) directly inside folder whose names match the wildcard
// pattern ('*' and '?'; several patterns separated by ';' match a name that any of them
// matches) without regard to case, hidden files included. The names come ordered
// as NTFS enumerates a folder: compared character by character after upper-casing, so a
// seller sees the same order on every file system. A folder that cannot be read gives an
// empty list. Names that are not valid UTF-8 are listed too, with their bytes kept.
std::vector<ListedFile> listMatchingFiles(const std::filesystem::path& folder, const QString& pattern);

// True when name matches the wildcard pattern without regard to case.
bool matchesWildcard(const QString& name, const QString& pattern);
// The same for several patterns separated by ';': any of them.
bool matchesAnyWildcard(const QString& name, const QString& patterns);

// The listing order: true when a stands before b.
bool listsBefore(const QString& a, const QString& b);
