#include "system/settings_store.h"

#include <QDir>

// Without a registry every key is a file under the XDG config folder.
QString SettingsStore::userConfigFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::home().filePath(QStringLiteral(".config"));
}

std::optional<SettingsStore::Values> SettingsStore::loadRegistryKey(const QString&, bool)
{
    return std::nullopt;
}

bool SettingsStore::saveRegistryKey(const QString&, const Values&, const QStringList&, QString& error)
{
    error = QStringLiteral("There is no registry on this system");
    return false;
}
