#include "platform/settings_store.h"

#include <QSettings>

#include <windows.h>

// The registry holds the keys; there is no folder of store files.
QString SettingsStore::userConfigFolder()
{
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
    RegCloseKey(key);
    return true;
}

} // namespace

// QSettings' native format keeps text values as REG_SZ and int values as REG_DWORD.
std::unique_ptr<QSettings> SettingsStore::openRegistryKey(const QString& keyPath, bool create)
{
    if (!keyCanBeOpened(keyPath, create))
        return nullptr;
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") + keyPath, QSettings::NativeFormat);
}
