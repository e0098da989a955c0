#pragma once

#include <QString>
#include <memory>
#include <optional>

// The program's key under the per-user root.
inline constexpr char kProgramSettingsKey[] = "Zelq\\Quenrik";

class QSettings;
class QVariant;

// The per-user settings key. On Windows the registry; elsewhere a registry-export text file
// (Quenrik.reg under the user's config folder) read and written through QSettings with value
// names compared without regard to case. Text values and 32-bit number values keep their type;
// a value of the other type, a damaged or unreadable store all read as missing.
class SettingsStore {
public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens the key (for example "Zelq\\Quenrik") under the per-user root, creating it when asked.
    bool openKey(const QString& keyPath, bool create);
    void closeKey();
    bool isOpen() const;

    bool valueExists(const QString& name) const;
    QString readString(const QString& name) const;             // missing or a number: empty text
    std::optional<qint32> readInteger(const QString& name) const; // missing or a text: nothing
    // Writes replace an earlier value of the same name (in any case), whatever its type.
    // They report false when the key is not open or the store refuses the write.
    bool writeString(const QString& name, const QString& value);
    bool writeInteger(const QString& name, qint32 value);

    // Tests point the store at a folder of their own; empty restores the user's default place.
    static void setRootFolderForTesting(const QString& folder);
    // The file that holds the values on systems without a registry (empty on Windows).
    static QString storeFilePath();
    // The folder under which key files live: the test folder when one is set, else the user's
    // config folder; empty where the registry holds the keys.
    static QString storeRootFolder();

private:
    // Provided per operating system (settings_store_unix.cpp, settings_store_win.cpp).
    static QString userConfigFolder();
    static std::unique_ptr<QSettings> openRegistryKey(const QString& keyPath, bool create);

    // The name under which the value is stored, matched without regard to case; empty if none.
    QString storedName(const QString& name) const;
    bool store(const QString& name, const QVariant& value);
    void renewAfterFailedSave();

    std::unique_ptr<QSettings> settings_;
};
