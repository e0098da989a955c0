#pragma once
// The main window as the tests use it: its settings live in a temporary folder and its dialogs
// answer from a script. Header-only, so tests that need no window link nothing of it.

#include "app/main_window.h"
#include "system/settings_store.h"
#include "scripted_dialogs.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Points the settings store at a fresh temporary folder for as long as it lives.
class TestSettingsFolder {
public:
    TestSettingsFolder() { SettingsStore::setRootFolderForTesting(folder_.path()); }
    ~TestSettingsFolder() { SettingsStore::setRootFolderForTesting(QString()); }
    TestSettingsFolder(const TestSettingsFolder&) = delete;
    TestSettingsFolder& operator=(const TestSettingsFolder&) = delete;

    bool isValid() const { return folder_.isValid(); }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

// A window whose dialogs are scripted; `dialogs` keeps reaching them.
inline std::unique_ptr<TForm_DoreRod> makeScriptedWindow(ScriptedDialogs*& dialogs)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    return std::make_unique<TForm_DoreRod>(std::move(scripted));
}

// Shows the window and lets the start-up restore run on what the store holds, so that nothing
// it does can overtake what a test sets afterwards.
[[nodiscard]] inline bool showAndRestore(TForm_DoreRod& window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window)
        && QTest::qWaitFor([&window] { return !window.isRestoreSettingsInstalled(); });
}
