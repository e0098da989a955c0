#include "app/main_window.h"

#include "system/application.h"
#include "system/crash_reporter.h"
#include "system/toolkit_translations.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    // The layout is in whole pixels: scaled only by whole factors it stays sharp (a fractional
    // factor puts lines and glyphs between device pixels). 125 % and 150 % keep 1:1, as at 100 %,
    // so the 984 x 662 window still fits a 1920 x 1080 screen at 150 %, which doubling would not;
    // 175 % and up double it.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    // Kept at 1:1, the style would still size check boxes, arrows and fonts set in points for the
    // screen's resolution, and the check boxes' captions, in controls of fixed width, would be cut.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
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
