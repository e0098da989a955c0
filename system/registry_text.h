#pragma once
// The registry-export text in which the settings live on systems without a registry:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Zelq\Quenrik]
//   "PAL_BGCOLOR"="16777215"
//   "PAL_LEFT_Width"=dword:000000a0
//
// Pure functions from text to values and back; reading and writing the file is the store's job.

#include <QByteArray>
#include <QList>
#include <QString>
#include <variant>

namespace registry_text {

// A text value or a 32-bit number value.
using Data = std::variant<QString, qint32>;

struct Value {
    QString name;
    Data data;
    friend bool operator==(const Value&, const Value&) = default;
};

// The values the text holds for the key `keyPath` (for example "Zelq\\Quenrik") under
// HKEY_CURRENT_USER, in the order of their lines; a name met twice is listed twice. People edit
// this file by hand, so a line that cannot be read is skipped and the others are kept: the
// header may be "REGEDIT4" or "Windows Registry Editor Version 5.00", lines may be indented,
// blanks may stand around '=', "dword:" may be in any case, and a backslash that escapes
// neither a backslash nor a quote stands for itself. UTF-8 with or without a byte order mark,
// or UTF-16 as the registry editor exports it; a line that is not valid UTF-8 is skipped.
QList<Value> parse(const QByteArray& text, const QString& keyPath);

// The text of the key with its values in the given order, as UTF-8. Inside quotes a backslash
// and a quote are escaped; a text holding a line break is written as the registry writes a text
// it cannot quote, "hex(1):" with its UTF-16 bytes, so that it cannot break the line structure.
QByteArray serialise(const QString& keyPath, const QList<Value>& values);

} // namespace registry_text
