#include "platform/application.h"

#include <cstdio>
#include <exception>

VelmoraApplication::VelmoraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void VelmoraApplication::setErrorReporter(ErrorReporter reporter)
{
    reporter_ = std::move(reporter);
}

// Qt cannot carry an exception through its event loop, so this is the last place to stop one
// before it would end the program.
bool VelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
    return false;
}

void VelmoraApplication::reportError(const QString& message)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    std::fflush(stderr);
    if (!reporter_)
        return;
    // The reporter runs inside notify()'s handler: an exception from it would end the program.
    try {
        reporter_(message);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        std::fputs("Unknown error\n", stderr);
    }
}

void reportApplicationError(const QString& message)
{
    if (auto* application = qobject_cast<VelmoraApplication*>(QCoreApplication::instance())) {
        application->reportError(message);
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    std::fflush(stderr);
}
