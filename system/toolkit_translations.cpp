/*
 * Tries each folder in turn with a fresh translator and returns the first that both loads and
 * installs, or null.
 */
#include "system/toolkit_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QStringList toolkitTranslationFolders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QTranslator* installToolkitTranslations(QCoreApplication& application, const QStringList& folders)
{
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&application);
        if (translator->load(QStringLiteral("qtbase_zh_TW"), folder) && QCoreApplication::installTranslator(translator))
            return translator;
        // Deleted at once, since the application as its parent would otherwise keep each failed
        // translator until exit.
        delete translator;
    }
    return nullptr;
}
