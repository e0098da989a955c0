#include "platform/settings_store.h"

#include <QDir>
#include <QSettings>

// Without a registry every key is a file under the XDG config folder.
QString SettingsStore::userConfigFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::home().filePath(QStringLiteral(".config"));
}

std::unique_ptr<QSettings> SettingsStore::openRegistryKey(const QString&, bool)
{
    return nullptr;
}
