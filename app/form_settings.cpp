#include "app/main_window.h"

#include "platform/message_pump.h"

#include <QApplication>
#include <algorithm>
#include <utility>

namespace {

bool mainWindowExists()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return qstrcmp(window->metaObject()->className(), "TForm_DoreRod") == 0;
    });
}

} // namespace

void TForm_DoreRod::RestoreSettings()
{
    if (!mainWindowExists()) {
        idleTimer_.start();   // asks again at the next idle moment
        return;
    }
    processPendingMessages();
    disconnect(std::exchange(restoreSettingsConnection_, {}));
}
