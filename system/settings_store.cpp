#include "system/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstring>

// Keys are kept in files of the registry-export format (registry_text.h), one file per key,
// named after the key's path under the root folder: "Zelq\\Quenrik" is Zelq/Quenrik.reg.

namespace {

using registry_text::Data;
using registry_text::Value;
using Values = QList<Value>;

const QString kFileExtension = QStringLiteral(".reg");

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

template <class ValueList>
auto* findValue(ValueList& values, const QString& name)
{
    const auto found = std::find_if(values.begin(), values.end(), [&name](const Value& value) {
        return value.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == values.end() ? nullptr : &*found;
}

// As the registry imports a file: a name met again, in any case, replaces the value and keeps
// the spelling first seen.
void putValue(Values& values, const QString& name, Data data)
{
    if (auto* existing = findValue(values, name))
        existing->data = std::move(data);
    else
        values << Value{name, std::move(data)};
}

// Qt reports a write or flush that the system refused as "Unknown error"; the system's own
// error code, read straight after the call, says why (a full disk, a file-size limit).
QString writeFailure(int systemError, const QFileDevice& file)
{
    return systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : file.errorString();
}

// Written completely into a new file that then takes the old one's place, so a full disk or a
// folder that refuses the file leaves the earlier file as it was. The flush makes a write that
// Qt buffered fail here: QSaveFile would otherwise still commit the cut-off file.
bool saveKeyFile(const QString& filePath, const QString& keyPath, const Values& values, QString& error)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The folder %1 cannot be created").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray text = registry_text::serialise(keyPath, values);
    errno = 0;
    if (file.write(text) != text.size() || !file.flush()) {
        error = writeFailure(errno, file);
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

std::optional<Values> loadKeyFile(const QString& filePath, const QString& keyPath, bool create)
{
    if (!QFileInfo::exists(filePath)) {
        QString ignored;
        if (!create || !saveKeyFile(filePath, keyPath, {}, ignored))
            return std::nullopt;
        return Values{};
    }
    // A file that cannot be read (a folder in its place, no permission) is not a usable key; a
    // damaged one gives what can still be read from it.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Values values;
    for (Value& value : registry_text::parse(file.readAll(), keyPath))
        putValue(values, value.name, std::move(value.data));
    return values;
}

} // namespace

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
    keyPath_ = components.join(QLatin1Char('\\'));
    const QString root = storeRootFolder();
    filePath_ = root.isEmpty() ? QString() : keyFilePath(root, components);
    std::optional<Values> loaded =
        filePath_.isEmpty() ? loadRegistryKey(keyPath_, create) : loadKeyFile(filePath_, keyPath_, create);
    open_ = loaded.has_value();
    values_ = std::move(loaded).value_or(Values{});
    return open_;
}

void SettingsStore::closeKey()
{
    if (open_ && changed_)
        save();
    open_ = false;
    changed_ = false;
    values_.clear();
    removed_.clear();
}

const Data* SettingsStore::find(const QString& name) const
{
    if (!open_ || name.isEmpty())
        return nullptr;
    const Value* value = findValue(values_, name);
    return value ? &value->data : nullptr;
}

bool SettingsStore::valueExists(const QString& name) const
{
    return find(name) != nullptr;
}

QString SettingsStore::readString(const QString& name) const
{
    const Data* data = find(name);
    const QString* text = data ? std::get_if<QString>(data) : nullptr;
    return text ? *text : QString();
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const
{
    const Data* data = find(name);
    const qint32* number = data ? std::get_if<qint32>(data) : nullptr;
    return number ? std::optional(*number) : std::nullopt;
}

bool SettingsStore::writeString(const QString& name, const QString& value)
{
    return store(name, value);
}

bool SettingsStore::writeInteger(const QString& name, qint32 value)
{
    return store(name, value);
}

void SettingsStore::removeValue(const QString& name)
{
    if (!open_)
        return;
    const auto gone = std::remove_if(values_.begin(), values_.end(), [&name](const Value& value) {
        return value.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (gone == values_.end())
        return;
    values_.erase(gone, values_.end());
    removed_ << name;
    changed_ = true;
}

bool SettingsStore::store(const QString& name, Data data)
{
    if (!open_ || name.isEmpty())
        return false;
    putValue(values_, name, std::move(data));
    changed_ = true;
    return true;
}

// A failed save is not tried again by closeKey(): the caller has its answer and reports it.
bool SettingsStore::save()
{
    error_.clear();
    if (!open_) {
        error_ = QStringLiteral("The settings key is not open");
        return false;
    }
    changed_ = false;
    const QStringList removed = std::exchange(removed_, {});
    return filePath_.isEmpty() ? saveRegistryKey(keyPath_, values_, removed, error_)
                               : saveKeyFile(filePath_, keyPath_, values_, error_);
}

QString SettingsStore::location() const
{
    if (!filePath_.isEmpty())
        return QDir::toNativeSeparators(filePath_);
    if (!keyPath_.isEmpty())
        return QStringLiteral("HKEY_CURRENT_USER\\") + keyPath_;
    return QDir::toNativeSeparators(storeFilePath());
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
    return root.isEmpty() ? QString() : keyFilePath(root, keyComponents(QString::fromLatin1(kProgramSettingsKey)));
}
