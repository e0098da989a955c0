#pragma once

#include "system/registry_text.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The program's key under the per-user root.
inline constexpr char kProgramSettingsKey[] = "Zelq\\Quenrik";

// The per-user settings key. On Windows the registry; elsewhere a registry-export text file
// (Quenrik.reg under the user's config folder). Value names compare without regard to case;
// text values and 32-bit number values keep their type, and a value of the other type reads as
// missing. Writes are held until save(), which puts them all into the store at once (the file
// is replaced atomically, so a failed save leaves the earlier file as it was).
class SettingsStore {
public:
    SettingsStore() = default;
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens the key (for example "Zelq\\Quenrik") under the per-user root, creating it when asked.
    bool openKey(const QString& keyPath, bool create);
    // Saves what was written since the last save, if anything, and closes the key.
    void closeKey();
    bool isOpen() const { return open_; }

    bool valueExists(const QString& name) const;
    QString readString(const QString& name) const;             // missing or a number: empty text
    std::optional<qint32> readInteger(const QString& name) const; // missing or a text: nothing
    // Writes replace an earlier value of the same name (in any case), whatever its type; a value
    // keeps the case of the name under which it was first stored. False when the key is not open.
    bool writeString(const QString& name, const QString& value);
    bool writeInteger(const QString& name, qint32 value);
    // Removes the value of that name (in any case), if there is one.
    void removeValue(const QString& name);

    // Puts the values into the store in one step. False, with errorString() saying why, when the
    // key is not open or the store refuses them.
    bool save();
    QString errorString() const { return error_; }
    // Where the key lives, as the user would look for it: the file, or the registry key's path.
    QString location() const;

    // Tests point the store at a folder of their own; empty restores the user's default place.
    static void setRootFolderForTesting(const QString& folder);
    // The file that holds the values on systems without a registry (empty on Windows).
    static QString storeFilePath();
    // The folder under which key files live: the test folder when one is set, else the user's
    // config folder; empty where the registry holds the keys.
    static QString storeRootFolder();

private:
    using Values = QList<registry_text::Value>;

    // Provided per operating system (settings_store_unix.cpp, settings_store_win.cpp).
    static QString userConfigFolder();
    static std::optional<Values> loadRegistryKey(const QString& keyPath, bool create);
    static bool saveRegistryKey(const QString& keyPath, const Values& values, const QStringList& removed,
                                QString& error);

    const registry_text::Data* find(const QString& name) const;
    bool store(const QString& name, registry_text::Data data);

    bool open_ = false;
    bool changed_ = false;
    QString keyPath_;
    QString filePath_;   // empty where the registry holds the key
    Values values_;
    QStringList removed_;   // names removed since the last save, for the registry
    QString error_;
};
