#pragma once
// The settings store's file as text, for tests that write it by hand or read what was saved.

#include "system/settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

inline QByteArray storeFileContents()
{
    QFile file(SettingsStore::storeFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeStoreFile(const QByteArray& text)
{
    const QString path = SettingsStore::storeFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}
