#include "platform/settings_store.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>

// Keys are kept in files of the registry-export format, one file per key:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Zelq\Quenrik]
//   "PAL_BGCOLOR"="16777215"
//   "PAL_LEFT_Width"=dword:000000a0
//
// UTF-8; inside quotes \\ is a backslash, \" a quote, and \n, \r stand for line breaks so that
// a text holding one cannot break the line structure of the file.

namespace {

const QString kProgramKey = QString::fromLatin1(kProgramSettingsKey);
const QString kRootKeyName = QStringLiteral("HKEY_CURRENT_USER");
const QString kFileExtension = QStringLiteral(".reg");
const QString kSignature = QStringLiteral("REGEDIT4");
const QString kDwordPrefix = QStringLiteral("dword:");

QString& testRootFolder()
{
    static QString folder;
    return folder;
}

// The components of a key path such as "Zelq\\Quenrik"; empty when the path cannot name a key.
QStringList keyComponents(const QString& keyPath)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QStringList parts = keyPath.split(separators, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return parts;
}

QString keyFilePath(const QString& rootFolder, const QStringList& components)
{
    return QDir(rootFolder).filePath(components.join(QLatin1Char('/')) + kFileExtension);
}

// The key a store file holds, from its place under the root folder.
QString keyPathOfFile(const QString& filePath)
{
    QString relative = QDir(SettingsStore::storeRootFolder()).relativeFilePath(filePath);
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        relative = QFileInfo(filePath).fileName();
    relative.chop(kFileExtension.size());
    return relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString escaped(const QString& text)
{
    QString result;
    result.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': result += QLatin1String("\\\\"); break;
        case '"': result += QLatin1String("\\\""); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        default: result += c;
        }
    }
    return result;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + escaped(text) + QLatin1Char('"');
}

QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Int) {
        const auto bits = static_cast<quint32>(value.toInt());
        return kDwordPrefix + QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0'));
    }
    return quoted(value.toString());
}

QByteArray keyFileText(const QString& keyPath, const QSettings::SettingsMap& values)
{
    QString text = kSignature + QLatin1String("\n\n[") + kRootKeyName + QLatin1Char('\\') + keyPath
                   + QLatin1String("]\n");
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += quoted(it.key()) + QLatin1Char('=') + valueText(it.value()) + QLatin1Char('\n');
    return text.toUtf8();
}

// Reads a quoted text starting at `pos` (on the opening quote) and leaves `pos` after the
// closing quote.
std::optional<QString> readQuoted(QStringView line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString text;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return text;
        }
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        if (++pos == line.size())
            return std::nullopt;
        switch (line[pos].unicode()) {
        case '\\': text += QLatin1Char('\\'); break;
        case '"': text += QLatin1Char('"'); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 'r': text += QLatin1Char('\r'); break;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QVariant> parseDword(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    bool ok = false;
    const uint bits = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QVariant(static_cast<qint32>(bits));
}

struct NamedValue {
    QString name;
    QVariant value;
};

std::optional<NamedValue> parseValueLine(QStringView line)
{
    qsizetype pos = 0;
    const std::optional<QString> name = readQuoted(line, pos);
    if (!name || name->isEmpty() || pos >= line.size() || line[pos] != QLatin1Char('='))
        return std::nullopt;
    const QStringView data = line.sliced(pos + 1);
    if (data.startsWith(kDwordPrefix)) {
        std::optional<QVariant> number = parseDword(data.sliced(kDwordPrefix.size()));
        if (!number)
            return std::nullopt;
        return NamedValue{*name, std::move(*number)};
    }
    qsizetype textPos = 0;
    const std::optional<QString> text = readQuoted(data, textPos);
    if (!text || textPos != data.size())
        return std::nullopt;
    return NamedValue{*name, *text};
}

std::optional<QString> decodedUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Adds a value the way the registry would import it: a name met again in another case
// replaces the value and keeps the case first seen.
void importValue(QSettings::SettingsMap& map, QHash<QString, QString>& namesSeen, const NamedValue& entry)
{
    const QString folded = entry.name.toCaseFolded();
    const auto seen = namesSeen.constFind(folded);
    if (seen != namesSeen.cend()) {
        map.insert(*seen, entry.value);
        return;
    }
    namesSeen.insert(folded, entry.name);
    map.insert(entry.name, entry.value);
}

// A file that does not parse completely is rejected as a whole: QSettings then keeps no value
// from it and replaces it on the next write.
bool readKeyFile(QIODevice& device, QSettings::SettingsMap& map)
{
    const std::optional<QString> text = decodedUtf8(device.readAll());
    if (!text)
        return false;
    bool signatureSeen = false;
    bool sectionSeen = false;
    QHash<QString, QString> namesSeen;
    for (QStringView line : QStringView(*text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (!signatureSeen) {
            if (line != kSignature)
                return false;
            signatureSeen = true;
        } else if (line.startsWith(QLatin1Char(';'))) {
            continue;
        } else if (line.startsWith(QLatin1Char('['))) {
            if (sectionSeen || !line.endsWith(QLatin1Char(']')))
                return false;
            sectionSeen = true;
        } else {
            const std::optional<NamedValue> entry = parseValueLine(line);
            if (!sectionSeen || !entry)
                return false;
            importValue(map, namesSeen, *entry);
        }
    }
    return true;
}

// QSaveFile keeps small writes in a buffer, and when flushing that buffer at commit fails it
// still puts the cut-off file in place of the good one; flushing here makes a full disk (or a
// file-size limit) fail the save before QSettings commits, so the old file stays.
bool writeCompletely(QFileDevice& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size() && file.flush();
}

bool writeKeyFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (!file)
        return false;
    return writeCompletely(*file, keyFileText(keyPathOfFile(file->fileName()), map));
}

QSettings::Format keyFileFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("reg"), readKeyFile, writeKeyFile, Qt::CaseInsensitive);
    return format;
}

bool createEmptyKeyFile(const QString& filePath, const QString& keyPath)
{
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return writeCompletely(file, keyFileText(keyPath, {})) && file.commit();
}

std::unique_ptr<QSettings> openKeyFile(const QString& rootFolder, const QStringList& components, bool create)
{
    const QString filePath = keyFilePath(rootFolder, components);
    const QFileInfo info(filePath);
    if (!info.exists()) {
        if (!create || !createEmptyKeyFile(filePath, components.join(QLatin1Char('\\'))))
            return nullptr;
    }
    auto settings = std::make_unique<QSettings>(filePath, keyFileFormat());
    // A damaged file only raises FormatError and reads as empty; a file that cannot be read
    // (a folder in its place, no permission) is not a usable key.
    if (settings->status() == QSettings::AccessError)
        return nullptr;
    return settings;
}

} // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::~SettingsStore()
{
    closeKey();
}

bool SettingsStore::openKey(const QString& keyPath, bool create)
{
    closeKey();
    const QStringList components = keyComponents(keyPath);
    if (components.isEmpty())
        return false;
    const QString root = storeRootFolder();
    settings_ = root.isEmpty() ? openRegistryKey(components.join(QLatin1Char('\\')), create)
                               : openKeyFile(root, components, create);
    return isOpen();
}

void SettingsStore::closeKey()
{
    if (settings_)
        settings_->sync();
    settings_.reset();
}

bool SettingsStore::isOpen() const
{
    return settings_ != nullptr;
}

QString SettingsStore::storedName(const QString& name) const
{
    if (!settings_ || name.isEmpty())
        return {};
    const QStringList names = settings_->allKeys();
    for (const QString& candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return {};
}

bool SettingsStore::valueExists(const QString& name) const
{
    return !storedName(name).isEmpty();
}

QString SettingsStore::readString(const QString& name) const
{
    const QString stored = storedName(name);
    if (stored.isEmpty())
        return {};
    const QVariant value = settings_->value(stored);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const
{
    const QString stored = storedName(name);
    if (stored.isEmpty())
        return std::nullopt;
    const QVariant value = settings_->value(stored);
    if (value.typeId() != QMetaType::Int)
        return std::nullopt;
    return value.toInt();
}

bool SettingsStore::writeString(const QString& name, const QString& value)
{
    return store(name, value);
}

bool SettingsStore::writeInteger(const QString& name, qint32 value)
{
    return store(name, QVariant(static_cast<int>(value)));
}

// Each value reaches the store when it is written, as with the registry, so a refused write
// is reported for the value that caused it.
bool SettingsStore::store(const QString& name, const QVariant& value)
{
    if (!settings_ || name.isEmpty())
        return false;
    if (settings_->status() == QSettings::AccessError)
        renewAfterFailedSave();
    const QString stored = storedName(name);
    settings_->setValue(stored.isEmpty() ? name : stored, value);
    settings_->sync();
    return settings_->status() != QSettings::AccessError;
}

// QSettings goes on reporting its first error for good, so once a save has failed (a full
// disk) every later write would read as refused even when there is room again. A fresh object
// over the same key starts without that error; it is made while the old one still lives, so it
// shares the values not saved yet (QSettings objects of one process share their changes) and
// saves them again.
void SettingsStore::renewAfterFailedSave()
{
    settings_ = std::make_unique<QSettings>(settings_->fileName(), settings_->format());
}

void SettingsStore::setRootFolderForTesting(const QString& folder)
{
    testRootFolder() = folder;
}

QString SettingsStore::storeRootFolder()
{
    return testRootFolder().isEmpty() ? userConfigFolder() : testRootFolder();
}

QString SettingsStore::storeFilePath()
{
    const QString root = storeRootFolder();
    return root.isEmpty() ? QString() : keyFilePath(root, keyComponents(kProgramKey));
}
