#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class TForm_DoreRod;

// The settings of the window: restored once, at the first idle moment after the window is shown,
// and saved at closing, from one table of the stored values (app/form_settings.cpp). They are
// every control's state, so this stays with the window in app/.
class SettingsController : public QObject {
    Q_OBJECT
public:
    explicit SettingsController(TForm_DoreRod& window);

    // Installs RestoreSettings as the idle handler.
    void installRestoreSettings();
    // True until RestoreSettings has run and removed itself.
    bool isRestoreSettingsInstalled() const { return static_cast<bool>(restoreSettingsConnection_); }
    // The window is about to be shown: it is placed as stored, and restored at the next idle moment.
    void windowShowing();

    void RestoreSettings();
    void placeAsStored();                // the stored place and state, as the window is first shown
    void SaveSettings();

private:
    TForm_DoreRod& window_;
    QTimer idleTimer_;
    QMetaObject::Connection restoreSettingsConnection_;
    // Stored sets that could not be read: not offered, but written back as they were found, so
    // that a set damaged by a hand edit can still be mended.
    QStringList unreadableOptionSets_;
};
