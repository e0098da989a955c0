#include "app/main_window.h"

#include "system/application.h"
#include "system/crash_reporter.h"
#include "system/toolkit_translations.h"

int main(int argc, char** argv)
{
    // Every size in the window is in screen pixels, whatever the screen's resolution.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    VelmoraApplication application(argc, argv);
    installCrashReporter();
    installToolkitTranslations(application);

    TForm_DoreRod window;
    window.setStartFolder(startFolderFromArguments(application.arguments().mid(1)));
    window.setStartFile(startFileFromArguments(application.arguments().mid(1)));
    application.setErrorReporter([&window](const QString& message) { window.dialogs().error(&window, message); });
    window.show();
    return application.exec();
}
