#pragma once
// Qt names files with QString, which on Linux cannot hold a name whose bytes are not valid
// UTF-8 (Latin-1 or Big5 names from an unzipped archive). Files are therefore reached through
// std::filesystem::path, which keeps the bytes exactly; QString is for showing a name.

#include <QFile>
#include <QString>
#include <filesystem>

// The path Qt means by the text; exact for any name Qt itself produced from valid bytes.
std::filesystem::path toNativePath(const QString& path);

// The path as text to show; a byte that is not UTF-8 on Linux shows as a replacement character.
QString toDisplayPath(const std::filesystem::path& path);

// Opens the file at the exact path for reading; false when it cannot be opened.
bool openForReading(QFile& file, const std::filesystem::path& path, QIODevice::OpenMode extraMode = {});
