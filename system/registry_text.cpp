/*
 * Turns registry-export text into named values and back, working on memory alone. parse() cuts the
 * bytes into decoded lines, follows the section headers and hands the lines of the wanted section
 * to valueLine(), which gives nothing for a line it cannot read. serialise() goes the other way,
 * writing each value in a form that the reading side accepts. Both directions share isEscapable(),
 * so escaping and unescaping stay in step.
 */
#include "system/registry_text.h"

#include <QStringDecoder>
#include <optional>

namespace registry_text {
namespace {

const QString kRootKeyName = QStringLiteral("HKEY_CURRENT_USER");
const QString kSignature = QStringLiteral("REGEDIT4");
const QString kDwordPrefix = QStringLiteral("dword:");
const QString kTextBytesPrefix = QStringLiteral("hex(1):");

bool isEscapable(QChar c)
{
    return c == u'\\' || c == u'"';
}

// Inside quotes only "\\" and "\"" are escapes; any other backslash, as people type paths by
// hand ("C:\photos"), stands for itself.
QString unescaped(QStringView quotedText)
{
    QString text;
    text.reserve(quotedText.size());
    for (qsizetype i = 0; i < quotedText.size(); ++i) {
        // Steps over the backslash so that only the escaped character is appended; a backslash in
        // last place has nothing to escape and is kept.
        if (quotedText[i] == u'\\' && i + 1 < quotedText.size() && isEscapable(quotedText[i + 1]))
            ++i;
        text += quotedText[i];
    }
    return text;
}

// Position of the quote closing the quoted text that opens at `line[0]`, or -1.
qsizetype closingQuote(QStringView line)
{
    // Starts past the opening quote and jumps over escape pairs: in "a\"b" the quote at index 3 is
    // passed over and 5 is returned.
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size() && isEscapable(line[i + 1]))
            ++i;
        else if (line[i] == u'"')
            return i;
    }
    return -1;
}

// A quoted text filling all of `data`. A text that runs on to the line's end after an escaped
// quote ends at that quote: "C:\" typed by hand means the folder, not an open quote.
std::optional<QString> quotedData(QStringView data)
{
    const qsizetype end = closingQuote(data);
    // A quote that closes before the end leaves stray characters behind it, so the data is
    // refused; "" closes at 1 and gives an empty text.
    if (end > 0)
        return end == data.size() - 1 ? std::optional(unescaped(data.sliced(1, end - 1))) : std::nullopt;
    // The size check keeps a lone quote, which both starts and ends the data, from passing as a
    // text.
    if (data.size() >= 2 && data.endsWith(u'"'))
        return unescaped(data.sliced(1, data.size() - 2));
    return std::nullopt;
}

std::optional<qint32> dwordData(QStringView digits)
{
    digits = digits.trimmed();
    // Eight hex digits fill 32 bits. The bits are then taken as signed, so 0000000a gives 10 and
    // ffffffff gives -1.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    bool ok = false;
    const uint bits = digits.toUInt(&ok, 16);
    return ok ? std::optional(static_cast<qint32>(bits)) : std::nullopt;
}

// "hex(1):" followed by the UTF-16 bytes of a text and its terminating zero.
std::optional<QString> textBytesData(QStringView bytesText)
{
    QByteArray bytes;
    for (QStringView byte : bytesText.split(u',')) {
        bool ok = false;
        const uint value = byte.trimmed().toUInt(&ok, 16);
        // One bad item refuses the whole value; the empty item after a trailing comma is bad too,
        // since it is no number.
        if (!ok || value > 0xFF || byte.trimmed().size() > 2)
            return std::nullopt;
        bytes += char(value);
    }
    // Each UTF-16 unit takes two bytes, so an odd count means a cut-off text.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    // Drops the terminator and any further zeros at the end: 41,00,00,00 gives "A".
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

std::optional<Data> valueData(QStringView data)
{
    if (data.startsWith(u'"'))
        return quotedData(data);
    if (data.startsWith(kDwordPrefix, Qt::CaseInsensitive))
        return dwordData(data.sliced(kDwordPrefix.size()));
    if (data.startsWith(kTextBytesPrefix, Qt::CaseInsensitive))
        return textBytesData(data.sliced(kTextBytesPrefix.size()));
    return std::nullopt;
}

// `"name"="text"`, `"name"=dword:0000000a` or `"name"=hex(1):...`, blanks allowed around '='.
std::optional<Value> valueLine(QStringView line)
{
    if (!line.startsWith(u'"'))
        return std::nullopt;
    const qsizetype nameEnd = closingQuote(line);
    // -1 stands for a name without a closing quote, 1 for the empty name "".
    if (nameEnd <= 1)
        return std::nullopt;
    const QStringView rest = line.sliced(nameEnd + 1).trimmed();
    if (!rest.startsWith(u'='))
        return std::nullopt;
    std::optional<Data> data = valueData(rest.sliced(1).trimmed());
    if (!data)
        return std::nullopt;
    return Value{unescaped(line.sliced(1, nameEnd - 1)), std::move(*data)};
}

// The text's lines, decoded; a line that is not valid UTF-8 comes back empty and reads as blank.
QStringList decodedLines(const QByteArray& text)
{
    // UTF-16 is decoded before it is split: a line feed takes two bytes there, and cutting at the
    // single byte would break the pairs.
    if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(text.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        QString decoded = decoder.decode(text.sliced(2));
        decoded.remove(u'\r');
        return decoded.split(u'\n');
    }
    QStringList lines;
    for (const QByteArray& bytes : text.split('\n')) {
        // A new decoder for each line confines an encoding error to that line. Stateless makes a
        // character cut off at the line's end an error instead of waiting for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder.decode(bytes);
        lines << (decoder.hasError() ? QString() : line);
    }
    // A mark left in front of a '[' would keep parse() from seeing that section header.
    if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF)))
        lines.first().remove(0, 1);
    return lines;
}

QString keySection(const QString& keyPath)
{
    return kRootKeyName + u'\\' + keyPath;
}

QString quoted(const QString& text)
{
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (isEscapable(c))
            result += u'\\';
        result += c;
    }
    return result + u'"';
}

QString textBytes(const QString& text)
{
    QStringList bytes;
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The two zero bytes added here are the terminator that textBytesData() strips again.
    for (const char byte : utf16 + QByteArray(2, '\0'))
        bytes << QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
    return kTextBytesPrefix + bytes.join(u',');
}

QString dataText(const Data& data)
{
    // Written as unsigned, -1 becomes ffffffff, which dwordData() reads back as -1.
    if (const auto* number = std::get_if<qint32>(&data))
        return kDwordPrefix + QStringLiteral("%1").arg(static_cast<quint32>(*number), 8, 16, QLatin1Char('0'));
    const QString& text = std::get<QString>(data);
    if (text.contains(u'\n') || text.contains(u'\r'))
        return textBytes(text);
    return quoted(text);
}

} // namespace

QList<Value> parse(const QByteArray& text, const QString& keyPath)
{
    const QString ownSection = keySection(keyPath);
    QList<Value> values;
    bool inOwnSection = false;
    for (const QString& rawLine : decodedLines(text)) {
        const QStringView line = QStringView(rawLine).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Decided anew at each header, so a key split over several sections is gathered whole,
            // while a subkey's section, whose path is longer, ends the reading.
            inOwnSection = line.sliced(1, line.size() - 2).trimmed().compare(ownSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inOwnSection)
            continue;
        if (std::optional<Value> value = valueLine(line))
            values << std::move(*value);
    }
    return values;
}

QByteArray serialise(const QString& keyPath, const QList<Value>& values)
{
    QString text = kSignature + QLatin1String("\n\n[") + keySection(keyPath) + QLatin1String("]\n");
    for (const Value& value : values)
        text += quoted(value.name) + u'=' + dataText(value.data) + u'\n';
    return text.toUtf8();
}

} // namespace registry_text
