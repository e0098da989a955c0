/*
 * Loads and saves the values of one key under HKEY_CURRENT_USER. Loading first tests through the
 * Windows API whether the key can be opened, then reads it with QSettings; saving applies removals
 * and values through QSettings and reports its status.
 */
#include "system/settings_store.h"

#include <QSettings>

#include <windows.h>

// The registry holds the keys; there is no folder of store files.
QString SettingsStore::userConfigFolder()
{
    // An empty root leaves filePath_ empty in openKey(), which is what sends loading and saving to
    // the registry functions.
    return {};
}

namespace {

bool keyCanBeOpened(const QString& keyPath, bool create)
{
    const auto path = reinterpret_cast<const wchar_t*>(keyPath.utf16());
    HKEY key = nullptr;
    const LONG result = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr)
                               : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS)
        return false;
    // The handle served only as a test, or to create the key; QSettings opens the key for itself.
    RegCloseKey(key);
    return true;
}

// QSettings' native format keeps text values as REG_SZ and int values as REG_DWORD.
QString registryPath(const QString& keyPath)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + keyPath;
}

} // namespace

std::optional<SettingsStore::Values> SettingsStore::loadRegistryKey(const QString& keyPath, bool create)
{
    if (!keyCanBeOpened(keyPath, create))
        return std::nullopt;
    QSettings key(registryPath(keyPath), QSettings::NativeFormat);
    Values values;
    for (const QString& name : key.childKeys()) {
        const QVariant value = key.value(name);
        // Values of other types are left out of the list, and a save touches only listed or
        // removed names.
        if (value.typeId() == QMetaType::Int)
            values << registry_text::Value{name, static_cast<qint32>(value.toInt())};
        else if (value.typeId() == QMetaType::QString)
            values << registry_text::Value{name, value.toString()};
    }
    return values;
}

// The registry takes the values one by one; each replaces the earlier one in place.
bool SettingsStore::saveRegistryKey(const QString& keyPath, const Values& values, const QStringList& removed,
                                    QString& error)
{
    QSettings key(registryPath(keyPath), QSettings::NativeFormat);
    // Removals come first: a name removed and then written again is in both lists, and the other
    // order would delete its new value.
    for (const QString& name : removed)
        key.remove(name);
    for (const registry_text::Value& value : values) {
        if (const auto* number = std::get_if<qint32>(&value.data))
            key.setValue(value.name, static_cast<int>(*number));
        else
            key.setValue(value.name, std::get<QString>(value.data));
    }
    // Pushes pending changes out, so that status() covers them.
    key.sync();
    if (key.status() == QSettings::NoError)
        return true;
    error = QStringLiteral("The registry refused the values");
    return false;
}
